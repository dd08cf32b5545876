// Streams of the encoding loop: exact bytes where they are known
// (docs/stream-format.md, section 9), tokens where the decision rules of
// section 8.4 are the point.
#include <gtest/gtest.h>

#include <map>

#include "harness.h"

using namespace qtest;

namespace {

struct StreamCase {
    const char *name;
    std::string input;
    uint32_t mode;
    uint32_t dict;
    uint8_t fill;  // every byte of the work area before the call
    const char *stream;
};

const StreamCase kStreams[] = {
    {"empty_binary_1k", "", MODE_BINARY, 1024, 0, "00 04 01 FF"},
    {"empty_ascii_4k", "", MODE_ASCII, 4096, 0, "01 06 01 FF"},
    {"one_byte_binary", "A", MODE_BINARY, 1024, 0, "00 04 82 02 FE 01"},
    {"one_byte_ascii", "A", MODE_ASCII, 1024, 0, "01 04 E2 80 7F"},
    {"two_bytes_binary", "AB", MODE_BINARY, 1024, 0, "00 04 82 08 05 FC 03"},
    {"two_bytes_ascii", "AB", MODE_ASCII, 1024, 0, "01 04 62 D4 80 7F"},
    {"ten_equal_binary", "AAAAAAAAAA", MODE_BINARY, 1024, 0, "00 04 82 04 E5 23 E0 1F"},
    {"ten_equal_ascii_1k", "AAAAAAAAAA", MODE_ASCII, 1024, 0, "01 04 62 71 3E 02 FE 01"},
    {"ten_equal_ascii_4k", "AAAAAAAAAA", MODE_ASCII, 4096, 0, "01 06 62 71 3E 08 F8 07"},
    {"look_ahead_wins", "abcXbcdefYabcdefZ", MODE_BINARY, 1024, 0,
     "00 04 C2 88 19 83 B5 8B 4C 19 33 59 C2 7A A3 15 F0 0F"},
    {"repeat_at_end", "abcXabcYabc", MODE_BINARY, 1024, 0, "00 04 C2 88 19 83 F5 47 D6 9F 80 7F"},
    // Past the input the window holds X, so the farther copy measures 4 and
    // wins before the cut to 3 (section 8.6).
    {"repeat_at_end_over_X", "abcXabcYabc", MODE_BINARY, 1024, 0x58,
     "00 04 C2 88 19 83 F5 47 D6 BF 80 7F"},
    // The look-ahead runs on through the zero bytes past the input (section
    // 8.4, rule 6, with the uncut length of section 8.6).
    {"look_ahead_past_input", std::string("bcd\0\0\0abcQabcd", 14), MODE_BINARY, 1024, 0,
     "00 04 C4 8C 21 03 00 00 80 B0 6D 45 09 FB 1A F0 0F"},
    {"look_ahead_past_input_AA", std::string("bcd\0\0\0abcQabcd", 14), MODE_BINARY, 1024, 0xAA,
     "00 04 C4 8C 21 03 00 00 80 B0 6D 45 FD 41 16 F0 0F"},
};

class KnownStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(KnownStream, ExactBytesWholeAndOneByteReads) {
    const StreamCase &c = GetParam();
    const Bytes input = bytes_of(c.input);
    for (const Split &split : {whole_reads(), one_byte_reads()}) {
        const Compressed out = compress_over(input, c.mode, c.dict, c.fill, split);
        EXPECT_EQ(out.result, COMPRESS_OK);
        EXPECT_EQ(to_hex(out.stream), c.stream);
        const Decoded back = decode(out.stream);
        EXPECT_EQ(back.result, QUILLPACK_OK);
        EXPECT_EQ(back.data, input);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, KnownStream, ::testing::ValuesIn(kStreams),
                         [](const auto &info) { return std::string(info.param.name); });

// The token that starts at each input offset.
std::map<size_t, Token> by_offset(const std::vector<Token> &tokens) {
    std::map<size_t, Token> at;
    size_t offset = 0;
    for (const Token &t : tokens) {
        at[offset] = t;
        offset += t.length ? t.length : 1;
    }
    return at;
}

// Bytes from 0x80 up, so they share no pair with the ASCII test strings.
std::string noise(size_t n, uint32_t seed) {
    std::string s;
    for (uint8_t b : random_bytes(n, seed, 128)) s += static_cast<char>(0x80 | b);
    return s;
}

struct TokenCase {
    std::string name;
    std::string input;
    uint32_t dict;
    std::vector<std::pair<size_t, Token>> expected;  // offset -> token starting there
};

std::vector<TokenCase> token_cases() {
    std::vector<TokenCase> cases;
    for (uint32_t dict : {1024u, 2048u, 4096u}) {
        const std::string d = std::to_string(dict);
        // A length-2 match must lie within 256 bytes (rule 2).
        cases.push_back({"pair_at_256_" + d, "!?" + noise(254, 1) + "!?Z", dict, {{256, match(2, 256)}}});
        cases.push_back({"pair_at_257_" + d, "!?" + noise(255, 1) + "!?Z", dict,
                         {{257, lit('!')}, {258, lit('?')}}});
    }
    // A look-ahead one byte longer loses to a match within 129 bytes (rule 6).
    cases.push_back({"near_match_kept", "abcY" + noise(6, 2) + "Kbcde" + noise(114, 3) + "abcdeZ", 1024,
                     {{129, match(3, 129)}}});
    cases.push_back({"far_match_replaced", "abcY" + noise(6, 2) + "Kbcde" + noise(115, 3) + "abcdeZ", 1024,
                     {{130, lit('a')}, {131, match(4, 120)}}});
    // Eight bytes are sent without a look-ahead (rule 4); seven are not.
    cases.push_back({"greedy_eight", "abcdefghXbcdefghijklmnopYabcdefghijklmnopZ", 1024,
                     {{25, match(8, 25)}, {33, match(8, 17)}, {41, lit('Z')}}});
    cases.push_back({"seven_looks_ahead", "abcdefgXbcdefghijklmnopYabcdefghijklmnopZ", 1024,
                     {{24, lit('a')}, {25, match(15, 17)}, {40, lit('Z')}}});
    cases.push_back({"second_match_after_literal", "abcXbcdefYabcdefZ", 1024,
                     {{4, match(2, 3)}, {10, lit('a')}, {11, match(5, 7)}}});
    return cases;
}

class Decisions : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Decisions, TokensAtOffsets) {
    const TokenCase &c = GetParam();
    for (uint32_t mode : MODES) {
        const Compressed out = compress(bytes_of(c.input), mode, c.dict);
        const auto at = by_offset(tokens_of(out.stream));
        for (const auto &[offset, token] : c.expected) {
            ASSERT_TRUE(at.count(offset)) << "no token starts at " << offset;
            EXPECT_EQ(at.at(offset), token) << "at offset " << offset << ": " << describe({at.at(offset)});
        }
        EXPECT_EQ(decode(out.stream).data, bytes_of(c.input));
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, Decisions, ::testing::ValuesIn(token_cases()),
                         [](const auto &info) { return info.param.name; });

// With the 4096-byte dictionary the second block indexes from 3580 below its
// scan start, so input bytes that the first block's last match reached past
// its scan end are never found again (docs/stream-format.md, section 8.3).
// This is how every stream longer than one block is defined.
TEST(Blocks, SecondBlockOfLargeDictionaryMissesCarriedBytes) {
    const std::string s = "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7";
    std::string input = noise(10, 4);
    for (char &ch : input) ch &= 0x7F;  // noise below 0x80, runs of 0x80, S above
    input += s;
    std::string other = noise(3000 - input.size(), 5);
    for (char &ch : other) ch &= 0x7F;
    input += other + std::string(1040, '\x80') + s;
    std::string tail = noise(1000, 6);
    for (char &ch : tail) ch &= 0x7F;
    input += tail;
    ASSERT_EQ(input.size(), 5048u);

    const Compressed out = compress(bytes_of(input), MODE_BINARY, 4096);
    const auto at = by_offset(tokens_of(out.stream));
    EXPECT_EQ(at.at(3000), lit(0x80));
    EXPECT_EQ(at.at(3001), lit(0x80));
    EXPECT_EQ(at.at(3002), match(516, 2));
    EXPECT_EQ(at.at(3518), match(516, 518));  // the farthest copy reaching 516
    EXPECT_EQ(at.at(4034), match(6, 2));
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(at.at(4040 + i), lit(static_cast<uint8_t>(s[i]))) << i;
    EXPECT_EQ(decode(out.stream).data, bytes_of(input));
}

}  // namespace
