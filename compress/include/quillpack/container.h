/*
 * Quillpack checked container: a file format around the bare stream of
 * quillpack/compress.h that adds a header, a CRC-32 per chunk and a trailer
 * with the total size and the CRC-32 of the data.  docs/container-format.md
 * describes it byte by byte and gives the rules every reader here checks;
 * this header gives the functions.  One container is a "frame"; frames may
 * follow one another, and their data then follows one another.
 *
 * Part of the core library (Quillpack::compress, pkg-config quillpack):
 * nothing here allocates, starts threads or keeps state outside the
 * caller's memory; calls on different work areas may run at the same time
 * on different threads.  The results are the QUILLPACK_ ones of
 * quillpack/compress.h, and quillpack_result_text words them.
 *
 * Work areas.  The writer (QuillpackContainerWriter) and the reader
 * (QuillpackContainerReader) are typed handles over caller memory whose
 * size depends on the chunk size (the chunk buffers are inside it):
 * QUILLPACK_CONTAINER_WRITER_SIZE(c) and QUILLPACK_CONTAINER_READER_SIZE(c)
 * bytes, fixed formulas for the major version.  The caller allocates an
 * area of that size aligned to QUILLPACK_WORK_ALIGN (malloc does; it need
 * not be cleared) and turns it into a handle with
 * quillpack_container_writer_init or quillpack_container_reader_init; the
 * handle is the area's address, so freeing the area ends the handle.  A
 * reader's area must suit the chunk size of the frames it reads: read the
 * header first (quillpack_container_read_header) and take
 * quillpack_container_reader_size of its chunk size, or use
 * quillpack_container_reader_move when a push reader meets a larger one.
 * With the default 1 MiB chunk the reader needs 2,166,784 bytes and the
 * writer 2,146,304.
 *
 * Errors stay: once a call on a handle has returned a fault, further calls
 * on it return the same fault until it is begun anew (the push reader's
 * QUILLPACK_WORK_TOO_SMALL aside, which quillpack_container_reader_move
 * resolves).
 */
#ifndef QUILLPACK_CONTAINER_H
#define QUILLPACK_CONTAINER_H

#include <stddef.h>
#include <stdint.h>

#include "quillpack/compress.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QUILLPACK_CONTAINER_MAGIC "\x89QPK" /* the 4 bytes a frame begins with */
#define QUILLPACK_CONTAINER_VERSION 1u
#define QUILLPACK_CONTAINER_HEADER_SIZE 12u
#define QUILLPACK_CONTAINER_CHUNK_HEADER_SIZE 5u /* type and stored size */
#define QUILLPACK_CONTAINER_CHUNK_OVERHEAD 9u    /* header and CRC of a chunk */
#define QUILLPACK_CONTAINER_TRAILER_SIZE 13u     /* end mark, size and CRC */

/* Chunk sizes: a power of two from 64 KiB to 64 MiB. */
#define QUILLPACK_CONTAINER_CHUNK_MIN 65536u
#define QUILLPACK_CONTAINER_CHUNK_MAX 67108864u
#define QUILLPACK_CONTAINER_CHUNK_DEFAULT 1048576u

/* The type byte that begins a chunk, or the end mark that begins the
 * trailer. */
#define QUILLPACK_CONTAINER_END_MARK 0u
#define QUILLPACK_CONTAINER_CHUNK_COMPRESSED 1u
#define QUILLPACK_CONTAINER_CHUNK_STORED 2u

/* Work area sizes in bytes for a chunk size c (valid c only); the
 * functions below give the same values and 0 for an invalid c. */
#define QUILLPACK_CONTAINER_WRITER_SIZE(c) (2u * (size_t)(c) + 49152u)
#define QUILLPACK_CONTAINER_READER_SIZE(c) (2u * (size_t)(c) + 69632u)
QUILLPACK_API size_t quillpack_container_writer_size(uint32_t chunk_size);
QUILLPACK_API size_t quillpack_container_reader_size(uint32_t chunk_size);

/* The handles: incomplete types, only ever used through pointers. */
typedef struct QuillpackContainerWriter QuillpackContainerWriter;
typedef struct QuillpackContainerReader QuillpackContainerReader;

