/*
 * Internal interface of libquillpack, for the programs that ship with it
 * and are built from the same sources: the parallel library
 * (libquillpack-parallel) and the quillpack tool.
 *
 * INTERNAL, MAY CHANGE: any release may change or remove what is here,
 * within a major version too, so no other program may use it.  The header
 * is not installed; the functions are exported only so that the parallel
 * library can link the core library instead of carrying a copy of it.
 */
#ifndef QUILLPACK_INTERNAL_INTERFACE_H
#define QUILLPACK_INTERNAL_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#include "quillpack/compress.h"
#include "quillpack/container.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* The compressor block by block                                            */
/* ------------------------------------------------------------------------ */

/*
 * For a caller that codes stretches of one input on several work areas and
 * joins their bits (the parallel library).  What the encoding loop keeps
 * from one block to the next lives in a QuillpackEncodeState (plain data,
 * which may be copied between blocks); the rest is in the CompressWork.
 *
 * quillpack_internal_prepare: compress_stream's first steps without a read
 * function: stores write_fn and param, checks the settings (results as
 * compress_stream's) and builds the code tables.
 * quillpack_internal_encode_begin: starts the stream (the header goes to
 * out_buf).
 * quillpack_internal_encode_block_input: where the next block's input goes
 * (IN_BLOCK_SIZE bytes for every block but the last).
 * quillpack_internal_encode_block: codes the block placed there, block_fill
 * bytes; input_ended nonzero for the last block (0 to IN_BLOCK_SIZE - 1
 * bytes).  Full output blocks go to write_fn during the call.
 * quillpack_internal_encode_finish: after the last block, the end code and
 * the final write.
 * quillpack_internal_encode_resume: makes the next encode_block code block
 * number `block` (2 or more) from window position scan_pos, the caller
 * having placed the window as the one-pass loop has it before that block's
 * reads; the output starts without the header, with the low nbits (0..7)
 * of first_bits.
 * quillpack_internal_encode_pending_bits: bits made but not yet handed to
 * write_fn, the low bits of out_buf[0 ..] in the bit writer's order.
 * quillpack_internal_encode_scan_pos: the window position of the next byte
 * to code.
 * quillpack_internal_window: the work area's window, as bytes of the whole
 * area (the match search may read past the window's end into the area).
 */
#define QUILLPACK_ENCODE_STATE_SIZE 65552u
typedef struct QuillpackEncodeState {
    uint32_t opaque[QUILLPACK_ENCODE_STATE_SIZE / 4];
} QuillpackEncodeState;

/*
 * quillpack_internal_compress_stream: compress_stream with the fast level:
 * *mode may carry QUILLPACK_FAST.  compress_stream itself keeps its two
 * modes; the buffer, push, container and parallel calls come here.
 */
QUILLPACK_API uint32_t quillpack_internal_compress_stream(ReadFn read_fn, WriteFn write_fn,
                                                          CompressWork *work, void *param,
                                                          const uint32_t *mode,
                                                          const uint32_t *dict_size);

QUILLPACK_API QuillpackResult quillpack_internal_prepare(CompressWork *work, WriteFn write_fn,
                                                         void *param, uint32_t mode,
                                                         uint32_t dict_size);
QUILLPACK_API void quillpack_internal_encode_begin(CompressWork *work, QuillpackEncodeState *state);
QUILLPACK_API unsigned char *quillpack_internal_encode_block_input(CompressWork *work);
QUILLPACK_API void quillpack_internal_encode_block(CompressWork *work, QuillpackEncodeState *state,
                                                   uint32_t block_fill, int input_ended);
QUILLPACK_API void quillpack_internal_encode_finish(CompressWork *work, QuillpackEncodeState *state);
QUILLPACK_API void quillpack_internal_encode_resume(CompressWork *work, QuillpackEncodeState *state,
                                                    uint32_t block, uint32_t scan_pos,
                                                    uint32_t first_bits, uint32_t nbits);
QUILLPACK_API uint32_t quillpack_internal_encode_pending_bits(const CompressWork *work);
QUILLPACK_API uint32_t quillpack_internal_encode_scan_pos(const QuillpackEncodeState *state);

static inline unsigned char *quillpack_internal_window(CompressWork *work) {
    return (unsigned char *)work + offsetof(CompressWork, window);
}

/*
 * The fast level (QUILLPACK_FAST) starts afresh every
 * QUILLPACK_FAST_SEGMENT bytes of input, so that each segment's tokens
 * depend on its own bytes alone.
 * quillpack_internal_fast_segment: the stream of one segment on its own,
 * on a work area that quillpack_internal_prepare has set up with
 * QUILLPACK_FAST: size bytes (QUILLPACK_FAST_SEGMENT, or fewer for the
 * last) go to write_fn as a stream of their own.  Its bits after the first
 * 16 (the header) and up to *bits are the tokens the one-pass parse makes
 * for that segment; with last nonzero they are followed by the end code,
 * counted in *bits.  The bits past *bits are 0.
 */
