// CRC-32 (reflected IEEE 802.3 polynomial 0xEDB88320), no conditioning.
//
// CRC32_TABLE is the standard byte table; the seven further tables let the
// loop take eight bytes per step ("slicing by eight").  All are derived from
// the polynomial at compile time.
#include <array>
#include <cstring>

#include "container.h"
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

// ---------------------------------------------------------------- combine
//
// Appending B to A multiplies A's CRC by x^(8 * len_b) modulo the
// polynomial and adds B's CRC; the conditioning of both cancels out in
// this form, so finished values combine directly.  Polynomials are held
// reflected: bit 31 is x^0.

namespace {

constexpr uint32_t X0 = 0x80000000u;  // the polynomial 1

// a * b modulo the CRC polynomial.
constexpr uint32_t multiply_mod(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t m = X0; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        b = (b & 1) ? (b >> 1) ^ quillpack::CRC32_POLYNOMIAL : b >> 1;
    }
    return product;
}

// x^(2^k) modulo the polynomial for k = 0..66 (len_b has 64 bits, times 8).
constexpr std::array<uint32_t, 67> make_x_powers() {
    std::array<uint32_t, 67> t{};
    t[0] = X0 >> 1;  // x^1
    for (size_t k = 1; k < t.size(); ++k) t[k] = multiply_mod(t[k - 1], t[k - 1]);
    return t;
}
constexpr auto X_POWERS = make_x_powers();

}  // namespace

namespace quillpack::container {

uint32_t crc32_of(const unsigned char *data, size_t length) {
    return ~crc32_update(0xFFFFFFFFu, data, length);
}

}  // namespace quillpack::container

extern "C" uint32_t quillpack_crc32_combine(uint32_t crc_a, uint32_t crc_b, uint64_t len_b) {
    // x^(8 * len_b) = the product of x^(2^(k+3)) over the set bits k of len_b.
    uint32_t factor = X0;
    for (size_t k = 3; len_b != 0; len_b >>= 1, ++k)
        if (len_b & 1) factor = multiply_mod(X_POWERS[k], factor);
    return multiply_mod(factor, crc_a) ^ crc_b;
}

extern "C" uint32_t quillpack_crc32(uint32_t crc, const unsigned char *data, size_t len) {
    if (len == 0) return crc;
    return ~quillpack::crc32_update(~crc, data, len);
}