/*
 * quillpack_container_writer_init, quillpack_container_reader_init: turn
 * area (area_size bytes) into a handle, or give NULL when area is not
 * aligned to QUILLPACK_WORK_ALIGN or area_size is below the size for
 * QUILLPACK_CONTAINER_CHUNK_MIN.  The handle is set up for nothing yet: a
 * writer takes its settings at quillpack_container_compress_begin (or a
 * pull or buffer call), a reader starts at
 * quillpack_container_decompress_begin (or a pull or buffer call).
 */
QUILLPACK_API QuillpackContainerWriter *quillpack_container_writer_init(void *area,
                                                                        size_t area_size);
QUILLPACK_API QuillpackContainerReader *quillpack_container_reader_init(void *area,
                                                                        size_t area_size);

/*
 * quillpack_container_compress_bound: the largest frame that any writer
 * here makes from input_size bytes in chunks of chunk_size, whatever the
 * data, mode and dictionary:
 *   12 + 13 + input_size + 9 * ceil(input_size / chunk_size)
 * (a chunk never takes more than its data and 9 bytes, since data that do
 * not compress are stored).  0 for an invalid chunk size, or when the value
 * does not fit in a size_t.
 */
QUILLPACK_API size_t quillpack_container_compress_bound(size_t input_size, uint32_t chunk_size);

/* ------------------------------------------------------------------------ */
/* Pull: the caller's read and write functions                              */
/* ------------------------------------------------------------------------ */

/*
 * quillpack_container_compress: reads the whole input through read_fn and
 * writes one frame of it through write_fn.
 *
 *   writer           a writer whose area suits chunk_size
 *   param            passed to both functions
 *   mode, dict_size  as for compress_stream (by value here)
 *   chunk_size       a power of two, QUILLPACK_CONTAINER_CHUNK_MIN to _MAX;
 *                    QUILLPACK_CONTAINER_CHUNK_DEFAULT suits most uses
 *
 * read_fn is asked for the rest of the current chunk (up to chunk_size
 * bytes) until it returns 0, after which it is not called again.  write_fn
 * gets the header, each chunk record whole (up to chunk_size + 9 bytes) and
 * the trailer, in order, never 0 bytes; its result must equal *size.
 *
 * Returns QUILLPACK_OK once the whole frame has been written;
 * QUILLPACK_BAD_DICT_SIZE, _BAD_MODE, _BAD_CHUNK_SIZE (checked in this
 * order) or _WORK_TOO_SMALL before any call of read_fn or write_fn;
 * QUILLPACK_WRITE_FAILED as soon as write_fn takes less than it was given
 * (nothing more is read or written).  A read error cannot be told from the
 * end of the input (see ReadFn); record it in param.
 */
QUILLPACK_API QuillpackResult quillpack_container_compress(ReadFn read_fn, WriteFn write_fn,
                                                           QuillpackContainerWriter *writer,
                                                           void *param, uint32_t mode,
                                                           uint32_t dict_size,
                                                           uint32_t chunk_size);

/*
 * quillpack_container_decompress: reads one frame through read_fn, checks
 * it and writes its data through write_fn.
 *
 * read_fn is asked for exactly the bytes the frame's structure says come
 * next (the header, a type byte, a stored size, a chunk's bytes and its
 * CRC, the trailer) and never for a byte past the frame's end, so when this
 * returns the caller's input stands just after the frame (or where the
 * error was found): a following frame, a bare stream or other bytes can be
 * read from there.  write_fn gets each chunk's data in one write (1 to
 * chunk size bytes) once the chunk's CRC and size have been checked: data
 * that failed a check is never written.  Its result must equal *size.
 *
 * Returns QUILLPACK_OK when the frame was complete and every check passed,
 * the data then all written.  Otherwise the first failure: the header's
 * results (see quillpack_container_read_header), and WORK_TOO_SMALL (after
 * the header has been read: the reader's area does not suit the frame's
 * chunk size), TRUNCATED, BAD_CHUNK_TYPE, BAD_STORED_SIZE, CRC_MISMATCH,
 * BAD_CHUNK_STREAM, CHUNK_SIZE_MISMATCH, TOTAL_SIZE_MISMATCH,
 * TOTAL_CRC_MISMATCH or WRITE_FAILED.  The reader's chunk_number
 * (quillpack_container_reader_counts) then tells in which chunk the failure lies.  The chunks written before a
 * failure passed their own checks, but the frame as a whole did not:
 * discard the output.
 */
