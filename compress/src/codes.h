// The stream's fixed prefix codes, shared by the compressor and the decoder.
//
// Each code is fixed by its bit lengths alone (the canonical rule below,
// docs/stream-format.md, section 4.1), so only the lengths are written out;
// the codes are derived at compile time.
// Codes travel most significant bit first, but the bit writer always sends
// bit 0 first, so the tables hold each code bit-reversed ("stored form").
#ifndef QUILLPACK_CODES_H
#define QUILLPACK_CODES_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillpack {

// Code length of each byte value in the ASCII literal code.
inline constexpr std::array<uint8_t, 256> ASCII_CODE_BITS = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12,  // 0x00
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12, 12, 12, 12,  // 0x10
    4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,   // 0x20
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11,  // 0x30
    12, 6,  7,  6,  6,  5,  7,  8,  8,  6,  11, 9,  6,  7,  6,  6,   // 0x40
    7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,   // 0x50
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,   // 0x60
    6,  10, 5,  5,  5,  5,  8,  7,  8,  8,  10, 11, 11, 12, 12, 12,  // 0x70
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0x80
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0x90
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0xA0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 0xB0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 0xC0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 0xD0
    13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,  // 0xE0
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0xF0
};

// Match lengths 2..519 fall into 16 groups; a group's extra bits carry the
// length minus the group's first length.  Group 15 with extra value 255
// (length 519) is the end code.
inline constexpr std::array<uint8_t, 16> LENGTH_CODE_BITS = {
    3, 2, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
inline constexpr std::array<uint8_t, 16> LENGTH_EXTRA_BITS = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// The high part of a distance (0..63) is sent as one of 64 codes.
inline constexpr std::array<uint8_t, 64> DISTANCE_CODE_BITS = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6,  //
    6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,  //
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,  //
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

inline constexpr uint32_t MIN_MATCH_LEN = 2;
inline constexpr uint32_t END_LENGTH = 519;    // the end code's length
inline constexpr uint32_t END_SYMBOL = 773;    // 254 + END_LENGTH
inline constexpr uint32_t SYMBOL_COUNT = 774;  // 256 literals, lengths 2..519

constexpr uint32_t reverse_bits(uint32_t code, uint32_t nbits) {
    uint32_t out = 0;
    for (uint32_t i = 0; i < nbits; ++i) out |= ((code >> i) & 1u) << (nbits - 1 - i);
    return out;
}

// The canonical rule: order symbols by (length, number); the first gets all
// ones in its length; each next one gets the previous code shifted left by
// the growth in length, minus one.  Returns the stored (reversed) codes.
template <typename Code, size_t N>
constexpr std::array<Code, N> canonical_codes(const std::array<uint8_t, N> &bits) {
    std::array<Code, N> stored{};
    uint32_t code = 0, prev_len = 0;
    bool first = true;
    for (uint32_t len = 1; len <= 16; ++len) {
        for (size_t s = 0; s < N; ++s) {
            if (bits[s] != len) continue;
            if (first) {
                code = (1u << len) - 1;
                first = false;
            } else {
                code = (code << (len - prev_len)) - 1;
            }
            prev_len = len;
            stored[s] = static_cast<Code>(reverse_bits(code, len));
        }
    }
    return stored;
}

inline constexpr std::array<uint16_t, 256> ASCII_CODES = canonical_codes<uint16_t>(ASCII_CODE_BITS);
inline constexpr std::array<uint8_t, 16> LENGTH_CODES = canonical_codes<uint8_t>(LENGTH_CODE_BITS);
inline constexpr std::array<uint8_t, 64> DISTANCE_CODES = canonical_codes<uint8_t>(DISTANCE_CODE_BITS);

// First length of each group.
constexpr std::array<uint16_t, 16> length_group_base() {
    std::array<uint16_t, 16> base{};
    uint32_t len = MIN_MATCH_LEN;
    for (size_t g = 0; g < 16; ++g) {
        base[g] = static_cast<uint16_t>(len);
        len += 1u << LENGTH_EXTRA_BITS[g];
    }
    return base;
}
inline constexpr std::array<uint16_t, 16> LENGTH_BASE = length_group_base();

// Each code set is complete: the last code in canonical order is all zeros.
static_assert(LENGTH_CODES[15] == 0 && DISTANCE_CODES[63] == 0 && ASCII_CODES[0xFF] == 0);
static_assert(LENGTH_BASE[15] + (1u << LENGTH_EXTRA_BITS[15]) - 1 == END_LENGTH);

}  // namespace quillpack

#endif
