/* Compiled as strict C99: the public header must stay plain C. */
#include "quillpack/compress.h"
#include "quillpack/container.h"

/* The separate prototype keeps compilers that warn about functions without one quiet. */
uint32_t c99_header_check(void);
uint32_t c99_header_check(void) {
    uint32_t length = 0, crc = 0xFFFFFFFFu;
    /* Static storage keeps this large state off the stack. */
    static QuillpackCompressPush push;
    unsigned char buf[16], *out = buf;
    const unsigned char *in = 0;
    size_t in_left = 0, out_left = sizeof buf;
    uint32_t sum = (uint32_t)COMPRESS_WORK_SIZE + (uint32_t)QUILLPACK_DECODE_WORK_SIZE +
                   (uint32_t)QUILLPACK_COMPRESS_PUSH_SIZE + (uint32_t)QUILLPACK_VERSION_NUMBER +
                   crc32_accumulate(0, &length, &crc);
    sum += (uint32_t)quillpack_compress_bound(10, MODE_ASCII, 4096) + quillpack_version_number();
    /* The size macro has to be a constant expression, since a static array cannot have a variable
       length. uint64_t elements give the area 8-byte alignment, hence the division by 8. */
    static uint64_t area[QUILLPACK_CONTAINER_WRITER_SIZE(QUILLPACK_CONTAINER_CHUNK_MIN) / 8];
    QuillpackContainerWriter *writer = quillpack_container_writer_init(area, sizeof area);
    QuillpackContainerCounts counts;
    sum += quillpack_crc32(0, buf, 0) + (uint32_t)quillpack_result_text(QUILLPACK_OK)[0];
    /* init can return null, so writer is tested before use, and counts is read only after a
       successful begin. */
    if (writer != 0 && quillpack_container_compress_begin(writer, MODE_BINARY, 1024,
                                                          QUILLPACK_CONTAINER_CHUNK_MIN) == QUILLPACK_OK) {
        counts = quillpack_container_writer_counts(writer);
        sum += (uint32_t)counts.in_used;
    }
    if (quillpack_compress_begin(&push, MODE_BINARY, 1024) == COMPRESS_OK) {
        sum += quillpack_compress_push(&push, &in, &in_left, &out, &out_left);
        sum += quillpack_compress_end(&push, &out, &out_left);
    }
    /* Returning the sum uses the results gathered above, so they do not count as unused. */
    return sum;
}