QUILLPACK_API QuillpackResult quillpack_container_decompress(ReadFn read_fn, WriteFn write_fn,
                                                             QuillpackContainerReader *reader,
                                                             void *param);

/* ------------------------------------------------------------------------ */
/* Buffers                                                                  */
/* ------------------------------------------------------------------------ */

/*
 * quillpack_container_compress_buffer: one frame of src in dst, the same
 * bytes quillpack_container_compress gives.  *dst_size is its length on
 * QUILLPACK_OK; a dst_capacity of
 * quillpack_container_compress_bound(src_size, chunk_size) always suffices.
 * Results as quillpack_container_compress, and QUILLPACK_DST_TOO_SMALL
 * instead of a cut frame (what dst then holds is unspecified).
 *
 * quillpack_container_decompress_buffer: decodes the frames of src, one
 * after another, into dst; the data of all of them follow one another in
 * dst.  src follows the rule of members (see quillpack_members_next) with
 * frames only.  With dst NULL and dst_capacity 0 it writes nothing and
 * counts: *dst_size is then the size the data would have (every check is
 * still made).  The reader's area must suit every frame's chunk size.
 *   QUILLPACK_OK       src is whole frames, perhaps followed by zero
 *                      padding; *src_used == src_size
 *   TRAILING_GARBAGE   whole frames, then other bytes that do not begin a
 *                      frame (a bare stream included); the frames' data
 *                      are in dst and *src_used counts the frames
 *   NOT_A_CONTAINER    src does not begin with the magic
 *   TRUNCATED          src ends inside a frame (also inside a frame's
 *                      magic), or is empty
 *   WORK_TOO_SMALL     a frame needs a larger area: call again from
 *                      src + *src_used and dst + *dst_size with one
 *   DST_TOO_SMALL, and the reader's other results for a damaged frame
 * *dst_size and *src_used count the frames decoded completely (all of them
 * on OK and TRAILING_GARBAGE); on an error what dst holds past *dst_size is
 * unspecified.
 */
QUILLPACK_API QuillpackResult quillpack_container_compress_buffer(
    unsigned char *dst, size_t dst_capacity, size_t *dst_size, const unsigned char *src,
    size_t src_size, uint32_t mode, uint32_t dict_size, uint32_t chunk_size,
    QuillpackContainerWriter *writer);
QUILLPACK_API QuillpackResult quillpack_container_decompress_buffer(
    unsigned char *dst, size_t dst_capacity, size_t *dst_size, const unsigned char *src,
    size_t src_size, size_t *src_used, QuillpackContainerReader *reader);

/* ------------------------------------------------------------------------ */
/* Push: the caller's buffers                                               */
/* ------------------------------------------------------------------------ */

/*
 * The shape of quillpack_compress_begin / _push / _end and
 * quillpack_decode_begin / _push / _end (quillpack/compress.h): input and
 * output move through advancing pointers, *in and *out moving past the
 * bytes taken and written and *in_left and *out_left counting the rest
 * (either pointer may be NULL when its count is 0).  All state is in the
 * handle; the bytes made are exactly those of the buffer functions,
 * however the input and output are divided (1-byte pieces included).  A
 * chunk's output becomes available once the chunk is complete, so output
 * comes in bursts of up to a chunk; a call hands out what waits before it
 * takes more input, so while the room is too small it may take none.
 *
 * Push calls return:
 *   QUILLPACK_NEED_INPUT   every byte of the piece was taken (*in_left is
 *                          0) and all output so far delivered: call again
 *                          with more input, or the end call
 *   QUILLPACK_OUTPUT_FULL  the room is used up and more output waits: call
 *                          again with room (and the input not yet taken)
 *   QUILLPACK_OK           the frame is complete and all its output out
 *   a fault (it stays)
 *
 * Writer.  quillpack_container_compress_begin sets up the writer for one
 * frame: results as for quillpack_container_compress, checked before
 * anything is made.  quillpack_container_compress_push takes input;
 * quillpack_container_compress_end says the input has ended and completes
 * the frame as far as the room allows: call it again with more room while
 * it returns QUILLPACK_OUTPUT_FULL; QUILLPACK_OK once the whole frame is
 * out (later calls return QUILLPACK_OK and do nothing).  A push with input
 * after the end call returns QUILLPACK_INPUT_AFTER_END and takes nothing;
 * without input it acts as the end call.
 *
 * Reader.  quillpack_container_decompress_begin starts a frame.
 * quillpack_container_decompress_push takes the frame's bytes and checks
 * them as quillpack_container_decompress does; a chunk's data are given out
 * only after its checks have passed.  It never takes a byte past the
 * frame's end: the call that completes the frame stops *in there and
 * returns QUILLPACK_OK when the piece ended with the frame, or
 * QUILLPACK_TRAILING_DATA when bytes follow it (they stay untaken).  Once
 * complete, further calls take nothing and return the same
 * (QUILLPACK_TRAILING_DATA when given bytes); begin again for the next
 * frame (quillpack_members_next tells whether they begin one).
 * quillpack_container_decompress_end says the input has ended, hands out
 * what still waits (QUILLPACK_OUTPUT_FULL while some does) and returns
 * QUILLPACK_OK after a complete frame (whether or not bytes followed it),
 * otherwise QUILLPACK_TRUNCATED (a fault that stays, with the chunk named
 * as for quillpack_container_decompress; also for input that ended before
 * any frame), or the fault that stands.
 * When a frame's header asks for a larger area than the reader's, the push
 * returns QUILLPACK_WORK_TOO_SMALL with the header taken; allocate
 * quillpack_container_reader_needed(reader) bytes and call
 * quillpack_container_reader_move(to, to_size, reader), which carries the
 * reader over and gives the new handle (the old area may then be freed),
 * and go on with it.  Otherwise quillpack_container_reader_needed returns 0
 * and quillpack_container_reader_move NULL.
 */