#define QUILLPACK_FAST_SEGMENT 1048576u
QUILLPACK_API void quillpack_internal_fast_segment(CompressWork *work, const unsigned char *data,
                                                   uint32_t size, int last, uint64_t *bits);

/* ------------------------------------------------------------------------ */
/* The container's rules, for readers that find the chunks themselves       */
/* ------------------------------------------------------------------------ */

/*
 * Every reader of frames (the one-thread reader, the parallel one, the
 * tool's listing) checks a frame with these, in this order, so that each
 * rule is written once:
 *   quillpack_container_read_header, then for each record
 *   quillpack_container_read_chunk_header (type and stored size); for a
 *   chunk, quillpack_internal_tally_chunk at its type byte, the record read
 *   whole, quillpack_internal_check_chunk and, in frame order,
 *   quillpack_internal_tally_data; at the end mark the trailer read whole
 *   and quillpack_internal_check_trailer.
 *
 * QuillpackFrameTally: what the rules across chunks need, set up by
 * quillpack_internal_tally_begin for the frame's chunk size.
 *
 * quillpack_internal_tally_chunk: a chunk's valid type byte has been read.
 * QUILLPACK_CHUNK_SIZE_MISMATCH when a chunk before it held less than the
 * chunk size (t->short_chunk names it); otherwise counts the chunk in
 * t->chunks (its number) and returns QUILLPACK_OK.
 *
 * quillpack_internal_check_chunk: checks the whole record of a chunk whose
 * header quillpack_container_read_chunk_header accepted (record: 5 +
 * stored + 4 bytes): its CRC-32 (QUILLPACK_CRC_MISMATCH), and for a
 * compressed chunk that its bytes are exactly one bare stream in the
 * frame's mode and dictionary (QUILLPACK_BAD_CHUNK_STREAM) that gives 1 to
 * chunk size bytes (QUILLPACK_CHUNK_SIZE_MISMATCH), decoded on work into
 * *out: out->room bytes at out->at, and when the data need more (never
 * past the chunk size) what out->grow gives: a buffer of at least `needed`
 * bytes (the chunk size) whose first `kept` bytes (0 here: the chunk is
 * decoded again) are those of the old one, its room in *room (NULL when
 * there is none: QUILLPACK_NO_MEMORY; grow NULL: the room is all there
 * is).  Bytes of the room past the data may have been written to.  On QUILLPACK_OK *data points to the chunk's data
 * (the stored bytes in record, or out->at), *data_size is its size and
 * *data_crc its finished CRC-32.  Needs no tally, so chunks may be checked
 * on several threads at once.
 *
 * quillpack_internal_tally_data: the chunk's data passed its checks; adds
 * them to the frame's size and CRC, in frame order.
 *
 * quillpack_internal_check_trailer: the 13 trailer bytes against the
 * tally: QUILLPACK_TOTAL_SIZE_MISMATCH or QUILLPACK_TOTAL_CRC_MISMATCH.
 * With data_known 0 (a listing that passes over the chunks' data) only the
 * size is checked, against the chunks counted: every chunk but the last
 * holds the chunk size, the last 1 to it.
 */
typedef struct QuillpackFrameTally {
    uint64_t data_size;   /* data of the chunks tallied */
    uint32_t data_crc;    /* their finished CRC-32 */
    uint32_t chunks;      /* chunks begun */
    uint32_t short_chunk; /* a chunk that held less than the chunk size, or 0 */
    uint32_t chunk_size;
} QuillpackFrameTally;

typedef struct QuillpackChunkOut {
    unsigned char *at;
    size_t room;
    unsigned char *(*grow)(void *param, size_t needed, size_t kept, size_t *room);
    void *param;
} QuillpackChunkOut;

QUILLPACK_API void quillpack_internal_tally_begin(QuillpackFrameTally *t, uint32_t chunk_size);
QUILLPACK_API QuillpackResult quillpack_internal_tally_chunk(QuillpackFrameTally *t);
QUILLPACK_API QuillpackResult quillpack_internal_check_chunk(
    const unsigned char *record, uint32_t stored, const QuillpackContainerHeader *header,
    QuillpackChunkOut *out, QuillpackDecodeWork *work, const unsigned char **data,
    uint32_t *data_size, uint32_t *data_crc);
QUILLPACK_API void quillpack_internal_tally_data(QuillpackFrameTally *t, uint32_t data_size,
                                                 uint32_t data_crc);
QUILLPACK_API QuillpackResult quillpack_internal_check_trailer(const QuillpackFrameTally *t,
                                                               const unsigned char *trailer,
                                                               int data_known);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QUILLPACK_INTERNAL_INTERFACE_H */
