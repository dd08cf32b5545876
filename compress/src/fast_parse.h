// The fast parse: a greedy parse over two hash tables, for callers who need
// valid streams of the format quickly but not the exact parse's bytes.
//
// It keeps the exact loop's window and block rhythm (the input block at
// MAX_MATCH_LEN + dict_size, a full block's last MAX_MATCH_LEN bytes coded
// with the next one, a shift by IN_BLOCK_SIZE after each full block), so
// the block-stepping callers and the bit writer are shared; only the choice
// of tokens differs.  At each position it looks up the newest earlier
// position with the same 6-byte hash and the newest with the same 3-byte
// hash, takes the longer match of the two if it has at least 3 bytes, and
// otherwise sends a literal: no look-ahead and no chain walk.  Positions
// inside a match are indexed sparsely (see FAST_LONG_STRIDE).
//
// It writes only what the exact parse itself writes: distances 2 to
// dict_size - 1, lengths 3 to MAX_MATCH_LEN, so every reader of the format
// takes its streams.  Bytes past the input are never compared or hashed,
// and the tables start empty, so the stream is a function of the input and
// the settings alone, whatever the work area held.
#ifndef QUILLPACK_FAST_PARSE_H
#define QUILLPACK_FAST_PARSE_H

#include <cstdint>

#include "internal.h"

namespace quillpack {

// Tunables, measured on the benchmark corpus (bench/).
// Table sizes: only the last dict_size positions (4096 at most) can be
// matched; 2^14 and 2^13 entries keep most of them apart (2^13 and 2^12
// gave 0.5% more output, 2^15 and 2^14 0.2% less at 4% less speed).
inline constexpr uint32_t FAST_HASH6_BITS = 14;
inline constexpr uint32_t FAST_HASH3_BITS = 13;
// After 16 positions in a row without a match the search steps over one
// position more every 16 (incompressible data goes 4x faster; 0.05% more
// output on the compressible files, 2.5% faster over the corpus than
// after 64; after 8, 0.3% more output for 1% more speed).
inline constexpr uint32_t FAST_SKIP_SHIFT = 4;
// Inside a match longer than 8 bytes every 8th position is indexed (besides
// the two after its start and the two before its end): on repeated records
// this halves the gap to the exact parse with 1024 bytes of dictionary,
// at no measurable cost in speed (every 4th: 0.3% smaller, 2% slower).
inline constexpr uint32_t FAST_LONG_STRIDE = 8;
// The parse starts afresh every FAST_SEGMENT input bytes: no match reaches
// back across such a boundary or runs over it, and the tables start again,
// so that each segment's tokens depend on its own bytes alone and segments
// can be parsed on several threads (parallel/) and their bits joined into
// the same stream.  Costs 0.04% of output on the benchmark corpus.
inline constexpr uint32_t FAST_SEGMENT = 1u << 20;

// What the fast parse keeps from block to block, besides the window and
// the output buffer in the work area: a plain struct without pointers, so
// it may live anywhere and be copied between blocks, as EncodeState.
// Table entries hold the low 16 bits of an input offset (window position
// plus `bias`), and the distance to one is taken modulo the dictionary
// size, so an entry from farther back names some other position within
// reach; which is harmless: a candidate must lie within the input held,
// and its bytes are compared before it is used.
struct FastState {
    uint32_t scan_pos;    // window position of the next byte to code
    uint32_t block;       // blocks begun so far
    uint32_t data_start;  // window position of the oldest input byte held
    uint32_t bias;        // input offset minus window position
    uint32_t segment_end; // window position where the next segment begins
    uint16_t head6[1u << FAST_HASH6_BITS];
    uint16_t head3[1u << FAST_HASH3_BITS];
};

// The block-stepping interface, as encode_begin / encode_block for the
// exact parse (same preconditions; encode_block_input and encode_finish
// serve both).
void fast_begin(CompressWork *work, FastState *state);
void fast_block(CompressWork *work, FastState *state, uint32_t block_fill, bool input_ended);

// compress_stream's loop with the fast parse: reads through read_fn, writes
// through write_fn, as encode_input does; its FastState is on the stack.
void fast_input(CompressWork *work);

// One segment's stream on its own: the input of segment k (FAST_SEGMENT
// bytes, or the rest for the last) coded as compress_stream codes it, with
// QUILLPACK_FAST, into what write_fn gets; the same tokens as the one-pass
// parse makes for that segment.  The stream's bits after its header (16
// bits) and up to *token_bits are the segment's tokens; the last segment's
// stream goes on with the end code.  The fields compress_stream sets must
// be set first (prepare_compress).
void fast_segment(CompressWork *work, const uint8_t *data, uint32_t size, bool last,
                  uint64_t *token_bits);

}  // namespace quillpack

#endif
