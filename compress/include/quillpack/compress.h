/*
 * Quillpack compression library: a streaming LZ77 compressor with fixed
 * prefix codes, its decoder, and CRC-32.  This header holds the bare
 * stream; quillpack/container.h the checked container around it, and
 * quillpack/parallel.h (a library of its own) both on several threads.
 *
 * Everything the library touches is supplied by the caller: a read function
 * that delivers the input, a write function that takes the output, a work
 * area that holds all state and buffers, and an opaque parameter handed back
 * to both functions.  The library never allocates, opens no files, keeps no
 * state outside the work area and shares only constant tables, so calls on
 * different work areas may run on different threads at the same time.
 *
 * The header compiles as C99 and as C++.  It includes quillpack/version.h,
 * which defines the library's version as QUILLPACK_VERSION_MAJOR,
 * QUILLPACK_VERSION_MINOR, QUILLPACK_VERSION_PATCH (integers) and
 * QUILLPACK_VERSION_STRING (e.g. "2.0.0").
 *
 * Using it: include "quillpack/compress.h" and link the library, with
 * find_package(Quillpack) and the target Quillpack::compress in CMake, or
 * with `pkg-config --cflags --libs quillpack`.  The library needs no C++
 * runtime, so C programs link it like any C library.
 *
 * Pointers: every pointer argument must be valid (none may be NULL, except
 * param, which the library only passes on, data when *length is 0 for
 * crc32_accumulate and quillpack_crc32, and the buffers that a function's
 * description allows to be NULL with a size of 0).  The library does not check them.
 *
 * Work areas: the compressor's CompressWork has public fields, kept for the
 * callers that rely on its layout; every other work area is a typed handle
 * over caller memory (QuillpackDecodeWork, QuillpackCompressPush, and the
 * container's QuillpackContainerWriter and QuillpackContainerReader): a
 * size and an alignment that are fixed constants (or, for the container,
 * fixed functions of the chunk size), contents that are the library's, and
 * functions that give the results a caller needs.  Handing one kind of area
 * to a function of another does not compile.
 *
 * Streaming calls all have one shape, that of zlib: the caller's input and
 * output move through advancing pointers (const unsigned char **in,
 * size_t *in_left, unsigned char **out, size_t *out_left).  Each stream is
 * a begin call that sets up the handle, push calls that take input and
 * hand out what is ready (QUILLPACK_NEED_INPUT, QUILLPACK_OUTPUT_FULL), and
 * an end call that says the input has ended and hands out the rest,
 * returning QUILLPACK_OUTPUT_FULL until all of it is out.
 *
 * Stream format (one compress_stream call gives one stream):
 *   byte 0    the mode, MODE_BINARY (0) or MODE_ASCII (1)
 *   byte 1    the dictionary's bit count: 4, 5 or 6 for 1024, 2048, 4096
 *   byte 2..  a bit stream of literal and match tokens and an end code,
 *             filled from each byte's least significant bit, padded with
 *             zero bits to a byte boundary.  Nothing follows.
 * The format carries no checksum and no length; the checked container
 * (quillpack/container.h) wraps it with both.
 */
#ifndef QUILLPACK_COMPRESS_H
#define QUILLPACK_COMPRESS_H

#include <stddef.h>
#include <stdint.h>

#include "quillpack/version.h"

/*
 * QUILLPACK_API marks the library's entry points.  The library is built with
 * all other symbols hidden, so a shared build exports exactly these; for
 * users the macro is empty.
 */
#ifndef QUILLPACK_API
#if defined(QUILLPACK_BUILDING_LIBRARY) && (defined(__GNUC__) || defined(__clang__))
#define QUILLPACK_API __attribute__((visibility("default")))
#else
#define QUILLPACK_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Results                                                                  */
/* ------------------------------------------------------------------------ */

/*
 * One set of results for every function of this library, of the container
 * (quillpack/container.h) and of the parallel library (quillpack/parallel.h).
 * The values are fixed for the major version; a function returns only the
 * results its description lists.  0, 1 and 2 are also COMPRESS_OK,
 * COMPRESS_BAD_DICT_SIZE and COMPRESS_BAD_MODE, the results of
 * compress_stream.
 *
 * Progress, not faults:
 *   QUILLPACK_OK             done (for a reader: complete and correct)
 *   QUILLPACK_NEED_INPUT     push calls: all input taken, give more
 *   QUILLPACK_OUTPUT_FULL    push calls: the output room is used up, give more
 *   QUILLPACK_TRAILING_DATA  a decoder: the stream or frame is complete and
 *                            other bytes follow it (see each function)
 * Refused arguments and calls (nothing was done):
 *   BAD_DICT_SIZE, BAD_MODE, BAD_CHUNK_SIZE, BAD_SEGMENT_SIZE, WORK_TOO_SMALL,
 *   BAD_STATE, INPUT_AFTER_END
 * Failures of the surroundings: DST_TOO_SMALL, WRITE_FAILED, NO_MEMORY
 * Damaged or cut input: TRUNCATED and every value from 15 up.
 */
typedef uint32_t QuillpackResult;

