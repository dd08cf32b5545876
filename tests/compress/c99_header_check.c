/* Compiled as strict C99: the public header must stay plain C. */
#include "quillpack/compress.h"

uint32_t c99_header_check(void);
uint32_t c99_header_check(void) {
    uint32_t length = 0, crc = 0xFFFFFFFFu;
    return (uint32_t)COMPRESS_WORK_SIZE + (uint32_t)QUILLPACK_DECODE_WORK_SIZE +
           crc32_accumulate(0, &length, &crc);
}
