/*
 * Quillpack on several threads: bare streams and checked containers made
 * and read with one thread per core, giving exactly the bytes and results
 * of the one-thread functions in quillpack/compress.h and
 * quillpack/container.h.
 *
 * This is a separate library (CMake target Quillpack::parallel,
 * quillpack_parallel) over the core library.  Unlike the core it allocates
 * memory and starts threads: every call below starts the worker threads
 * it has work for (as the work comes, so a one-chunk input runs on one),
 * allocates its buffers, and has joined the threads and freed everything
 * before it returns.  Nothing is kept between calls and there is no global
 * mutable state.  The interface is C (the header compiles as C99 and C++);
 * the library is C++ inside and needs the C++ runtime and the threads
 * library when linked statically.
 *
 * The caller's functions (ReadFn, WriteFn, the progress function) are only
 * ever called on the calling thread, one call at a time, in order, exactly
 * as for the one-thread functions; only the compression and decompression
 * of chunks run on the worker threads.  So the caller's functions need no
 * locking.  A C++ exception thrown by one of them leaves the call, once
 * the work it gave its threads has ended and its memory is freed, and reaches the
 * caller unchanged, as it does from the one-thread functions.
 *
 * Thread safety: every function may be called from several threads at the
 * same time (with different buffers and work areas).
 *
 * Pointers: as in compress.h, every pointer must be valid except where
 * NULL is allowed: options and report (defaults / not wanted), param (only
 * passed on), and src or dst when their size is 0.
 */
#ifndef QUILLPACK_PARALLEL_H
#define QUILLPACK_PARALLEL_H

#include <stddef.h>
#include <stdint.h>

#include "quillpack/compress.h"
#include "quillpack/container.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Results: the QUILLPACK_ results of quillpack/compress.h, worded by
 * quillpack_result_text.  The container functions return those of their
 * one-thread twins and QUILLPACK_NO_MEMORY; the bare-stream functions
 * those of compress_stream, QUILLPACK_BAD_SEGMENT_SIZE,
 * QUILLPACK_WRITE_FAILED and QUILLPACK_NO_MEMORY.
 */

/*
 * Called on the calling thread as work completes, with the number of input
 * bytes done so far, counted in input order (bytes whose results have all
 * been handed to write_fn): data bytes when compressing, container bytes
 * when decompressing.  The values only grow.  For a progress line.
 */
typedef void (*QuillpackProgressFn)(uint64_t done, void *progress_param);

/* Bare streams are cut into segments parsed on separate threads; their
 * size is a multiple of IN_BLOCK_SIZE from _MIN up.  Smaller segments
 * spread short inputs over more threads and cost a little more ratio of
 * overlap work (never output bytes: those do not depend on it). */
#define QUILLPACK_PARALLEL_SEGMENT_MIN 16384u
#define QUILLPACK_PARALLEL_SEGMENT_DEFAULT 1048576u

/*
 * Options; a NULL pointer means all zero.  Zero-initialise the struct and
 * set what you need, so that later fields keep their defaults.
 *   threads         the most worker threads; 0 means one per available
 *                   core.  A call starts no more than it has work for at
 *                   once.  The output never depends on it.  If fewer
 *                   threads can be started, the call goes on with those
 *                   (with none, on the calling thread).  With 1 the
 *                   compressions run on the calling thread alone.
 *   segment_size    bare streams only: 0 for _DEFAULT, else a multiple of
 *                   IN_BLOCK_SIZE, at least QUILLPACK_PARALLEL_SEGMENT_MIN.
 *   progress        NULL, or the function above; gets progress_param.
 *   memory_limit    container decompression only: the most bytes of chunk
 *                   buffers in flight, whatever chunk size the frame says;
 *                   0 for QUILLPACK_PARALLEL_MEMORY_DEFAULT.  Fewer chunks
 *                   are decoded at once (so fewer threads run) when the
 *                   frame's chunks are large; one is always allowed.
 */
typedef struct QuillpackParallelOptions {
    uint32_t threads;
    uint32_t segment_size;
    QuillpackProgressFn progress;
    void *progress_param;
    uint64_t memory_limit;
} QuillpackParallelOptions;

/* The default memory_limit: 512 MiB. */
#define QUILLPACK_PARALLEL_MEMORY_DEFAULT (512ull << 20)

/*
 * What a call did, if the caller passes one (NULL: not wanted); set on
 * every return.  For the container functions the fields mean exactly what
 * quillpack_container_in_used, _out_total and _chunk_number give after the
 * one-thread call (for the buffer decompressor: of the last frame
 * started); for the bare stream, in_used and out_total are its input and
 * stream bytes and chunk_number is 0.  threads is the number of worker
 * threads the call started, the most it ran with (0 when it ran on the
 * calling thread alone); at most options->threads, and only as many as
 * the chunks or segments in work at once needed (one for a one-chunk
 * input).
 */