#define QUILLPACK_OK 0u
#define QUILLPACK_BAD_DICT_SIZE 1u     /* dictionary size not 1024, 2048, 4096 */
#define QUILLPACK_BAD_MODE 2u          /* mode not MODE_BINARY or MODE_ASCII (where allowed, with QUILLPACK_FAST) */
#define QUILLPACK_NEED_INPUT 3u        /* all input taken and all output out: give more */
#define QUILLPACK_OUTPUT_FULL 4u       /* the output room is used up: give more */
#define QUILLPACK_TRAILING_DATA 5u     /* complete, and other bytes follow */
#define QUILLPACK_BAD_CHUNK_SIZE 6u    /* chunk size not a power of two, 64 KiB to 64 MiB */
#define QUILLPACK_BAD_SEGMENT_SIZE 7u  /* segment size not 0 or a valid size */
#define QUILLPACK_WORK_TOO_SMALL 8u    /* the work area is smaller than the chunk size needs */
#define QUILLPACK_BAD_STATE 9u         /* the work area was not set up for this call */
#define QUILLPACK_INPUT_AFTER_END 10u  /* input given after the end call */
#define QUILLPACK_DST_TOO_SMALL 11u    /* the destination buffer is too small */
#define QUILLPACK_WRITE_FAILED 12u     /* write_fn took fewer bytes than given */
#define QUILLPACK_NO_MEMORY 13u        /* parallel library: a buffer could not be allocated */
#define QUILLPACK_TRUNCATED 14u        /* the input ended inside a stream or frame */
#define QUILLPACK_BAD_HEADER 15u       /* bare stream: first bytes are not a mode and 4, 5, 6 */
#define QUILLPACK_BAD_DISTANCE 16u     /* bare stream: a match reaches before the output start */
#define QUILLPACK_NOT_A_CONTAINER 17u  /* the input does not begin with the container magic */
#define QUILLPACK_BAD_VERSION 18u      /* a container version this library does not read */
#define QUILLPACK_HEADER_CRC_MISMATCH 19u /* the container header is damaged */
#define QUILLPACK_BAD_SETTINGS 20u     /* header CRC correct, but mode, dictionary or chunk size invalid */
#define QUILLPACK_BAD_CHUNK_TYPE 21u   /* a type byte other than 0, 1, 2 */
#define QUILLPACK_BAD_STORED_SIZE 22u  /* stored size 0 or more than the chunk size */
#define QUILLPACK_CRC_MISMATCH 23u     /* a chunk's CRC-32 does not match its bytes */
#define QUILLPACK_BAD_CHUNK_STREAM 24u /* a compressed chunk is not one valid stream in the frame's settings */
#define QUILLPACK_CHUNK_SIZE_MISMATCH 25u /* a chunk holds more than the chunk size, none, or less but is not the last */
#define QUILLPACK_TOTAL_SIZE_MISMATCH 26u /* the trailer's size differs from the data's */
#define QUILLPACK_TOTAL_CRC_MISMATCH 27u  /* the trailer's CRC-32 differs from the data's */
#define QUILLPACK_TRAILING_GARBAGE 28u /* bytes after the last member are neither padding nor a member */

/*
 * quillpack_result_text: a short English sentence for a result, in sentence
 * case, without a final period or newline, e.g. "Unexpected end of input":
 * a constant string, valid for the life of the program.  Every result has
 * one wording, whichever function returned it.  Never NULL; unknown values
 * give "Unknown error".  Thread-safe.
 */
QUILLPACK_API const char *quillpack_result_text(QuillpackResult result);


/* ------------------------------------------------------------------------ */
/* Caller-supplied I/O                                                      */
/* ------------------------------------------------------------------------ */

/*
 * ReadFn: delivers input, for compress_stream and for quillpack_decode_stream alike.
 *
 *   buffer  where to place the bytes; room for exactly *size bytes.  It lies
 *           inside the caller's work area and is valid only during the call.
 *   size    the number of bytes wanted (1 or more).  Only read by the
 *           function; the library sets it before every call and never reads
 *           it back, so a change to it has no effect.
 *   param   the opaque parameter given to compress_stream / quillpack_decode_stream.
 *
 * Returns the number of bytes placed, 1 to *size, or 0 at the end of the
 * input.  Short deliveries are normal: the library calls again for the rest,
 * and how the input is divided among calls never changes the result.  There
 * is no error result: a reader that fails returns 0, which ends the input
 * (record the failure in param if the caller must know).  A result greater
 * than *size breaks the contract; the library treats it exactly as 0: that
 * call adds no bytes and the input ends before it.
 *
 * compress_stream keeps asking until a call returns 0 (also when the input
 * ends exactly at a block boundary), so each compression ends with a call
 * that returns 0.  quillpack_decode_stream may stop earlier, at an error or once it
 * has seen the byte after the stream (see quillpack_decode_stream).  Neither calls
 * the function again for that stream after it has returned 0.
 */
typedef uint32_t (*ReadFn)(unsigned char *buffer, uint32_t *size, void *param);

/*
 * WriteFn: takes output.
 *
 *   buffer  the bytes to take; valid only during the call: the library
 *           reuses the buffer as soon as the function returns, so the
 *           function must have copied or written them by then.  It lies
 *           inside the caller's work area; the function must not change it.
 *   size    the number of bytes: 0 to OUT_BLOCK_SIZE (2048) for the
 *           compressor, 1 to QUILLPACK_DECODE_OUT_SIZE + 517 for the decoder.  Only
 *           read: the function must not change it.
 *   param   the opaque parameter.
 *
 * Returns the number of bytes taken.  compress_stream ignores the result: a
 * failed or short write goes unnoticed by the compressor, so a caller that
 * must know records the failure in param.  quillpack_decode_stream checks it: a
 * result other than *size stops decoding with QUILLPACK_WRITE_FAILED.
 */
