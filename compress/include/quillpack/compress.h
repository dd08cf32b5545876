/*
 * Quillpack compression library: a streaming LZ77 compressor with fixed
 * prefix codes, its decoder, and CRC-32.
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
 * QUILLPACK_VERSION_STRING (e.g. "1.0.0").
 *
 * Using it: include "quillpack/compress.h" and link the library, with
 * find_package(Quillpack) and the target Quillpack::compress in CMake, or
 * with `pkg-config --cflags --libs quillpack`.  The library needs no C++
 * runtime, so C programs link it like any C library.
 *
 * Pointers: every pointer argument must be valid (none may be NULL, except
 * param, which the library only passes on, and data when *length is 0 for
 * crc32_accumulate).  The library does not check them.
 *
 * Stream format (one compress_stream call gives one stream):
 *   byte 0    the mode, MODE_BINARY (0) or MODE_ASCII (1)
 *   byte 1    the dictionary's bit count: 4, 5 or 6 for 1024, 2048, 4096
 *   byte 2..  a bit stream of literal and match tokens and an end code,
 *             filled from each byte's least significant bit, padded with
 *             zero bits to a byte boundary.  Nothing follows.
 * The format carries no checksum and no length.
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
/* Caller-supplied I/O                                                      */
/* ------------------------------------------------------------------------ */

/*
 * ReadFn: delivers input, for compress_stream and for decode_stream alike.
 *
 *   buffer  where to place the bytes; room for exactly *size bytes.  It lies
 *           inside the caller's work area and is valid only during the call.
 *   size    the number of bytes wanted (1 or more).  Only read by the
 *           function; the library sets it before every call and never reads
 *           it back, so a change to it has no effect.
 *   param   the opaque parameter given to compress_stream / decode_stream.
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
 * that returns 0.  decode_stream may stop earlier, at an error or once it
 * has seen the byte after the stream (see decode_stream).  Neither calls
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
 *           compressor, 1 to DECODE_OUT_SIZE + 517 for the decoder.  Only
 *           read: the function must not change it.
 *   param   the opaque parameter.
 *
 * Returns the number of bytes taken.  compress_stream ignores the result: a
 * failed or short write goes unnoticed by the compressor, so a caller that
 * must know records the failure in param.  decode_stream checks it: a
 * result other than *size stops decoding with DECODE_WRITE_FAILED.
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
 * Dictionary sizes: how far back a match may reach, 1024, 2048 or 4096
 * bytes (there are no named constants; pass the number).  Larger finds more
 * matches.  The stream's byte 1 holds 4, 5 or 6 for them.
 */

/* Results of compress_stream.  Values are fixed. */
#define COMPRESS_OK 0u            /* the whole stream has been written */
#define COMPRESS_BAD_DICT_SIZE 1u /* dictionary size not 1024, 2048, 4096 */
#define COMPRESS_BAD_MODE 2u      /* mode not MODE_BINARY or MODE_ASCII */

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
 * on what the window held; identical inputs on work areas with identical
 * contents (e.g. freshly zero-filled) give identical streams.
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
    uint32_t mode;                /* the caller's mode */
    uint32_t dict_size;           /* the caller's dictionary size */
    uint8_t dist_bits[64];        /* bit length of each distance code */
    uint8_t dist_codes[64];       /* distance codes, bit-reversed */
    uint8_t sym_bits[774];        /* code length per symbol, flag included */
    uint16_t sym_codes[774];      /* code per symbol; bit 0 is sent first */
    void *param;                  /* the caller's opaque parameter */
    ReadFn read_fn;               /* the caller's read function */
    WriteFn write_fn;             /* the caller's write function */
    int16_t prefix_table[518];    /* match finder: failure function */
    uint16_t pair_start[PAIR_HASH_COUNT]; /* match finder: group cursors */
    uint8_t out_buf[2050];        /* one output block and 2 bytes overflow */
    uint8_t window[8708];         /* dictionary, carried tail, input block */
    uint16_t pair_index[8708];    /* match finder: positions by pair hash */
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
 * Thread safety: calls on different work areas may run at the same time;
 * the caller's functions run on the calling thread.
 *
 * Stack: one call uses at most 96 KiB of the caller's stack, besides what
 * the caller's functions use; measured 70528 bytes (68.9 KiB) on x86-64
 * with gcc 12, over all six settings (bench/quillpack_bench paints the
 * stack of a thread that runs the call).  Most of it is the match index,
 * for which the work area has no room.
 */