typedef struct QuillpackParallelReport {
    uint64_t in_used;
    uint64_t out_total;
    uint32_t chunk_number;
    uint32_t threads;
} QuillpackParallelReport;

/* The thread count a call would use for `requested`: requested itself, or
 * for 0 the number of cores the process may run on (its CPU affinity), at
 * least 1. */
QUILLPACK_API uint32_t quillpack_parallel_threads(uint32_t requested);

/* The most threads a container decompression with `requested` threads
 * runs for a frame of `chunk_size` chunks under `memory_limit` (0 for the
 * default): quillpack_parallel_threads(requested), or fewer where the
 * frame's chunks in flight would not fit the limit. */
QUILLPACK_API uint32_t quillpack_parallel_decompress_threads(uint32_t requested,
                                                             uint32_t chunk_size,
                                                             uint64_t memory_limit);

/* ------------------------------------------------------------------------ */
/* Checked containers                                                       */
/* ------------------------------------------------------------------------ */

/*
 * The same frames, results and counts as quillpack_container_compress,
 * _decompress, _compress_buffer and _decompress_buffer (see container.h),
 * with chunks compressed or checked and decoded on worker threads.  No work
 * area is passed: each call allocates its own.
 *
 * Streaming forms.  Memory: at most 2 x threads chunks are in flight, each
 * with its input and output buffer, so about 4 x threads x chunk_size
 * bytes (plus 100 KiB per thread), whatever the input's size.  When
 * decompressing, the buffers grow to what each chunk's record and data
 * need, and the chunks in flight are fewer where their buffers could
 * exceed options->memory_limit.
 *
 * quillpack_parallel_container_compress: reads chunk by chunk (asking the
 * rest of the current chunk, as the one-thread call does) up to 2 x threads
 * chunks ahead of what is written, and writes the header, each chunk record
 * whole and the trailer in order, the same calls of write_fn.  After
 * WRITE_FAILED nothing more is read or written, but the reads may have run
 * ahead by up to 2 x threads chunks.
 *
 * quillpack_parallel_container_decompress: reads exactly the bytes the
 * frame's structure calls for next, never a byte past the frame's end, and
 * writes each chunk's data in one write, in order, only after the chunk has
 * passed its checks: data that failed a check is never written.  The
 * result is the first failure in frame order, as for the one-thread call,
 * and the chunks before it have been written, as there; report->in_used
 * counts the bytes the one-thread call would have taken up to the
 * failure.  After a failure in a chunk the reads may have run ahead of it,
 * within the frame, by up to 2 x threads chunks.
 *
 * Buffer forms: dst and src as for the one-thread functions; the same
 * bytes in dst and the same results (DST_TOO_SMALL, TRAILING_GARBAGE, the
 * counting call with dst NULL and dst_capacity 0, ...).  Chunks are decoded
 * straight into dst, so bytes of dst's capacity past *dst_size may have
 * been written to as well.
 *
 * All four also return QUILLPACK_NO_MEMORY when their buffers
 * cannot be allocated (before any call of read_fn or write_fn, or later,
 * after a partial output that the caller must discard), and never
 * WORK_TOO_SMALL.
 */
QUILLPACK_API QuillpackResult quillpack_parallel_container_compress(
    ReadFn read_fn, WriteFn write_fn, void *param, uint32_t mode, uint32_t dict_size,
    uint32_t chunk_size, const QuillpackParallelOptions *options,
    QuillpackParallelReport *report);
QUILLPACK_API QuillpackResult quillpack_parallel_container_decompress(
    ReadFn read_fn, WriteFn write_fn, void *param, const QuillpackParallelOptions *options,
    QuillpackParallelReport *report);
QUILLPACK_API QuillpackResult quillpack_parallel_container_compress_buffer(
    unsigned char *dst, size_t dst_capacity, size_t *dst_size, const unsigned char *src,
    size_t src_size, uint32_t mode, uint32_t dict_size, uint32_t chunk_size,
    const QuillpackParallelOptions *options, QuillpackParallelReport *report);
QUILLPACK_API QuillpackResult quillpack_parallel_container_decompress_buffer(
    unsigned char *dst, size_t dst_capacity, size_t *dst_size, const unsigned char *src,
    size_t src_size, size_t *src_used, const QuillpackParallelOptions *options,
    QuillpackParallelReport *report);

