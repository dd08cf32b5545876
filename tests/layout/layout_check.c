/* Checks the work area's field offsets for the pointer width it is built
 * with (at compile time: a wrong offset does not build), and that a few
 * known streams come out byte for byte. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "quillpack/compress.h"

static int failures;

/* C99 has no static_assert: an array of negative size stops the build. */
#define LAYOUT(name, cond) typedef char layout_##name[(cond) ? 1 : -1]
/* The typedef's array size turns negative when the offset differs from the one listed for the
   pointer width; any width other than 4 bytes is held to the at64 column. */
#define OFFSET(field, at32, at64) \
    LAYOUT(field, offsetof(CompressWork, field) == (sizeof(void *) == 4 ? (at32) : (at64)))

OFFSET(match_distance, 0, 0);
OFFSET(dict_size, 24, 24);
OFFSET(dist_bits, 28, 28);
OFFSET(dist_codes, 92, 92);
OFFSET(sym_bits, 156, 156);
OFFSET(sym_codes, 930, 930);
OFFSET(param, 2480, 2480);
/* From param on, three fields in a row are spaced by the pointer width: 2480, 2484, 2488 with 4
   bytes and 2480, 2488, 2496 with 8. Each adds 4 bytes, so everything from prefix_table on lies 3
   * 4 = 12 further. */
OFFSET(read_fn, 2484, 2488);
OFFSET(write_fn, 2488, 2496);
OFFSET(prefix_table, 2492, 2504);
OFFSET(pair_start, 3528, 3540);
OFFSET(out_buf, 8136, 8148);
OFFSET(window, 10186, 10198);
OFFSET(pair_index, 18894, 18906);
/* The sizes differ by 16, not 12: 36312 + 12 = 36324 is padded to 36328, the next multiple of 8. */
LAYOUT(size, sizeof(CompressWork) == (sizeof(void *) == 4 ? 36312 : 36328));

struct Buffer {
    const unsigned char *in;
    size_t in_len, in_pos;
    unsigned char out[256];
    size_t out_len;
};

static uint32_t read_all(unsigned char *buffer, uint32_t *size, void *param) {
    struct Buffer *b = (struct Buffer *)param;
    size_t n = b->in_len - b->in_pos;
    if (n > *size) n = *size;
    memcpy(buffer, b->in + b->in_pos, n);
    b->in_pos += n;
    return (uint32_t)n;
}

static uint32_t write_all(unsigned char *buffer, uint32_t *size, void *param) {
    struct Buffer *b = (struct Buffer *)param;
    /* Output that would pass the 256 bytes is dropped but still counted, so an overlong stream
       fails the length comparison instead of overrunning the buffer. */
    if (b->out_len + *size <= sizeof b->out) memcpy(b->out + b->out_len, buffer, *size);
    b->out_len += *size;
    return *size;
}

static CompressWork work;

static void expect_stream(const char *input, size_t len, uint32_t mode, uint32_t dict, unsigned char fill,
                          const unsigned char *want, size_t want_len) {
    struct Buffer b;
    memset(&b, 0, sizeof b);
    b.in = (const unsigned char *)input;
    b.in_len = len;
    /* The fill decides what the compressor finds past the end of the input, so it is part of each
       expected stream. */
    memset(&work, fill, sizeof work);
    /* The length is compared first; memcmp then stays within both arrays. */
    if (compress_stream(read_all, write_all, &work, &b, &mode, &dict) != COMPRESS_OK ||
        b.out_len != want_len || memcmp(b.out, want, want_len) != 0) {
        printf("FAIL stream of \"%s\"\n", input);
        ++failures;
    }
}

int main(void) {
    static const unsigned char ten_a[] = {0x01, 0x06, 0x62, 0x71, 0x3E, 0x08, 0xF8, 0x07};
    static const unsigned char look_ahead[] = {0x00, 0x04, 0xC2, 0x88, 0x19, 0x83, 0xB5, 0x8B, 0x4C,
                                               0x19, 0x33, 0x59, 0xC2, 0x7A, 0xA3, 0x15, 0xF0, 0x0F};
    static const unsigned char over_x[] = {0x00, 0x04, 0xC2, 0x88, 0x19, 0x83,
                                           0xF5, 0x47, 0xD6, 0xBF, 0x80, 0x7F};

    expect_stream("AAAAAAAAAA", 10, MODE_ASCII, 4096, 0, ten_a, sizeof ten_a);
    expect_stream("abcXbcdefYabcdefZ", 17, MODE_BINARY, 1024, 0, look_ahead, sizeof look_ahead);
    /* 0x58 is 'X': past the final "abc" the work area continues like the first "abcX" of the
       input. */
    expect_stream("abcXabcYabc", 11, MODE_BINARY, 1024, 0x58, over_x, sizeof over_x);

    printf("%s: %d-bit pointers, work area %lu bytes\n", failures ? "FAILED" : "ok", (int)sizeof(void *) * 8,
           (unsigned long)sizeof(CompressWork));
    return failures != 0;
}