QUILLPACK_API uint32_t compress_stream(ReadFn read_fn, WriteFn write_fn,
                                       CompressWork *work, void *param,
                                       const uint32_t *mode,
                                       const uint32_t *dict_size);

/* ------------------------------------------------------------------------ */
/* Decoder                                                                  */
/* ------------------------------------------------------------------------ */

/* Results of decode_stream.  Values are fixed. */
#define DECODE_OK 0u            /* complete stream, nothing after it */
#define DECODE_BAD_HEADER 1u    /* first bytes are not a mode and 4, 5, 6 */
#define DECODE_BAD_DISTANCE 2u  /* a match reaches before the output start */
#define DECODE_TRUNCATED 3u     /* input ended before the end code */
#define DECODE_TRAILING_DATA 4u /* complete stream, but bytes follow it */
#define DECODE_WRITE_FAILED 5u  /* write_fn took fewer bytes than given */

/* Size of the decoder's input buffer, of the output it gathers before a
 * write, and of the history it keeps for matches. */
#define DECODE_IN_SIZE 16384u
#define DECODE_OUT_SIZE 16384u
#define DECODE_HISTORY 4096u /* farthest distance the format can carry */

/*
 * The decoder's work area, allocated and owned by the caller like
 * CompressWork (DECODE_WORK_SIZE bytes, aligned as the struct); one call
 * uses it at a time, and it need not be cleared.  After decode_stream
 * returns, the fields under "results" describe the stream; everything else
 * is scratch that the caller must not rely on or change during a call.
 */
typedef struct DecodeWork {
    /* results, valid after decode_stream returns */
    uint64_t in_used;   /* stream bytes consumed, header included */
    uint64_t out_total; /* bytes decoded and written */
    uint32_t mode;      /* header byte 0 when the header was valid, else 0 */
    uint32_t dict_bits; /* header byte 1 when the header was valid, else 0 */
    /* scratch */
    ReadFn read_fn;
    WriteFn write_fn;
    void *param;
    uint32_t in_pos;
    uint32_t in_len;
    uint32_t out_pos;
    uint32_t out_start;
    uint32_t input_ended;
    uint8_t in_buf[DECODE_IN_SIZE + 8];
    uint8_t out_buf[DECODE_HISTORY + DECODE_OUT_SIZE + 1024];
} DecodeWork;

/* Bytes of a decoder work area: 37952 where pointers are 32 bits wide,
 * 37968 where they are 64 bits wide. */
#define DECODE_WORK_SIZE sizeof(DecodeWork)

/*
 * decode_stream: decodes one stream that read_fn delivers and hands the
 * data to write_fn.
 *
 *   read_fn  as for the compressor; it is asked for up to DECODE_IN_SIZE
 *            bytes at a time.  After the end code the decoder reads once
 *            more (or looks at what it already holds) to tell a clean end
 *            from trailing bytes; it never asks again after a 0.
 *   write_fn gets the decoded bytes in order, in writes of at most
 *            DECODE_OUT_SIZE + 517 bytes (never of 0 bytes).  Its result
 *            must equal *size; anything else stops decoding with
 *            DECODE_WRITE_FAILED.
 *   work     the work area, DECODE_WORK_SIZE bytes; need not be cleared.
 *   param    passed unchanged as the third argument of both functions.
 *
 * Every token the format can express is accepted: lengths 2 to 518 and any
 * distance that does not reach before the first output byte.  Padding bits
 * after the end code are ignored.
 *
 * Returns DECODE_OK, or one of the other DECODE_ results.  With
 * DECODE_TRAILING_DATA the data written is complete and in_used counts the
 * stream alone; the bytes after it have already been taken from read_fn, so
 * a caller that wants them (e.g. a following stream) must go back to offset
 * in_used of its input.  With an error result the data written so far is a
 * prefix of what the stream stands for, and the caller should discard it.
 * out_total counts the bytes of the writes that succeeded.  Never reads or
 * writes outside the work area, whatever the input.
 *
 * Thread safety: as for compress_stream.
 */
QUILLPACK_API uint32_t decode_stream(ReadFn read_fn, WriteFn write_fn,
                                     DecodeWork *work, void *param);

/* A short English description of a DECODE_ result, e.g. for messages:
 * a constant string without a final period or newline, that stays valid for
 * the life of the program.  Never NULL; unknown values give "Unknown error".
 * Thread-safe. */
QUILLPACK_API const char *decode_result_text(uint32_t result);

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

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QUILLPACK_COMPRESS_H */