QUILLPACK_API QuillpackResult quillpack_container_compress_begin(
    QuillpackContainerWriter *writer, uint32_t mode, uint32_t dict_size, uint32_t chunk_size);
QUILLPACK_API QuillpackResult quillpack_container_compress_push(
    QuillpackContainerWriter *writer, const unsigned char **in, size_t *in_left,
    unsigned char **out, size_t *out_left);
QUILLPACK_API QuillpackResult quillpack_container_compress_end(
    QuillpackContainerWriter *writer, unsigned char **out, size_t *out_left);
QUILLPACK_API QuillpackResult quillpack_container_decompress_begin(QuillpackContainerReader *reader);
QUILLPACK_API QuillpackResult quillpack_container_decompress_push(
    QuillpackContainerReader *reader, const unsigned char **in, size_t *in_left,
    unsigned char **out, size_t *out_left);
QUILLPACK_API QuillpackResult quillpack_container_decompress_end(
    QuillpackContainerReader *reader, unsigned char **out, size_t *out_left);
QUILLPACK_API size_t quillpack_container_reader_needed(const QuillpackContainerReader *reader);
QUILLPACK_API QuillpackContainerReader *quillpack_container_reader_move(
    void *to, size_t to_size, QuillpackContainerReader *reader);

/*
 * What the last call on a handle did, valid after any call that takes it
 * (except on QUILLPACK_BAD_STATE); the fields mean what those of
 * QuillpackParallelReport mean for the parallel library's calls:
 *   in_used       bytes of the current frame taken (reader: container
 *                 bytes; writer: input bytes)
 *   out_total     bytes of the current frame handed out (reader: data;
 *                 writer: container bytes)
 *   chunk_number  for a reader after a fault: the number of the chunk
 *                 where it lies, 1 for the frame's first chunk, or 0 when
 *                 it lies in the header or the trailer; otherwise the
 *                 number of chunks read or written so far
 * For a chunk that holds less than the chunk size but is followed by
 * another, CHUNK_SIZE_MISMATCH names the short chunk.  The counts start
 * again at each frame.
 */
typedef struct QuillpackContainerCounts {
    uint64_t in_used;
    uint64_t out_total;
    uint32_t chunk_number;
} QuillpackContainerCounts;
QUILLPACK_API QuillpackContainerCounts quillpack_container_writer_counts(const QuillpackContainerWriter *w);
QUILLPACK_API QuillpackContainerCounts quillpack_container_reader_counts(const QuillpackContainerReader *r);

/* ------------------------------------------------------------------------ */
/* Telling formats apart                                                    */
/* ------------------------------------------------------------------------ */

