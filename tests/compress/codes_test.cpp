// The prefix codes, derived from their bit lengths by the code rule
// (docs/stream-format.md, section 4.1), against the tables of sections 4.2
// to 4.4: written out most significant bit first (stored bit-reversed,
// since bytes fill from their least significant bit, section 3).
#include <gtest/gtest.h>

#include "harness.h"

using namespace quillpack;

namespace {

// A stored code written out most significant bit first, as it is sent.
std::string as_sent(uint32_t stored, uint32_t bits) {
    // Reversing the stored bits puts the first bit sent on top: stored 0x06 with 3 bits is 110,
    // which is sent as 011.
    const uint32_t code = reverse_bits(stored, bits);
    std::string s;
    // The test comes before the decrement, so the unsigned index ends at zero without wrapping
    // inside the loop; zero bits give an empty string.
    for (uint32_t i = bits; i-- > 0;) s += ((code >> i) & 1) ? '1' : '0';
    return s;
}

TEST(Codes, LengthGroups) {
    const char *sent[16] = {"101",   "11",    "100",    "011",    "0101",   "0100",    "0011",    "00101",
                            "00100", "00011", "00010",  "000011", "000010", "000001", "0000001", "0000000"};
    const uint8_t stored[16] = {0x05, 0x03, 0x01, 0x06, 0x0A, 0x02, 0x0C, 0x14,
                                0x04, 0x18, 0x08, 0x30, 0x10, 0x20, 0x40, 0x00};
    // The first nine groups start one length apart. From 10 on the gaps double (2, 4, 8 up to
    // 128), because each later group carries one more extra bit.
    const uint16_t first_length[16] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
    for (int g = 0; g < 16; ++g) {
        EXPECT_EQ(as_sent(LENGTH_CODES[g], LENGTH_CODE_BITS[g]), sent[g]) << g;
        EXPECT_EQ(LENGTH_CODES[g], stored[g]) << g;
        EXPECT_EQ(LENGTH_BASE[g], first_length[g]) << g;
    }
}

TEST(Codes, DistanceCodes) {
    // Entry i stands at row i / 8, column i % 8, so entry 22 is "0100001", the first 7-bit code.
    // Within a length the codes count down.
    const char *rows[8][8] = {
        {"11", "1011", "1010", "10011", "10010", "10001", "10000", "011111"},
        {"011110", "011101", "011100", "011011", "011010", "011001", "011000", "010111"},
        {"010110", "010101", "010100", "010011", "010010", "010001", "0100001", "0100000"},
        {"0011111", "0011110", "0011101", "0011100", "0011011", "0011010", "0011001", "0011000"},
        {"0010111", "0010110", "0010101", "0010100", "0010011", "0010010", "0010001", "0010000"},
        {"0001111", "0001110", "0001101", "0001100", "0001011", "0001010", "0001001", "0001000"},
        {"00001111", "00001110", "00001101", "00001100", "00001011", "00001010", "00001001", "00001000"},
        {"00000111", "00000110", "00000101", "00000100", "00000011", "00000010", "00000001", "00000000"},
    };
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(as_sent(DISTANCE_CODES[i], DISTANCE_CODE_BITS[i]), rows[i / 8][i % 8]) << i;
}

TEST(Codes, AsciiLiteralCode) {
    struct {
        uint8_t byte;
        const char *sent;
        uint16_t stored;
    } rows[] = {{0x20, "1111", 0x000F},          {0x45, "11101", 0x0017},          {0x61, "11100", 0x0007},
                {0x65, "11011", 0x001B},         {0x41, "100011", 0x0031},         {0x0A, "0100011", 0x0062},
                {0x0D, "0100010", 0x0022},       {0x00, "00001001001", 0x0490},    {0x1A, "0000001001001", 0x1240},
                {0xFF, "0000000000000", 0x0000}};
    for (const auto &r : rows) {
        EXPECT_EQ(as_sent(ASCII_CODES[r.byte], ASCII_CODE_BITS[r.byte]), r.sent) << int(r.byte);
        EXPECT_EQ(ASCII_CODES[r.byte], r.stored) << int(r.byte);
    }
    // Indexed by code length, so a length above 13 would write past the array.
    int count[14] = {};
    for (uint8_t bits : ASCII_CODE_BITS) ++count[bits];
    // The counts add up to 256, one code per byte value. The 74 codes of 13 bits are the symbols
    // the worst text inputs in buffer_test.cpp are made of.
    const int expected[14] = {0, 0, 0, 0, 1, 11, 20, 21, 16, 7, 5, 10, 91, 74};
    for (int len = 0; len < 14; ++len) EXPECT_EQ(count[len], expected[len]) << len;
}

// Every code set is a complete prefix code: no code is a prefix of another
// and the Kraft sum is exactly one.
template <typename Lengths, typename Codes>
void expect_complete_prefix_code(const Lengths &lengths, const Codes &codes) {
    double kraft = 0;
    for (size_t a = 0; a < lengths.size(); ++a) {
        // A code of n bits adds 1/2^n. Such fractions are exact in a double, so the sum can be
        // compared with one.
        kraft += 1.0 / (1u << lengths[a]);
        for (size_t b = 0; b < lengths.size(); ++b) {
            // A longer code cannot be a prefix of a shorter one. Equal lengths stay in, so two
            // identical codes fail as well.
            if (a == b || lengths[a] > lengths[b]) continue;
            // Codes are stored with their first bit lowest, so a prefix is found in the low bits:
            // a 2-bit code is compared with the other code masked by 3.
            const uint32_t mask = (1u << lengths[a]) - 1;
            EXPECT_NE(codes[a], codes[b] & mask) << a << " prefixes " << b;
        }
    }
    // Below one, some bit patterns would belong to no code; above one, the codes could not be
    // prefix-free.
    EXPECT_DOUBLE_EQ(kraft, 1.0);
}

TEST(Codes, AllAreCompletePrefixCodes) {
    expect_complete_prefix_code(ASCII_CODE_BITS, ASCII_CODES);
    expect_complete_prefix_code(LENGTH_CODE_BITS, LENGTH_CODES);
    expect_complete_prefix_code(DISTANCE_CODE_BITS, DISTANCE_CODES);
}

}  // namespace