typedef uint32_t (*WriteFn)(unsigned char *buffer, uint32_t *size, void *param);

/* ------------------------------------------------------------------------ */
/* Compressor                                                               */
/* ------------------------------------------------------------------------ */

/*
 * Modes: how literals are coded.  Either mode takes any bytes and decodes
 * back to them exactly; MODE_ASCII gives shorter codes to common text
 * characters (and longer ones to others), so it suits text.  The mode is
 * byte 0 of the stream.
 */
#define MODE_BINARY 0u /* every literal is a flag bit and its 8 bits */
#define MODE_ASCII 1u  /* literals use the fixed text code */

/*
 * The fast level: QUILLPACK_FAST ORed into the mode of the compressing calls
 * besides compress_stream (quillpack_compress_buffer and its bound, the push
 * compressor, the container's writers and the parallel library), e.g.
 * MODE_ASCII | QUILLPACK_FAST; compress_stream takes its two modes alone and
 * refuses the flag with COMPRESS_BAD_MODE.  Without it the compressor makes its exact
 * parse, the same bytes in every release; with it a greedy parse over two
 * hash tables, about 2.8 times as fast and about 6% larger on typical data.
 * Its streams are of the same format and every decoder reads them: the mode
 * byte is the mode without the flag, and they hold only the lengths (2 to
 * 516) and distances (2 to the dictionary size - 1) that the exact parse
 * writes.  Its bytes are a function of the input and the settings alone:
 * they do not depend on the work area's contents, on how the input is
 * divided or on the thread count, but may change between releases.  It
 * needs no other memory: its tables (49172 bytes) live where the exact
 * parse keeps its match index (the caller's stack for the buffer and
 * container functions, the push work area).
 */
#define QUILLPACK_FAST 0x100u

/*
 * Dictionary sizes: how far back a match may reach, 1024, 2048 or 4096
 * bytes (there are no named constants; pass the number).  Larger finds more
 * matches.  The stream's byte 1 holds 4, 5 or 6 for them.
 */

/* Results of compress_stream: QUILLPACK_OK, QUILLPACK_BAD_DICT_SIZE and
 * QUILLPACK_BAD_MODE under their first names.  Values are fixed. */
#define COMPRESS_OK 0u            /* the whole stream has been written */
#define COMPRESS_BAD_DICT_SIZE 1u /* dictionary size not 1024, 2048, 4096 */
#define COMPRESS_BAD_MODE 2u      /* mode not MODE_BINARY or MODE_ASCII (where allowed, with QUILLPACK_FAST) */

/* Sizes of the compressor's calls and of parts of its work area.  They
 * describe what the caller's functions receive; none is needed to use the
 * library. */
#define IN_BLOCK_SIZE 4096u  /* input bytes asked per block */
#define OUT_BLOCK_SIZE 2048u /* bytes per full output write */
#define MAX_MATCH_LEN 516u   /* longest match the compressor sends */
#define PAIR_HASH_COUNT 2304u /* byte-pair hash groups of the match finder */

/*
 * The compressor's work area.  The caller allocates it (COMPRESS_WORK_SIZE
 * bytes, aligned as the struct, e.g. by declaring one or with malloc) and
 * owns it; one call uses it at a time.  The library does not rely on what it
 * holds when a call begins, and it holds nothing that a later call needs:
 * it may be freed or reused at once, without clearing.  One subtlety: near
 * the end of the input the match search compares window bytes past the
 * input, so the exact stream bytes (never the data they decode to) depend
 * on what the window held (and, when the last block fills the window to its
 * end, on the low byte of pair_index[0]); identical inputs on work areas
 * with identical contents (e.g. freshly zero-filled) give identical streams.
 *
 * The fields are the library's; they are public so that the size is a
 * compile-time constant.  Do not touch them during a call.
 */
typedef struct CompressWork {
    uint32_t match_distance;      /* distance - 1 of the last match found */
    uint32_t out_pos;             /* out_buf index of the byte being filled */
    uint32_t out_bit;             /* bits of that byte already used, 0..7 */
    uint32_t dict_bits;           /* 4, 5 or 6 */
    uint32_t dict_mask;           /* 0x0F, 0x1F or 0x3F */
    uint32_t mode;                /* the caller's mode (QUILLPACK_FAST taken off once accepted) */
    uint32_t dict_size;           /* the caller's dictionary size */
    uint8_t dist_bits[64];        /* bit length of each distance code */
    uint8_t dist_codes[64];       /* distance codes, bit-reversed */
    uint8_t sym_bits[774];        /* code length per symbol, flag included */
    uint16_t sym_codes[774];      /* code per symbol; bit 0 is sent first */
    void *param;                  /* the caller's opaque parameter */
    ReadFn read_fn;               /* the caller's read function */
    WriteFn write_fn;             /* the caller's write function */
    int16_t prefix_table[518];    /* match finder: links of the pair chain */
    uint16_t pair_start[PAIR_HASH_COUNT]; /* match finder: newest position per pair */
    uint8_t out_buf[2050];        /* one output block and 2 bytes overflow */
    uint8_t window[8708];         /* dictionary, carried tail, input block */
    uint16_t pair_index[8708];    /* match finder: chain links and the end index */
} CompressWork;

/* Bytes of a compressor work area: 36312 where pointers are 32 bits wide,
 * 36328 where they are 64 bits wide. */
#define COMPRESS_WORK_SIZE sizeof(CompressWork)

