// CRC-32 tables, derived from the polynomial at compile time.
#ifndef QUILLPACK_CRC32_TABLES_H
#define QUILLPACK_CRC32_TABLES_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillpack {

inline constexpr uint32_t CRC32_POLYNOMIAL = 0xEDB88320u;

constexpr std::array<std::array<uint32_t, 256>, 8> make_crc32_slices() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ (CRC32_POLYNOMIAL & (0u - (r & 1)));
        t[0][i] = r;
    }
    for (size_t s = 1; s < 8; ++s)
        for (uint32_t i = 0; i < 256; ++i) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

// t[0] is the standard table: entry i is the register after shifting byte i
// through a zero register.  t[s] advances t[s-1] by one more zero byte.
inline constexpr auto CRC32_SLICES = make_crc32_slices();
inline constexpr const std::array<uint32_t, 256> &CRC32_TABLE = CRC32_SLICES[0];

// Adds length bytes to the running value; the body of crc32_accumulate.
uint32_t crc32_update(uint32_t value, const unsigned char *data, size_t length);

}  // namespace quillpack

#endif