/*
 * quillpack_identify: what the first bytes of some input are.
 *   QUILLPACK_FORMAT_CONTAINER  the 4 bytes of QUILLPACK_CONTAINER_MAGIC
 *   QUILLPACK_FORMAT_BARE       a bare stream's header: byte 0 is 0 or 1
 *                               and byte 1 is 4, 5 or 6
 *   QUILLPACK_FORMAT_NEED_MORE  too few bytes to tell: src_size is 0, or
 *                               the bytes are the start of either
 *   QUILLPACK_FORMAT_UNKNOWN    neither
 * The magic's first byte is never 0 or 1, so the two cannot be confused.
 * At the end of the input, NEED_MORE means the bytes are not a complete
 * frame or stream.  Only reads src[0 .. min(src_size, 4) - 1].
 */
#define QUILLPACK_FORMAT_UNKNOWN 0u
#define QUILLPACK_FORMAT_CONTAINER 1u
#define QUILLPACK_FORMAT_BARE 2u
#define QUILLPACK_FORMAT_NEED_MORE 3u
QUILLPACK_API uint32_t quillpack_identify(const unsigned char *src, size_t src_size);

/*
 * Members.  A compressed input is one or more members (frames and bare
 * streams) one after another; their data follow one another.  After the
 * last member, zero bytes are padding (as tape blocks and some transports
 * add) and are accepted silently.  Any other bytes there make the input
 * damaged, even when they are only a different byte in a later member's
 * magic; and an input that ends 1 to 3 bytes into a member's first bytes
 * is cut short.  The rule is written here once and every reader of
 * members in these libraries, the tool and the Python package follows it.
 *
 * quillpack_members_begin: sets up *m for an input whose members may be
 * of the formats given: QUILLPACK_MEMBERS_CONTAINER, _BARE or both
 * (_ANY).
 *
 * quillpack_members_next: called at each member boundary (the start of the
 * input, and after each member) with the bytes there, src[0 .. src_size)
 * (4 are always enough; fewer only at the end of the input, which
 * input_ended says).  Takes nothing but the padding, whose length it puts
 * in *skip (drop those bytes); *skip is 0 otherwise.  Returns:
 *   QUILLPACK_OK with *format QUILLPACK_FORMAT_CONTAINER or _BARE: a member
 *                of that format begins at src; read it with that format's
 *                reader, then call again after it
 *   QUILLPACK_OK with *format QUILLPACK_FORMAT_END: the input is complete
 *   QUILLPACK_NEED_INPUT   give more bytes (those not skipped, and what
 *                          follows), or say that the input has ended
 *   QUILLPACK_TRUNCATED    the input ended before the first member or
 *                          inside the first bytes of one
 *   QUILLPACK_BAD_HEADER   the first member is no format accepted
 *                          (QUILLPACK_NOT_A_CONTAINER when only containers
 *                          are)
 *   QUILLPACK_TRAILING_GARBAGE  after a member, bytes that are neither a
 *                          member nor padding; the members before are
 *                          complete
 * Thread-safe for different records.
 */
#define QUILLPACK_FORMAT_END 4u
#define QUILLPACK_MEMBERS_CONTAINER 1u
#define QUILLPACK_MEMBERS_BARE 2u
#define QUILLPACK_MEMBERS_ANY 3u
typedef struct QuillpackMembers {
    uint32_t formats; /* QUILLPACK_MEMBERS_ flags */
    uint32_t count;   /* members begun so far */
    uint32_t padding; /* the bytes after the last member are being passed over */
} QuillpackMembers;
QUILLPACK_API void quillpack_members_begin(QuillpackMembers *m, uint32_t formats);
QUILLPACK_API QuillpackResult quillpack_members_next(QuillpackMembers *m, const unsigned char *src,
                                                     size_t src_size, int input_ended,
                                                     uint32_t *format, size_t *skip);

/* ------------------------------------------------------------------------ */
/* A frame's pieces                                                         */
/* ------------------------------------------------------------------------ */

/* The header's settings, as quillpack_container_read_header gives them. */
typedef struct QuillpackContainerHeader {
    uint32_t version;    /* QUILLPACK_CONTAINER_VERSION */
    uint32_t mode;       /* MODE_BINARY or MODE_ASCII */
    uint32_t dict_size;  /* 1024, 2048 or 4096 */
    uint32_t chunk_size; /* a power of two, QUILLPACK_CONTAINER_CHUNK_MIN to _MAX */
} QuillpackContainerHeader;

