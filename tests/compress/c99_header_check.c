/* Compiled as strict C99: the public header must stay plain C. */
#include "quillpack/compress.h"

uint32_t c99_header_check(void);
uint32_t c99_header_check(void) {
    uint32_t length = 0, crc = 0xFFFFFFFFu;
    static QuillpackCompressPush push;
    size_t out_size = 0, used = 0;
    unsigned char out[16];
    uint32_t sum = (uint32_t)COMPRESS_WORK_SIZE + (uint32_t)QUILLPACK_DECODE_WORK_SIZE +
                   (uint32_t)QUILLPACK_COMPRESS_PUSH_SIZE + (uint32_t)QUILLPACK_VERSION_NUMBER +
                   crc32_accumulate(0, &length, &crc);
    sum += (uint32_t)quillpack_compress_bound(10, MODE_ASCII, 4096) + quillpack_version_number();
    if (quillpack_compress_push_begin(&push, MODE_BINARY, 1024) == COMPRESS_OK)
        sum += quillpack_compress_push(&push, out, sizeof out, &out_size, 0, 0, &used, 1);
    return sum;
}
