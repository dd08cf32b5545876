// Buffer compression: one whole stream from memory to memory, over
// the compressor's loop with read and write functions of its own, and the bound
// that makes a compression buffer large enough.  (Buffer decompression
// decodes in place: decode_stream.cpp.)
#include <cstring>

#include "quillpack/compress.h"
#include "quillpack/internal.h"

namespace {

// Literal codes are the longest tokens per input byte: 9 bits in
// MODE_BINARY and up to 14 (flag and a 13-bit code) in MODE_ASCII, while a
// match of L >= 2 bytes takes at most 14 bits for L = 2 and at most 30 for
// the longest, never more than 7 bits a byte.  A stream of n bytes is thus
// at most 2 header bytes + ceil((bits_per_literal * n + 16) / 8).
bool valid_settings(uint32_t mode, uint32_t dict_size) {
    mode &= ~QUILLPACK_FAST;
    return (dict_size == 1024 || dict_size == 2048 || dict_size == 4096) &&
           (mode == MODE_BINARY || mode == MODE_ASCII);
}

struct CompressMemory {
    const unsigned char *src;
    size_t src_size;
    size_t src_pos;
    unsigned char *dst;
    size_t dst_capacity;
    size_t dst_pos;
    bool overflow;
};

// A read from memory: up to asked of the bytes left at *pos.
uint32_t deliver(unsigned char *buffer, uint32_t asked, const unsigned char *src, size_t src_size,
                 size_t *pos) {
    const size_t left = src_size - *pos;
    const size_t n = left < asked ? left : asked;
    if (n != 0) std::memcpy(buffer, src + *pos, n);
    *pos += n;
    return static_cast<uint32_t>(n);
}

uint32_t read_memory(unsigned char *buffer, uint32_t *size, void *param) {
    auto *m = static_cast<CompressMemory *>(param);
    // Once the output has overflowed, ending the input makes the compressor
    // finish after the block at hand instead of coding the rest for nothing.
    if (m->overflow) return 0;
    return deliver(buffer, *size, m->src, m->src_size, &m->src_pos);
}

uint32_t write_memory(unsigned char *buffer, uint32_t *size, void *param) {
    auto *m = static_cast<CompressMemory *>(param);
    if (m->overflow || *size > m->dst_capacity - m->dst_pos) {
        m->overflow = true;
        return 0;
    }
    if (*size != 0) std::memcpy(m->dst + m->dst_pos, buffer, *size);
    m->dst_pos += *size;
    return *size;
}

}  // namespace

extern "C" size_t quillpack_compress_bound(size_t input_size, uint32_t mode, uint32_t dict_size) {
    if (!valid_settings(mode, dict_size)) return 0;
    // ceil(n / 8) extra bytes for 9-bit literals, ceil(3n / 4) for 14-bit
    // ones, computed without an intermediate that could overflow.
    const size_t extra = (mode & ~QUILLPACK_FAST) == MODE_BINARY ? input_size / 8 + (input_size % 8 != 0)
                                             : 3 * (input_size / 4) + input_size % 4;
    const size_t fixed = 4;  // header and end code, with the final byte's padding
    if (input_size > SIZE_MAX - fixed - extra) return 0;
    return input_size + extra + fixed;
}

extern "C" uint32_t quillpack_compress_buffer(unsigned char *dst, size_t dst_capacity,
                                              size_t *dst_size, const unsigned char *src,
                                              size_t src_size, uint32_t mode, uint32_t dict_size,
                                              CompressWork *work) {
    CompressMemory m{src, src_size, 0, dst, dst_capacity, 0, false};
    *dst_size = 0;
    const uint32_t result = quillpack_internal_compress_stream(read_memory, write_memory, work, &m, &mode, &dict_size);
    if (result != COMPRESS_OK) return result;
    if (m.overflow) return QUILLPACK_DST_TOO_SMALL;
    *dst_size = m.dst_pos;
    return COMPRESS_OK;
}