/*
 * compress_stream: compresses the whole input that read_fn delivers into one
 * stream handed to write_fn.
 *
 *   read_fn, write_fn  the caller's functions (contracts above); both get
 *                      param as their third argument.
 *   work               the work area, COMPRESS_WORK_SIZE bytes.
 *   mode               points to MODE_BINARY or MODE_ASCII.  Only read.
 *   dict_size          points to 1024, 2048 or 4096.  Only read.
 *
 * Calls: the reads for the first block (asking IN_BLOCK_SIZE bytes, then
 * the rest of the block after a short delivery); while a block is coded, a
 * write of exactly OUT_BLOCK_SIZE bytes each time that much output is
 * complete; then the next block's reads, and so on.  After the read that
 * returned 0 and the last block, exactly one final write of the rest of the
 * stream, 0 to 2048 bytes (0 when the previous write ended the stream
 * exactly).  The first write begins with the two header bytes.  Calls never
 * overlap and all happen on the caller's thread, inside this call.
 *
 * Returns COMPRESS_OK once the whole stream has gone through write_fn;
 * COMPRESS_BAD_DICT_SIZE (checked first) or COMPRESS_BAD_MODE when an
 * argument is refused, in which case neither function has been called.
 * Read and write errors cannot be reported: they show as the end of the
 * input and as missing output at the caller's end.  The values behind mode
 * and dict_size are never changed.
 *
 * Catching a failed write: the write function records the failure in param,
 * and the caller checks that flag after the call together with the result
 * of fflush or fclose, since stdio holds the last bytes back and a full disk
 * often shows only when they finally go out:
 *
 *     struct Out { FILE *file; int failed; };
 *     static uint32_t write_fn(unsigned char *buf, uint32_t *size, void *param) {
 *         struct Out *out = (struct Out *)param;
 *         if (fwrite(buf, 1, *size, out->file) != *size) out->failed = 1;
 *         return *size;
 *     }
 *     ...
 *     result = compress_stream(read_fn, write_fn, work, &out, &mode, &dict_size);
 *     if (fclose(out.file) != 0) out.failed = 1;
 *     if (result != COMPRESS_OK || out.failed) { the output is incomplete }
 *
 * (A read error is caught the same way: the read function notes ferror in
 * param and returns 0.)  quillpack_compress_buffer and the push compressor
 * below report their own errors.
 *
 * Thread safety: calls on different work areas may run at the same time;
 * the caller's functions run on the calling thread.
 *
 * Stack: one call uses at most 96 KiB of the caller's stack, besides what
 * the caller's functions use; measured 70544 bytes (68.9 KiB) on x86-64
 * with gcc 12, over all six settings, and the same for the fast level
 * through the calls that take it (bench/quillpack_bench
 * paints the stack of a thread that runs the call).  Most of it is the
 * match index (or the fast level's tables), for which the work area has no
 * room.
 */
QUILLPACK_API uint32_t compress_stream(ReadFn read_fn, WriteFn write_fn,
                                       CompressWork *work, void *param,
                                       const uint32_t *mode,
                                       const uint32_t *dict_size);

/* ------------------------------------------------------------------------ */
/* Buffer compression                                                       */
/* ------------------------------------------------------------------------ */

/*
 * quillpack_compress_bound: the size of the largest stream that input_size
 * bytes can give in this mode with this dictionary, so that a destination
 * of this size never overflows.  For n input bytes:
 *
 *   MODE_BINARY   4 + n + ceil(n / 8)       (2 + ceil((9 * n + 16) / 8))
 *   MODE_ASCII    4 + n + ceil(3 * n / 4)   (2 + ceil((14 * n + 16) / 8))
 *
 * that is, 2 header bytes, then n literals with the mode's longest code (9
 * bits: the flag and 8 bits; 14 bits: the flag and a 13-bit text code) and
 * the 16-bit end code, padded to a byte.  No match costs more than 7 bits
 * per byte it stands for, so only literals reach the bound; an input without
 * a repeated byte pair within the dictionary, made of bytes with the longest
 * code (in MODE_ASCII e.g. 0x80 to 0xAF), reaches it exactly.  The
 * dictionary size does not change it.
 *
 * Returns 0 when compress_stream would refuse mode or dict_size, and when
 * the bound does not fit in a size_t.  Thread-safe.
 */
QUILLPACK_API size_t quillpack_compress_bound(size_t input_size, uint32_t mode, uint32_t dict_size);

/*
 * quillpack_compress_buffer: compresses src_size bytes at src into one
 * stream at dst: exactly the bytes compress_stream gives for that input on
 * the same work area (so always the same bytes on a zero-filled one).
 *
 *   dst, dst_capacity  where the stream goes and the room there;
 *                      quillpack_compress_bound(src_size, mode, dict_size)
 *                      bytes are always enough.
 *   dst_size           set to the stream's size on COMPRESS_OK, else to 0.
 *   src, src_size      the input; src may be NULL when src_size is 0.
 *   mode, dict_size    as for compress_stream, but by value.
 *   work               a compressor work area (COMPRESS_WORK_SIZE bytes),
 *                      as for compress_stream: it need not be cleared.
 *
 * Returns COMPRESS_OK; COMPRESS_BAD_DICT_SIZE (checked first) or
 * COMPRESS_BAD_MODE, with dst untouched; or QUILLPACK_DST_TOO_SMALL
 * when the stream does not fit in dst_capacity bytes.  Never a cut stream:
 * after QUILLPACK_DST_TOO_SMALL dst holds unspecified bytes.
 *
 * Thread safety: as for compress_stream.
 */
