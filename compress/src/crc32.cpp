// CRC-32 (reflected IEEE 802.3 polynomial 0xEDB88320), no conditioning.
//
// CRC32_TABLE is the standard byte table; the seven further tables let the
// loop take eight bytes per step ("slicing by eight").  All are derived from
// the polynomial at compile time.
#include <array>
#include <cstring>

#include "crc32_tables.h"
#include "quillpack/compress.h"

namespace quillpack {

static inline uint32_t load_le32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t crc32_update(uint32_t value, const unsigned char *data, size_t length) {
    const auto &t = CRC32_SLICES;
    while (length >= 8) {
        const uint32_t lo = load_le32(data) ^ value;
        const uint32_t hi = load_le32(data + 4);
        value = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^
                t[4][lo >> 24] ^ t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^
                t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        data += 8;
        length -= 8;
    }
    while (length--) value = t[0][(value ^ *data++) & 0xFF] ^ (value >> 8);
    return value;
}

}  // namespace quillpack

extern "C" uint32_t crc32_accumulate(const unsigned char *data, const uint32_t *length,
                                     const uint32_t *crc) {
    return quillpack::crc32_update(*crc, data, *length);
}