/*
 * A decoder for many frames: it keeps its worker threads and buffers from
 * one call to the next, so that a sequence of small frames (as appending
 * `quillpack -c` outputs to one file makes) costs no more than their data.
 *
 * quillpack_parallel_decoder_new copies *options (NULL: all zero) and
 * returns the decoder, or NULL when memory cannot be had.
 * quillpack_parallel_decoder_decompress decodes one frame exactly as
 * quillpack_parallel_container_decompress does, with the options given
 * at creation; report->threads counts the workers the decoder has started
 * so far.  quillpack_parallel_decoder_free joins its threads and frees it
 * (NULL is allowed).  One decoder is used by one thread at a time.
 */
typedef struct QuillpackParallelDecoder QuillpackParallelDecoder;
QUILLPACK_API QuillpackParallelDecoder *quillpack_parallel_decoder_new(
    const QuillpackParallelOptions *options);
QUILLPACK_API QuillpackResult quillpack_parallel_decoder_decompress(
    QuillpackParallelDecoder *decoder, ReadFn read_fn, WriteFn write_fn, void *param,
    QuillpackParallelReport *report);
QUILLPACK_API void quillpack_parallel_decoder_free(QuillpackParallelDecoder *decoder);

/* ------------------------------------------------------------------------ */
/* Bare streams                                                             */
/* ------------------------------------------------------------------------ */

/*
 * quillpack_parallel_compress_stream: compresses src[0 .. src_size) into
 * one bare stream handed to write_fn, byte for byte the stream that
 * compress_stream gives for that input on *work as it is at the call (with
 * the same mode and dictionary size), and leaves the window in *work as
 * compress_stream would, so that a later compress_stream on the same work
 * area also gives the same bytes.  The input is cut into segments that are
 * parsed on the worker threads, each from its own start; where a segment's
 * parse meets the next one's they are joined, and the last block is coded
 * on *work.  Stretches that repeat with a short period (runs of one byte,
 * repeated records) are parsed by the segment before, on one thread.
 *
 *   write_fn  gets the stream in order, in pieces of 1 to 1 MiB (not in
 *             compress_stream's 2048-byte blocks); its result must equal
 *             *size, otherwise QUILLPACK_WRITE_FAILED is returned
 *             and nothing more is written.
 *   work      the caller's work area, used as compress_stream uses it.
 *   options   threads and segment_size apply.  With one thread, or an
 *             input shorter than about two segments, the call is
 *             compress_stream on work.
 *   mode      as for compress_stream.  With QUILLPACK_FAST the fast
 *             parse's own segments (it starts afresh every 1 MiB of input)
 *             are coded on the workers and their bits joined; segment_size
 *             does not apply, and an input of at most 1 MiB is
 *             compress_stream on work.
 *
 * Memory: the input is the caller's; the call holds the output of up to
 * 2 x threads segments (about 2.5 x threads x segment_size bytes at
 * worst), 1 MiB of output buffer and a work area per thread.
 *
 * Returns QUILLPACK_OK, QUILLPACK_BAD_DICT_SIZE, QUILLPACK_BAD_MODE (checked
 * in this order, before anything is written),
 * QUILLPACK_BAD_SEGMENT_SIZE, QUILLPACK_WRITE_FAILED or
 * QUILLPACK_NO_MEMORY.
 */
QUILLPACK_API QuillpackResult quillpack_parallel_compress_stream(
    WriteFn write_fn, void *param, const unsigned char *src, size_t src_size, CompressWork *work,
    uint32_t mode, uint32_t dict_size, const QuillpackParallelOptions *options,
    QuillpackParallelReport *report);

/*
 * quillpack_parallel_compress_read: the same stream as compress_stream
 * gives for the input that read_fn delivers, on *work as it is, for input
 * that is not in memory (standard input, a pipe).  The input is read in
 * windows of 4 x threads x segment_size bytes, each parsed as above on the
 * worker threads; a window's parse goes on from where the previous one's
 * stands, so the bytes do not depend on the windows either.  The next
 * window is read while the workers parse the current one.
 *
 *   read_fn  asked for up to a window at a time (in pieces of at most
 *            1 GiB, and of at most 4 MiB while the workers parse); called
 *            until it returns 0, then never again.
 *   write_fn, work, options, results: as for
 *            quillpack_parallel_compress_stream; report->in_used counts
 *            the input.
 *
 * Memory: two windows (the one parsed and the next), what
 * quillpack_parallel_compress_stream holds and the output of one segment
 * per thread of the next window, about 12 x threads x segment_size bytes,
 * whatever the input's size.
 * With one thread the call is compress_stream with read_fn and holds
 * nothing more.  With QUILLPACK_FAST the windows are of 2 x threads MiB,
 * the fast parse's segments.
 */
QUILLPACK_API QuillpackResult quillpack_parallel_compress_read(
    ReadFn read_fn, WriteFn write_fn, void *param, CompressWork *work, uint32_t mode,
    uint32_t dict_size, const QuillpackParallelOptions *options,
    QuillpackParallelReport *report);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QUILLPACK_PARALLEL_H */
