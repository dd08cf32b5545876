// CRC-32 (reflected IEEE 802.3 polynomial 0xEDB88320), no conditioning.
//
// Two methods, chosen per call by what the CPU has:
// - slicing: CRC32_TABLE is the standard byte table; fifteen further
//   tables let the loop take sixteen bytes per step.  All are derived from
//   the polynomial at compile time.
// - folding (x86 with PCLMULQDQ): four 128-bit lanes of the data are
//   multiplied forward by x^512 and added to the next 64 bytes, then folded
//   into one lane, reduced to 64 bits and to the 32-bit remainder by
//   Barrett reduction.  The polynomials travel bit-reflected, as the CRC
//   does; the constants are x^n mod P in that form, shifted left by one
//   (a carry-less product of two reflected values lands one bit low).
#include <array>
#include <cstring>

#include "container.h"
#include "cpu_features.h"
#include "crc32_tables.h"
#include "quillpack/compress.h"

#ifdef QP_X86_DISPATCH
#include <immintrin.h>
#endif

namespace quillpack {
namespace {

inline uint32_t load_le32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t crc32_slicing(uint32_t value, const unsigned char *data, size_t length) {
    const auto &t = CRC32_SLICES;
    static_assert(CRC32_SLICE_COUNT == 16);
    while (length >= 16) {
        const uint32_t a = load_le32(data) ^ value, b = load_le32(data + 4), c = load_le32(data + 8),
                       d = load_le32(data + 12);
        value = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
                t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
                t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
                t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
        data += 16;
        length -= 16;
    }
    while (length--) value = t[0][(value ^ *data++) & 0xFF] ^ (value >> 8);
    return value;
}

#ifdef QP_X86_DISPATCH
// x^n mod P, reflected, shifted left by one: a 33-bit fold constant.
constexpr uint64_t fold_constant(uint32_t n) {
    uint32_t v = 0x80000000u;  // x^0
    for (uint32_t i = 0; i < n; ++i) v = (v & 1) ? (v >> 1) ^ CRC32_POLYNOMIAL : v >> 1;
    return uint64_t{v} << 1;
}
// floor(x^64 / P), 33 bits, reflected: Barrett reduction's multiplier.
constexpr uint64_t barrett_mu() {
    // The normal-order dividend below x^64 after its top term is divided
    // out; P = x^32 + (normal-order low bits).
    constexpr uint64_t p_low = 0x04C11DB7u;
    uint64_t rest = p_low << 32, quotient = uint64_t{1} << 32;
    for (int bit = 63; bit >= 32; --bit)
        if (rest >> bit & 1) {
            quotient |= uint64_t{1} << (bit - 32);
            rest ^= (p_low | uint64_t{1} << 32) << (bit - 32);
        }
    uint64_t reflected = 0;
    for (int bit = 0; bit < 33; ++bit) reflected |= (quotient >> bit & 1) << (32 - bit);
    return reflected;
}
// 128-bit lanes: folding by four lanes (512 bits) and by one (128 bits),
// 64 bits, and P itself (33 bits, reflected).
constexpr uint64_t FOLD_512_LOW = fold_constant(4 * 128 + 32), FOLD_512_HIGH = fold_constant(4 * 128 - 32);
constexpr uint64_t FOLD_128_LOW = fold_constant(128 + 32), FOLD_128_HIGH = fold_constant(128 - 32);
constexpr uint64_t FOLD_64 = fold_constant(64);
constexpr uint64_t BARRETT_MU = barrett_mu();
constexpr uint64_t POLYNOMIAL_33 = (uint64_t{CRC32_POLYNOMIAL} << 1) | 1;
static_assert(FOLD_512_LOW == 0x154442BD4 && FOLD_512_HIGH == 0x1C6E41596 && FOLD_128_LOW == 0x1751997D0 &&
                  FOLD_128_HIGH == 0x0CCAA009E && FOLD_64 == 0x163CD6124 && BARRETT_MU == 0x1F7011641 &&
                  POLYNOMIAL_33 == 0x1DB710641,
              "the published folding constants of this polynomial");

#define QP_CLMUL_TARGET __attribute__((target("sse4.1,pclmul")))

QP_CLMUL_TARGET inline __m128i fold(__m128i lane, __m128i constants, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}
QP_CLMUL_TARGET inline __m128i load128(const unsigned char *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// The folding, for the whole 16-byte blocks of at least 64 bytes; the
// rest by slicing.
QP_CLMUL_TARGET uint32_t crc32_clmul(uint32_t value, const unsigned char *data, size_t length) {
    if (length < 64) return crc32_slicing(value, data, length);
    const size_t tail = length % 16;
    length -= tail;
    const __m128i by512 = _mm_set_epi64x(static_cast<long long>(FOLD_512_HIGH), static_cast<long long>(FOLD_512_LOW));
    const __m128i by128 = _mm_set_epi64x(static_cast<long long>(FOLD_128_HIGH), static_cast<long long>(FOLD_128_LOW));
    __m128i x0 = _mm_xor_si128(load128(data), _mm_cvtsi32_si128(static_cast<int>(value)));
    __m128i x1 = load128(data + 16), x2 = load128(data + 32), x3 = load128(data + 48);
    data += 64;
    length -= 64;
    for (; length >= 64; data += 64, length -= 64) {
        x0 = fold(x0, by512, load128(data));
        x1 = fold(x1, by512, load128(data + 16));
        x2 = fold(x2, by512, load128(data + 32));
        x3 = fold(x3, by512, load128(data + 48));
    }
    x0 = fold(x0, by128, x1);
    x0 = fold(x0, by128, x2);
    x0 = fold(x0, by128, x3);
    for (; length >= 16; data += 16, length -= 16) x0 = fold(x0, by128, load128(data));

    // 128 bits to 64: the low half times x^96 added to the high half; then
    // the low 32 bits of that times x^64 added to the rest.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    __m128i t = _mm_clmulepi64_si128(x0, by128, 0x10);
    x0 = _mm_xor_si128(_mm_srli_si128(x0, 8), t);
    t = _mm_srli_si128(x0, 4);
    x0 = _mm_clmulepi64_si128(_mm_and_si128(x0, low32), _mm_set_epi64x(0, static_cast<long long>(FOLD_64)), 0x00);
    x0 = _mm_xor_si128(x0, t);
    // Barrett: q = floor(v / P) from the low 32 bits and mu, and v - q * P.
    const __m128i barrett =
        _mm_set_epi64x(static_cast<long long>(BARRETT_MU), static_cast<long long>(POLYNOMIAL_33));
    t = _mm_clmulepi64_si128(_mm_and_si128(x0, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    x0 = _mm_xor_si128(x0, t);
    value = static_cast<uint32_t>(_mm_extract_epi32(x0, 1));
    return tail ? crc32_slicing(value, data, tail) : value;
}
#endif

}  // namespace

uint32_t crc32_method_best() { return cpu_has_clmul() ? CRC32_CLMUL : CRC32_SLICING; }

bool crc32_method_runs(uint32_t method) { return method == CRC32_SLICING || method == crc32_method_best(); }

uint32_t crc32_update_with(uint32_t method, uint32_t value, const unsigned char *data, size_t length) {
#ifdef QP_X86_DISPATCH
    if (method == CRC32_CLMUL) return crc32_clmul(value, data, length);
#endif
    (void)method;
    return crc32_slicing(value, data, length);
}

uint32_t crc32_update(uint32_t value, const unsigned char *data, size_t length) {
    return crc32_update_with(crc32_method_best(), value, data, length);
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