/*
 * Reading the frame's structure without its data (for listings and for a
 * caller that finds chunks itself, e.g. to decode them on several threads).
 *
 * quillpack_container_read_header: checks the 12 header bytes at src, in
 * this order: the magic, on as many of its 4 bytes as src_size holds
 * (NOT_A_CONTAINER), src_size (TRUNCATED when below 12), the version
 * (BAD_VERSION), the header CRC (HEADER_CRC_MISMATCH) and the settings
 * (BAD_SETTINGS).  On QUILLPACK_OK fills *header; otherwise leaves it
 * unchanged.
 *
 * quillpack_container_read_chunk_header: reads what follows the header or
 * a chunk: a type byte and, for a chunk, its stored size.  Needs 1 byte for
 * the end mark and 5 for a chunk (TRUNCATED when src_size is less).  Sets
 * *type to QUILLPACK_CONTAINER_END_MARK, _CHUNK_COMPRESSED or _CHUNK_STORED
 * and *stored_size to the stored size (0 for the end mark); results
 * BAD_CHUNK_TYPE, or BAD_STORED_SIZE when the size is 0 or larger than
 * chunk_size (the frame's).  A chunk takes 5 + *stored_size + 4 bytes; the
 * end mark is the first of the trailer's 13 bytes.  The CRC is not checked
 * here (that needs the data).
 *
 * quillpack_container_read_trailer: reads the 13 trailer bytes at src (end
 * mark first) into *total_size and *total_crc (the CRC-32 of all the
 * frame's data, finished, as quillpack_crc32 gives it).  TRUNCATED when
 * src_size is below 13, BAD_CHUNK_TYPE when src[0] is not the end mark.
 */
QUILLPACK_API QuillpackResult quillpack_container_read_header(const unsigned char *src,
                                                              size_t src_size,
                                                              QuillpackContainerHeader *header);
QUILLPACK_API QuillpackResult quillpack_container_read_chunk_header(const unsigned char *src,
                                                                    size_t src_size,
                                                                    uint32_t chunk_size,
                                                                    uint32_t *type,
                                                                    uint32_t *stored_size);
QUILLPACK_API QuillpackResult quillpack_container_read_trailer(const unsigned char *src,
                                                               size_t src_size,
                                                               uint64_t *total_size,
                                                               uint32_t *total_crc);

/*
 * Writing a frame in pieces (for a caller that compresses chunks on several
 * threads): the header, then each chunk in order, then the trailer.  The
 * bytes are exactly those the other writers here give.
 *
 * quillpack_container_write_header: writes the 12 header bytes to dst.
 * Results BAD_DICT_SIZE, BAD_MODE, BAD_CHUNK_SIZE (dst then unchanged).
 *
 * quillpack_container_write_chunk: writes the chunk record of src (1 to
 * QUILLPACK_CONTAINER_CHUNK_MAX bytes; a frame's chunks all hold its chunk
 * size of data, the last 1 to that) to dst, and sets *dst_size to its
 * length, at most src_size + 9: the bytes compressed as one bare stream on
 * *work zero-filled first (so the result depends on nothing else), or
 * stored when that is not smaller than src_size.  dst_capacity must be at
 * least src_size + 9 (DST_TOO_SMALL otherwise, dst unchanged).  Results
 * also BAD_DICT_SIZE, BAD_MODE, and BAD_CHUNK_SIZE for a src_size of 0 or
 * above the largest chunk size.  The chunk's share of the trailer's CRC is
 * quillpack_crc32(0, src, src_size); join those with
 * quillpack_crc32_combine.
 *
 * quillpack_container_write_trailer: writes the 13 trailer bytes to dst.
 */
QUILLPACK_API QuillpackResult quillpack_container_write_header(unsigned char *dst, uint32_t mode,
                                                               uint32_t dict_size,
                                                               uint32_t chunk_size);
QUILLPACK_API QuillpackResult quillpack_container_write_chunk(unsigned char *dst,
                                                              size_t dst_capacity,
                                                              size_t *dst_size,
                                                              const unsigned char *src,
                                                              size_t src_size, uint32_t mode,
                                                              uint32_t dict_size,
                                                              CompressWork *work);
QUILLPACK_API void quillpack_container_write_trailer(unsigned char *dst, uint64_t total_size,
                                                     uint32_t total_crc);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QUILLPACK_CONTAINER_H */
