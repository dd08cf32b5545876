// CRC-32 tables, derived from the polynomial at compile time.
#ifndef QUILLPACK_CRC32_TABLES_H
#define QUILLPACK_CRC32_TABLES_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillpack {

inline constexpr uint32_t CRC32_POLYNOMIAL = 0xEDB88320u;

// Bytes the portable loop takes per step ("slicing by sixteen").
inline constexpr size_t CRC32_SLICE_COUNT = 16;

constexpr std::array<std::array<uint32_t, 256>, CRC32_SLICE_COUNT> make_crc32_slices() {
    std::array<std::array<uint32_t, 256>, CRC32_SLICE_COUNT> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ (CRC32_POLYNOMIAL & (0u - (r & 1)));
        t[0][i] = r;
    }
    for (size_t s = 1; s < CRC32_SLICE_COUNT; ++s)
        for (uint32_t i = 0; i < 256; ++i) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

// t[0] is the standard table: entry i is the register after shifting byte i
// through a zero register.  t[s] advances t[s-1] by one more zero byte.
inline constexpr auto CRC32_SLICES = make_crc32_slices();
inline constexpr const std::array<uint32_t, 256> &CRC32_TABLE = CRC32_SLICES[0];

// The ways of computing it, all giving the same values: slicing (any CPU)
// and carry-less multiplication folding (x86 with PCLMULQDQ and SSE4.1).
enum Crc32Method : uint32_t {
    CRC32_SLICING = 0,
    CRC32_CLMUL = 1,
};
// The fastest this CPU runs (a cached CPUID result; thread-safe), and
// whether it runs `method`.
uint32_t crc32_method_best();
bool crc32_method_runs(uint32_t method);

// Adds length bytes to the running value with `method` (one that
// crc32_method_runs accepts).
uint32_t crc32_update_with(uint32_t method, uint32_t value, const unsigned char *data, size_t length);
// The same with crc32_method_best(): the body of crc32_accumulate and of
// every CRC the libraries check or write.
uint32_t crc32_update(uint32_t value, const unsigned char *data, size_t length);

}  // namespace quillpack

#endif