QUILLPACK_API QuillpackResult quillpack_compress_buffer(unsigned char *dst, size_t dst_capacity, size_t *dst_size,
                                                 const unsigned char *src, size_t src_size,
                                                 uint32_t mode, uint32_t dict_size, CompressWork *work);

/* ------------------------------------------------------------------------ */
/* Push compressor                                                          */
/* ------------------------------------------------------------------------ */

/*
 * For callers that cannot hand over a read function (network code, event
 * loops, other languages' bindings): the caller pushes the input in pieces
 * of any size and takes the stream into buffers of its own, of any size down
 * to 1 byte, as with zlib's deflate or zstd's ZSTD_compressStream2, and in
 * the same way as quillpack_decode_push decodes.  However the input and the
 * output are divided, the stream is exactly the one compress_stream gives
 * for the same input on a zero-filled work area.  Nothing is allocated and
 * no function is called back: every byte moves inside these calls.
 *
 *     QuillpackCompressPush *push = malloc(QUILLPACK_COMPRESS_PUSH_SIZE);
 *     quillpack_compress_begin(push, MODE_ASCII, 4096);
 *     for each piece of input (in, in_left):
 *         do {
 *             out = buf; out_left = sizeof buf;
 *             r = quillpack_compress_push(push, &in, &in_left, &out, &out_left);
 *             send the out - buf bytes at buf;
 *         } while (r == QUILLPACK_OUTPUT_FULL);
 *     do {
 *         out = buf; out_left = sizeof buf;
 *         r = quillpack_compress_end(push, &out, &out_left);
 *         send the out - buf bytes at buf;
 *     } while (r == QUILLPACK_OUTPUT_FULL);
 *     r is QUILLPACK_OK: the stream is complete
 *     free(push);
 */

/*
 * The push compressor's work area: QUILLPACK_COMPRESS_PUSH_SIZE bytes,
 * aligned to QUILLPACK_WORK_ALIGN (8); allocate it (malloc does) or declare
 * one; it need not be cleared.  Its contents are the library's and may
 * change between releases; its size and alignment are fixed for the shared
 * library's major version (see quillpack_version_number).  It holds the
 * whole state of one stream, from quillpack_compress_begin to the end of the
 * stream: a compressor work area, the encoder's state kept across blocks,
 * the input block being gathered, and up to 10 KiB of output not yet taken.
 * One stream at a time; for the next one (or to abandon one) call
 * quillpack_compress_begin again; free it at any time between calls.
 */
#define QUILLPACK_COMPRESS_PUSH_SIZE 262144u
typedef struct QuillpackCompressPush {
    uint64_t opaque[QUILLPACK_COMPRESS_PUSH_SIZE / 8];
} QuillpackCompressPush;

/*
 * quillpack_compress_begin: starts a stream in push with this mode and
 * dictionary size (by value, as for quillpack_compress_buffer).  Whatever
 * push held before (an earlier stream, finished or not, or nothing at all)
 * is dropped.
 *
 * Returns QUILLPACK_OK; or QUILLPACK_BAD_DICT_SIZE (checked first) or
 * QUILLPACK_BAD_MODE, after which push is not started:
 * quillpack_compress_push and quillpack_compress_end return
 * QUILLPACK_BAD_STATE until a begin succeeds.
 */
QUILLPACK_API QuillpackResult quillpack_compress_begin(QuillpackCompressPush *push, uint32_t mode,
                                                       uint32_t dict_size);

/*
 * quillpack_compress_push: takes input and hands out as much of the stream
 * as there is room for.
 *   in, in_left    *in points to *in_left bytes of input (0 is allowed, e.g.
 *                  to take more output; *in may then be NULL).  On return
 *                  *in has moved past the bytes taken and *in_left counts
 *                  the rest.  The library copies what it takes and does not
 *                  keep *in.
 *   out, out_left  *out points to room for *out_left bytes (0 is allowed;
 *                  *out may then be NULL).  On return *out has moved past
 *                  the bytes written and *out_left counts the room left.
 *                  The bytes are the stream in order, continuing the
 *                  earlier calls.
 *
 * Output waiting in push goes out first; then input is taken and coded a
 * block (IN_BLOCK_SIZE bytes) at a time, as long as the coded output has
 * gone out.  Returns:
 *   QUILLPACK_NEED_INPUT       every byte of the piece has been taken
 *                              (*in_left is 0) and all output made so far
 *                              is written: call again with more input, or
 *                              quillpack_compress_end.  Input stays in push
 *                              until a whole block has come together, so
 *                              output lags behind.
 *   QUILLPACK_OUTPUT_FULL      the room is used up (*out_left is 0) and
 *                              more output waits: call again with more room
 *                              and the rest of the piece (*in_left may be
 *                              above 0).
 *   QUILLPACK_INPUT_AFTER_END  *in_left is not 0, but quillpack_compress_end
 *                              has been called; nothing is taken or
 *                              written.  (With *in_left 0 the call acts as
 *                              quillpack_compress_end.)
 *   QUILLPACK_BAD_STATE        no stream is begun; nothing is done.
 * A call with room (*out_left above 0) or input (*in_left above 0) always
 * moves at least one byte, so these loops end.
 *
 * quillpack_compress_end: tells the compressor that the input has ended and
 * hands out the rest of the stream: the last block, the end code and the
 * final byte.
 *   out, out_left  as for quillpack_compress_push.
 * Returns QUILLPACK_OUTPUT_FULL while more of the stream waits (call again
 * with more room), QUILLPACK_OK once the whole stream, end code included,
 * has been written (later calls write nothing and return QUILLPACK_OK
 * again, until a begin), or QUILLPACK_BAD_STATE.
 * Input still unpushed when it is called is not part of the stream.
 *
 * The stream's bytes do not depend on how the input or the output is
 * divided: they are those compress_stream or quillpack_compress_buffer give
 * for the whole input on a zero-filled work area.  Never reads or writes
 * outside push and the caller's two buffers.  Thread safety: calls on
 * different work areas may run at the same time; one work area serves one
 * call at a time.
 */
