// Internal operations of the compressor.  Not part of the public interface;
// the tests include this header to exercise each piece on its own.
//
// Preconditions are kept by the callers inside the library and are not
// tested here (see each function).
#ifndef QUILLPACK_INTERNAL_H
#define QUILLPACK_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "quillpack/compress.h"

namespace quillpack {

inline constexpr uint32_t GREEDY_LENGTH = 8;       // sent without a look-ahead
inline constexpr uint32_t NEAR_MATCH_LIMIT = 128;  // see encode_input
inline constexpr uint32_t SHORT_MATCH_LIMIT = 256; // length-2 matches must be nearer
inline constexpr uint32_t WINDOW_SIZE = 8708;

// The window as bytes of the whole work area.  Near the end of the input the
// match search may read up to 514 bytes past the window's last byte (with
// the 4096-byte dictionary); those reads meet the start of pair_index, which
// follows the window, and stay inside the work area.  Going through the
// object's bytes keeps such reads well defined.
inline uint8_t *window_bytes(CompressWork *work) {
    return reinterpret_cast<uint8_t *>(work) + offsetof(CompressWork, window);
}
inline const uint8_t *window_bytes(const CompressWork *work) {
    return reinterpret_cast<const uint8_t *>(work) + offsetof(CompressWork, window);
}

// Match index: what the search keeps from block to block.  Three chains of
// earlier positions, newest first: positions with the same 4-byte hash and
// with the same 3-byte hash (head tables here, links in rings of 4096 kept
// in pair_index from slot INDEX_RING_SLOT on, indexed by position modulo
// 4096), and positions with the same byte-pair hash over the last 256
// positions only (heads in pair_start, links in a ring of 256 kept in
// prefix_table).  Heads and links hold window position + bias (0: none), a
// link that of the next older position of its chain, so neither changes
// when the window shifts, only the bias does (a multiple of INDEX_RING, so
// a stored value and its position name the same ring slot); when stored
// values would overflow, heads and links are rebased together.  Slots below
// INDEX_RING_SLOT stay free for the copy of the per-block pair index that
// the searches near the end of the input read past the window.
inline constexpr uint32_t CHAIN_HASH_BITS = 14;
inline constexpr uint32_t CHAIN_HEADS = 1u << CHAIN_HASH_BITS;
inline constexpr uint32_t INDEX_RING = 4096;
inline constexpr uint32_t INDEX_RING_SLOT = 516;
inline constexpr uint32_t PAIR_RING = 256;
inline constexpr uint32_t PAIR_HASH_BITS = 11;
inline constexpr uint32_t PAIR_HEADS = 1u << PAIR_HASH_BITS;

struct MatchIndex {
    uint16_t head4[CHAIN_HEADS];
    uint16_t head3[CHAIN_HEADS];
    uint32_t bias;  // stored value minus window position
    uint32_t next;  // window position of the next position to index
};

// index_start, index_insert, index_shift and index_search: match_search.h.

// The per-block pair index's first slots: positions first .. end - 1
// ordered by pair hash 4 * window[q] + 5 * window[q + 1], ascending within
// a hash (the pair of end - 1 takes its second byte from window[end]).
// pair_first_slot gives slot 0; pair_head_slots stores slots 0 ..
// PAIR_HEAD_SLOTS - 1 in pair_index (end - first must be at least that).
inline constexpr uint32_t PAIR_HEAD_SLOTS = 261;
uint16_t pair_first_slot(const CompressWork *work, uint32_t first, uint32_t end);
void pair_head_slots(CompressWork *work, uint32_t first, uint32_t end);

// The per-call code tables (sym_bits, sym_codes, dist_bits, dist_codes) for
// work->mode.
void build_code_tables(CompressWork *work);

// Whether a call takes QUILLPACK_FAST in its mode: compress_stream does not,
// every other compressing call does.
enum Levels { LEVEL_EXACT_ONLY, LEVEL_FAST_ALLOWED };

// compress_stream's first steps: stores the arguments, checks the dictionary
// size and then the mode (with QUILLPACK_FAST where `levels` allows it;
// work->mode is the mode without it), and builds the code tables.  Returns
// COMPRESS_OK, or the refusal with the work area as compress_stream leaves
// it then.
uint32_t prepare_compress(ReadFn read_fn, WriteFn write_fn, CompressWork *work, void *param,
                          const uint32_t *mode, const uint32_t *dict_size, Levels levels);

// Encoding loop: gathers the input in blocks, finds matches, sends tokens and
// the end code.  Needs the fields compress_stream sets and its code tables.
// It is encode_begin, then for each block the reads and encode_block, then
// encode_finish.
void encode_input(CompressWork *work);

// The encoding loops' reads: gathers the next block at encode_block_input
// through read_fn, up to IN_BLOCK_SIZE bytes, and returns how many; sets
// *input_ended when a read returned 0 (no read follows that).
uint32_t read_block(CompressWork *work, bool *input_ended);

// What the encoding loop keeps from one block to the next, apart from the
// window, the output buffer and the index rings, which live in the work
// area.  A plain struct without pointers: it may live anywhere
// (compress_stream keeps it on its stack, a caller that returns between
// blocks keeps it in memory of its own) and may be copied between blocks.
// 65552 bytes (static_assert in encode_input.cpp).
struct EncodeState {
    uint32_t scan_pos;  // window position of the next byte to code
    uint32_t block;     // blocks begun so far
    MatchIndex index;
};

// The block-stepping interface under encode_input, for a caller that
// delivers the input itself.  The fields compress_stream sets (dict_size,
// dict_bits, mode, code tables, write_fn, param) must be set first.
//   encode_begin        starts the stream (the header goes to out_buf).
//   encode_block_input  where the next block's input goes: the caller places
//                       its bytes there, IN_BLOCK_SIZE of them for every
//                       block but the last.
//   encode_block        codes the block placed there: block_fill bytes, and
//                       input_ended true for the last block (which may hold
//                       0 to IN_BLOCK_SIZE - 1 bytes; a block of
//                       IN_BLOCK_SIZE bytes is never the last, the empty one
//                       after it is).  Full output blocks go to write_fn
//                       during the call.
//   encode_finish       after the last block: the end code and the final
//                       write.
void encode_begin(CompressWork *work, EncodeState *state);
uint8_t *encode_block_input(CompressWork *work);
void encode_block(CompressWork *work, EncodeState *state, uint32_t block_fill, bool input_ended);
void encode_finish(CompressWork *work, EncodeState *state);

// Starting a parse in the middle of an input, for a caller that codes
// stretches of one input on several work areas and joins the bits.  A
// token decision depends only on the input and the position (away from the
// first two blocks and the last), so a parse resumed at a position where
// the one-pass parse has a token start makes the same tokens from there.
//   encode_resume   makes the next encode_block code block number `block`
//                   (2 or more) from window position scan_pos (dict_size to
//                   dict_size + IN_BLOCK_SIZE - 1).  The caller has placed
//                   the window as the one-pass loop would have it before
//                   that block's reads: positions 0 .. block_base - 1 hold
//                   the input before the block, and for a last block the
//                   positions after its input hold the previous block's
//                   bytes.  The output starts without the header, with
//                   the low nbits (0..7) of first_bits: the bits of a
//                   partly filled byte that the caller's output ends in.
//   encode_pending_bits  bits made but not yet handed to write_fn: they
//                   are the low bits of out_buf[0 ..], in the bit writer's
//                   order.
void encode_resume(CompressWork *work, EncodeState *state, uint32_t block, uint32_t scan_pos,
                   uint32_t first_bits, uint32_t nbits);
uint32_t encode_pending_bits(const CompressWork *work);

// Bit writer (put_bits and flush_output are inline, in bit_writer.h).
void start_output(CompressWork *work);
void finish_output(CompressWork *work);

}  // namespace quillpack

#endif