QUILLPACK_API QuillpackResult quillpack_compress_push(QuillpackCompressPush *push,
                                                      const unsigned char **in, size_t *in_left,
                                                      unsigned char **out, size_t *out_left);
QUILLPACK_API QuillpackResult quillpack_compress_end(QuillpackCompressPush *push,
                                                     unsigned char **out, size_t *out_left);

/* Bytes of input taken and of the stream written since the last accepted
 * quillpack_compress_begin (0 when push is not started).  Thread-safe for
 * different work areas; they only read push. */
QUILLPACK_API uint64_t quillpack_compress_in_total(const QuillpackCompressPush *push);
QUILLPACK_API uint64_t quillpack_compress_out_total(const QuillpackCompressPush *push);

/* ------------------------------------------------------------------------ */
/* Decoder                                                                  */
/* ------------------------------------------------------------------------ */

/* Size of the decoder's input buffer, of the output it gathers before a
 * write, and of the history it keeps for matches. */
#define QUILLPACK_DECODE_IN_SIZE 16384u
#define QUILLPACK_DECODE_OUT_SIZE 16384u
#define QUILLPACK_DECODE_HISTORY 4096u /* farthest distance the format can carry */

/*
 * The decoder's work area, allocated and owned by the caller like
 * CompressWork (QUILLPACK_DECODE_WORK_SIZE bytes, aligned to
 * QUILLPACK_WORK_ALIGN, e.g. by declaring one or with malloc); one call uses
 * it at a time, and it need not be cleared.  Its contents are the library's
 * and may change between releases: a caller reads the results of the last
 * call through the functions below, never from the bytes.  Its size and
 * alignment are fixed for the life of the shared library's major version.
 */
#define QUILLPACK_DECODE_WORK_SIZE 65536u
#define QUILLPACK_WORK_ALIGN 8u
typedef struct QuillpackDecodeWork {
    uint64_t opaque[QUILLPACK_DECODE_WORK_SIZE / 8];
} QuillpackDecodeWork;

/*
 * quillpack_decode_stream: decodes one stream that read_fn delivers and
 * hands the data to write_fn.
 *
 *   read_fn  as for the compressor; it is asked for up to
 *            QUILLPACK_DECODE_IN_SIZE bytes at a time.  After the end code
 *            the decoder reads once more (or looks at what it already holds)
 *            to tell a clean end from trailing bytes; it never asks again
 *            after a 0.
 *   write_fn gets the decoded bytes in order, in writes of at most
 *            QUILLPACK_DECODE_OUT_SIZE + 517 bytes (never of 0 bytes).  Its
 *            result must equal *size; anything else stops decoding with
 *            QUILLPACK_WRITE_FAILED.
 *   work     the work area, QUILLPACK_DECODE_WORK_SIZE bytes; need not be
 *            cleared.
 *   param    passed unchanged as the third argument of both functions.
 *
 * Every token the format can express is accepted: lengths 2 to 518 and any
 * distance that does not reach before the first output byte.  Padding bits
 * after the end code are ignored.
 *
 * Returns QUILLPACK_OK, QUILLPACK_TRAILING_DATA, QUILLPACK_WRITE_FAILED,
 * or one of the faults QUILLPACK_BAD_HEADER, QUILLPACK_BAD_DISTANCE and
 * QUILLPACK_TRUNCATED.  With QUILLPACK_TRAILING_DATA the data written is complete
 * and quillpack_decode_in_used counts the stream alone; the bytes after it
 * have already been taken from read_fn, so a caller that wants them (e.g. a
 * following stream) must go back to that offset of its input.  With an
 * error result the data written so far is a prefix of what the stream
 * stands for, and the caller should discard it; quillpack_decode_in_used
 * then counts the bytes up to the one that holds the last bit of the
 * refused header byte or token (all bytes read, for
 * QUILLPACK_TRUNCATED).  quillpack_decode_out_total counts the bytes
 * of the writes that succeeded.  Never reads or writes
 * outside the work area, whatever the input.
 *
 * Thread safety: as for compress_stream.
 */
QUILLPACK_API QuillpackResult quillpack_decode_stream(ReadFn read_fn, WriteFn write_fn,
                                                      QuillpackDecodeWork *work, void *param);

/*
 * Results of the last quillpack_decode_stream call on work, valid once it
 * has returned (until the work area is used again):
 *   quillpack_decode_in_used    stream bytes consumed, header included (see
 *                               quillpack_decode_stream for each result)
 *   quillpack_decode_out_total  bytes decoded and taken by write_fn
 *   quillpack_decode_mode       header byte 0 (MODE_BINARY or MODE_ASCII)
 *                               when the header was valid, else 0
 *   quillpack_decode_dict_size  the header's dictionary size, 1024, 2048 or
 *                               4096, when the header was valid, else 0
 * Thread-safe for different work areas; they only read work.
 */
QUILLPACK_API uint64_t quillpack_decode_in_used(const QuillpackDecodeWork *work);
QUILLPACK_API uint64_t quillpack_decode_out_total(const QuillpackDecodeWork *work);
QUILLPACK_API uint32_t quillpack_decode_mode(const QuillpackDecodeWork *work);
QUILLPACK_API uint32_t quillpack_decode_dict_size(const QuillpackDecodeWork *work);

/*
 * Push-style decoding, for callers that cannot hand over a read function
 * (network code, event loops, bindings): the caller feeds the stream in
 * pieces of any size, 1 byte included, and takes the data into buffers of
 * its own, of any size, as with zlib's inflate or zstd's
 * ZSTD_decompressStream.  The whole state lives in the caller's
 * QuillpackDecodeWork (the same type and size as for
 * quillpack_decode_stream); nothing is allocated and no function is called
 * back.  However the input and the output are divided, the data, the result
 * and quillpack_decode_in_used, _out_total, _mode and _dict_size are those
 * quillpack_decode_stream gives for the same stream.
 *
 * quillpack_decode_begin: starts a stream on work (which need not be
 * cleared).  Call it before the first quillpack_decode_push of each stream.
 * Returns QUILLPACK_OK.
 *
 * quillpack_decode_push: decodes as much as the input and the output room
 * allow.
 *   in, in_left    *in points to *in_left bytes of the stream (0 is
 *                  allowed, e.g. to take more output).  On return *in has
 *                  moved past the bytes taken and *in_left counts the rest.
 *                  The library does not keep *in: bytes it needs later are
 *                  copied into work.
 *   out, out_left  *out points to room for *out_left bytes (0 is allowed).
 *                  On return *out has moved past the bytes written and
 *                  *out_left counts the room left.  The bytes written are
 *                  the stream's data in order, continuing the earlier calls.
 * Returns:
 *   QUILLPACK_NEED_INPUT   every byte of the piece has been taken
 *                                 (*in_left is 0) and all data decoded so
 *                                 far is written: call again with more
 *                                 input.  If there is no more, the stream
 *                                 is cut short: see quillpack_decode_end.
 *   QUILLPACK_OUTPUT_FULL  the output room is used up (*out_left is
 *                                 0) and more data is ready or may follow:
 *                                 call again with more room and the rest of
 *                                 the piece (*in_left may be above 0).
 *   QUILLPACK_OK           the stream is complete and all its data
 *                                 is written; it ended exactly at the end
 *                                 of this piece (*in_left is 0).
 *   QUILLPACK_TRAILING_DATA  the stream is complete and all its data
 *                                 is written; *in points to the first byte
 *                                 after it, untaken (*in_left above 0), so
 *                                 the caller can go on with what follows,
 *                                 e.g. the next stream after
 *                                 quillpack_decode_begin.
 *   QUILLPACK_BAD_HEADER, QUILLPACK_BAD_DISTANCE
 *                                 the stream is refused, as by
 *                                 quillpack_decode_stream; the data written
 *                                 before (all of it is written before this
 *                                 result comes) is a prefix of what the
 *                                 stream stands for, and the caller should
 *                                 discard it.
 * Once a stream is complete or refused, further calls take no input, write
 * nothing and return the same result (QUILLPACK_OK becomes
 * QUILLPACK_TRAILING_DATA when the call is given bytes).
 *
 * quillpack_decode_end: tells the decoder that the input has ended, hands
 * out the data still waiting (out, out_left as for quillpack_decode_push)
 * and returns the stream's result: QUILLPACK_OUTPUT_FULL while data still
 * waits (call again with more room); then QUILLPACK_TRUNCATED when the
 * stream was not complete (the last push returned QUILLPACK_NEED_INPUT, or
 * none was made), from then on also returned by quillpack_decode_push;
 * QUILLPACK_OK when it was complete (whether or not bytes followed it);
 * the refusal when it was refused.
 *
 * The results of quillpack_decode_in_used etc. are valid after every push:
 * the stream bytes used so far (while a token is incomplete, every byte
 * taken), the bytes written, and the header's mode and dictionary size once
 * the header has been accepted.
 *
 * Thread safety: as for quillpack_decode_stream.  Never reads or writes
 * outside work and the caller's two buffers, whatever the input.
 */
QUILLPACK_API QuillpackResult quillpack_decode_begin(QuillpackDecodeWork *work);
QUILLPACK_API QuillpackResult quillpack_decode_push(QuillpackDecodeWork *work,
                                                    const unsigned char **in, size_t *in_left,
                                                    unsigned char **out, size_t *out_left);
QUILLPACK_API QuillpackResult quillpack_decode_end(QuillpackDecodeWork *work, unsigned char **out,
                                                   size_t *out_left);

/* ------------------------------------------------------------------------ */
/* Buffer decompression                                                     */
/* ------------------------------------------------------------------------ */

/*
 * quillpack_decompress_buffer: decodes the stream at the start of src into
 * dst, with the results of quillpack_decode_stream.  It decodes straight
 * into dst, so any byte of dst's capacity past *dst_size may have been
 * written to as well (its contents are then unspecified).
 *
 *   dst, dst_capacity  where the data goes and the room there.  dst NULL
 *                      (dst_capacity then 0) makes a counting decode: it
 *                      writes nothing and sets *dst_size to the size of the
 *                      data, so that a buffer of that size can be given.
 *   dst_size           set to the bytes placed at dst (or counted).
 *   src, src_size      the stream, maybe followed by other bytes.
 *   src_used           set to the bytes of src the stream took, header and
 *                      last byte included; with QUILLPACK_TRAILING_DATA
 *                      the next stream or data begins at src + *src_used.
 *   work               a decoder work area (QUILLPACK_DECODE_WORK_SIZE
 *                      bytes); it need not be cleared.
 *
 * Returns QUILLPACK_OK when src holds one complete stream and nothing
 * else; QUILLPACK_TRAILING_DATA when the stream is complete (all its
 * data is in dst) and bytes follow it; QUILLPACK_DST_TOO_SMALL when
 * the data does not fit in dst_capacity bytes (dst then holds its first
 * dst_capacity bytes, *src_used is unspecified); or one of the decoder's
 * errors, QUILLPACK_BAD_HEADER, QUILLPACK_BAD_DISTANCE or
 * QUILLPACK_TRUNCATED, after which dst holds the data decoded before
 * the fault, which the caller should discard.  The work area's results
 * (quillpack_decode_mode, quillpack_decode_dict_size, ...) are set as by
 * quillpack_decode_stream.
 *
 * Thread safety: as for quillpack_decode_stream.
 */
QUILLPACK_API QuillpackResult quillpack_decompress_buffer(unsigned char *dst, size_t dst_capacity,
                                                          size_t *dst_size, const unsigned char *src,
                                                          size_t src_size, size_t *src_used,
                                                          QuillpackDecodeWork *work);

/* ------------------------------------------------------------------------ */
/* CRC-32                                                                   */
/* ------------------------------------------------------------------------ */

/*
 * crc32_accumulate: adds *length bytes at data to the running CRC *crc
 * (reflected IEEE 802.3 polynomial 0xEDB88320) and returns the new value;
 * neither pointer's target is changed.  No conditioning is done: start with
 * 0xFFFFFFFF and complement the final value to get the usual CRC-32, which
 * does not depend on how the data was split into calls.  A length of 0
 * returns *crc (data is then not read).  Thread-safe.
 */
QUILLPACK_API uint32_t crc32_accumulate(const unsigned char *data,
                                        const uint32_t *length,
                                        const uint32_t *crc);

/*
 * quillpack_crc32: the same CRC-32 with finished values and a size_t
 * length, as zlib's crc32: crc is the CRC-32 of the data before (0 to
 * begin), and the result is the CRC-32 of that data followed by data[0 ..
 * len).  quillpack_crc32(0, "123456789", 9) is 0xCBF43926.  data may be
 * NULL when len is 0 (the result is then crc).  Thread-safe.
 */
QUILLPACK_API uint32_t quillpack_crc32(uint32_t crc, const unsigned char *data, size_t len);

/*
 * quillpack_crc32_combine: the CRC-32 of data A followed by data B, from
 * the CRC-32 of A, the CRC-32 of B and the length of B in bytes.  The CRCs
 * are finished values (as quillpack_crc32 gives them, and as the
 * container's trailer holds them); the CRC of no data is 0.  Takes time
 * in the logarithm of len_b.  Thread-safe.
 */
QUILLPACK_API uint32_t quillpack_crc32_combine(uint32_t crc_a, uint32_t crc_b, uint64_t len_b);

/* ------------------------------------------------------------------------ */
/* Version and compatibility                                                */
/* ------------------------------------------------------------------------ */

/*
 * quillpack_version_number: the version the library was built as, as
 * QUILLPACK_VERSION_NUMBER gives it (major * 10000 + minor * 100 + patch).
 * A program compares it with the QUILLPACK_VERSION_NUMBER it was compiled
 * with to learn which library it runs with.  Thread-safe.
 *
 * Compatibility of the shared libraries (libquillpack and
 * libquillpack-parallel).  Their SOVERSION is the major version
 * (libquillpack.so.2 for 2.x.y).  Within one major version:
 *   - every function keeps its name, signature and behaviour, every constant
 *     and result its value, CompressWork its layout, and every opaque work
 *     area (QuillpackDecodeWork, QuillpackCompressPush, the container's
 *     reader and writer) the size its constant or macro gives and its
 *     alignment, so a program built against 2.a.b runs with any 2.c.d that
 *     has the functions it calls;
 *   - a function returns only the results its documentation lists;
 *   - a minor version may add functions, constants and work area types;
 *     a program that calls them needs at least that minor version, which it
 *     can check with quillpack_version_number() >= QUILLPACK_VERSION_NUMBER;
 *   - the stream format does not change: what one version writes, every
 *     other decodes, and equal inputs on equal work areas give equal bytes.
 * The exported names of each major version are listed in
 * compress/symbols-2.txt and parallel/symbols-2.txt, which the package's
 * check compares with the libraries.  NEWS.md lists what each major version
 * renamed.
 * A new major version changes the SOVERSION (libquillpack.so.3): it may
 * change any of the above, installs beside the old one, and programs must be
 * rebuilt to use it.  A check such as
 *     quillpack_version_number() / 10000 == QUILLPACK_VERSION_MAJOR
 * confirms at run time that the loaded library is the major version the
 * program was built for.
 */
QUILLPACK_API uint32_t quillpack_version_number(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QUILLPACK_COMPRESS_H */
