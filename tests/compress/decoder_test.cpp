// The decoder: every token the format can carry, and each malformed stream
// with its own result.
#include <gtest/gtest.h>

#include "harness.h"

using namespace qtest;
using namespace quillpack;

namespace {

// Builds streams token by token, including ones the compressor never sends.
struct StreamBuilder {
    std::vector<bool> bits;
    uint32_t mode, dict_bits;
    StreamBuilder(uint32_t m, uint32_t db) : mode(m), dict_bits(db) {
        plain(8, m);
        plain(8, db);
    }
    void plain(uint32_t n, uint32_t v) {
        for (uint32_t i = 0; i < n; ++i) bits.push_back((v >> i) & 1);
    }
    StreamBuilder &literal(uint8_t b) {
        plain(1, 0);
        if (mode == MODE_BINARY) plain(8, b);
        else plain(ASCII_CODE_BITS[b], ASCII_CODES[b]);
        return *this;
    }
    StreamBuilder &length(uint32_t len) {
        uint32_t g = 15;
        while (LENGTH_BASE[g] > len) --g;
        plain(1, 1);
        plain(LENGTH_CODE_BITS[g], LENGTH_CODES[g]);
        plain(LENGTH_EXTRA_BITS[g], len - LENGTH_BASE[g]);
        return *this;
    }
    StreamBuilder &match(uint32_t len, uint32_t distance) {
        length(len);
        const uint32_t d = distance - 1, low = len == 2 ? 2 : dict_bits;
        plain(DISTANCE_CODE_BITS[d >> low], DISTANCE_CODES[d >> low]);
        plain(low, d & ((1u << low) - 1));
        return *this;
    }
    StreamBuilder &end() { return length(END_LENGTH); }
    Bytes bytes(uint8_t padding = 0) const {
        Bytes out((bits.size() + 7) / 8);
        for (size_t i = 0; i < bits.size(); ++i) out[i / 8] |= static_cast<uint8_t>(bits[i] << (i % 8));
        if (bits.size() % 8) out.back() |= static_cast<uint8_t>(padding << (bits.size() % 8));
        return out;
    }
};

TEST(Decoder, AcceptsTokensTheCompressorNeverSends) {
    for (uint32_t mode : MODES) {
        StreamBuilder s(mode, 6);
        Bytes expected;
        for (int i = 0; i < 4096; ++i) {
            s.literal(static_cast<uint8_t>(i * 37));
            expected.push_back(static_cast<uint8_t>(i * 37));
        }
        // The farthest distance, lengths 517 and 518, a length-2 match far back.
        auto copy = [&](uint32_t len, uint32_t dist) {
            s.match(len, dist);
            for (uint32_t i = 0; i < len; ++i) expected.push_back(expected[expected.size() - dist]);
        };
        copy(518, 4096);
        copy(517, 1);
        copy(2, 256);
        copy(300, 3);
        s.end();
        for (uint8_t pad : {0x00, 0x7F}) {
            const Decoded d = decode(s.bytes(pad), one_byte_reads());
            EXPECT_EQ(d.result, QUILLPACK_DECODE_OK);
            EXPECT_EQ(d.data, expected);
        }
    }
}

TEST(Decoder, SplitReadsAndInputUsed) {
    const Bytes input = random_bytes(70000, 3, 8);
    const Compressed c = compress(input, MODE_ASCII, 2048);
    for (const Split &split : {whole_reads(), one_byte_reads(), random_reads(5)}) {
        const Decoded d = decode(c.stream, split);
        EXPECT_EQ(d.result, QUILLPACK_DECODE_OK);
        EXPECT_EQ(d.data, input);
        EXPECT_EQ(d.in_used, c.stream.size());
    }
}

TEST(Decoder, TrailingBytesAreReportedAfterCompleteData) {
    const Bytes input = bytes_of("trailing data test, trailing data test");
    Bytes stream = compress(input, MODE_BINARY, 1024).stream;
    const size_t used = stream.size();
    for (size_t extra : {1, 7, 20000}) {
        Bytes s = stream;
        s.resize(used + extra, 0);
        for (const Split &split : {whole_reads(), one_byte_reads()}) {
            const Decoded d = decode(s, split);
            EXPECT_EQ(d.result, QUILLPACK_DECODE_TRAILING_DATA) << extra;
            EXPECT_EQ(d.data, input);
            EXPECT_EQ(d.in_used, used);
        }
    }
}

// A fault well inside a long stream: the data before it, the result and
// in_used (the byte holding the faulty token's last bit) must not depend on
// how the reads divide the input.
TEST(Decoder, FaultInsideALongStreamIsIndependentOfReads) {
    for (const uint32_t mode : {MODE_BINARY, MODE_ASCII}) {
        StreamBuilder b(mode, 6);
        Bytes before;
        for (uint32_t i = 0; i < 60; ++i) {
            before.push_back(static_cast<uint8_t>('a' + i % 26));
            b.literal(before.back());
        }
        b.match(4, 60).match(3, 65);  // the second reaches one byte too far
        const size_t fault_bits = b.bits.size();
        for (uint32_t i = 0; i < 60; ++i) b.literal(0xE0);
        const Bytes stream = b.end().bytes();
        before.insert(before.end(), before.begin(), before.begin() + 4);
        for (const Split &split : {whole_reads(), one_byte_reads(), random_reads(3)}) {
            const Decoded d = decode(stream, split);
            EXPECT_EQ(d.result, QUILLPACK_DECODE_BAD_DISTANCE) << mode;
            EXPECT_EQ(d.data, before) << mode;
            EXPECT_EQ(d.in_used, (fault_bits + 7) / 8) << mode;
        }
    }
}

struct BadCase {
    const char *name;
    Bytes stream;
    uint32_t result;
};

std::vector<BadCase> bad_cases() {
    const Bytes good = compress(bytes_of("abcabcabcabcabcabc hello hello"), MODE_BINARY, 1024).stream;
    Bytes truncated = good;
    truncated.pop_back();
    return {
        {"empty", {}, QUILLPACK_DECODE_TRUNCATED},
        {"mode_only", {0x00}, QUILLPACK_DECODE_TRUNCATED},
        {"foreign_first_byte", {0x1F}, QUILLPACK_DECODE_BAD_HEADER},
        {"bad_mode", from_hex("02 04 01 FF"), QUILLPACK_DECODE_BAD_HEADER},
        {"bad_dict_bits_low", from_hex("00 03 01 FF"), QUILLPACK_DECODE_BAD_HEADER},
        {"bad_dict_bits_high", from_hex("01 07 01 FF"), QUILLPACK_DECODE_BAD_HEADER},
        {"text_file", bytes_of("Hello, world\n"), QUILLPACK_DECODE_BAD_HEADER},
        {"header_only", from_hex("00 04"), QUILLPACK_DECODE_TRUNCATED},
        {"end_code_cut", from_hex("00 04 01"), QUILLPACK_DECODE_TRUNCATED},
        {"last_byte_missing", truncated, QUILLPACK_DECODE_TRUNCATED},
        {"match_before_start", StreamBuilder(MODE_BINARY, 4).match(3, 1).end().bytes(), QUILLPACK_DECODE_BAD_DISTANCE},
        {"distance_one_too_far",
         StreamBuilder(MODE_BINARY, 4).literal('a').literal('b').match(3, 3).end().bytes(), QUILLPACK_DECODE_BAD_DISTANCE},
        {"literal_cut", StreamBuilder(MODE_ASCII, 5).literal(0xFF).bytes(), QUILLPACK_DECODE_TRUNCATED},
    };
}

class Malformed : public ::testing::TestWithParam<BadCase> {};

TEST_P(Malformed, GivesItsOwnResult) {
    const BadCase &c = GetParam();
    for (const Split &split : {whole_reads(), one_byte_reads()}) {
        EXPECT_EQ(decode(c.stream, split).result, c.result) << quillpack_decode_result_text(c.result);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, Malformed, ::testing::ValuesIn(bad_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Decoder, StopsWhenTheWriteFails) {
    const Bytes input = random_bytes(100000, 4, 4);
    const Bytes stream = compress(input, MODE_BINARY, 4096).stream;
    struct Ctx {
        const Bytes *in;
        size_t pos = 0;
        int writes = 0;
    } ctx{&stream};
    auto rd = [](unsigned char *b, uint32_t *size, void *p) -> uint32_t {
        auto *c = static_cast<Ctx *>(p);
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(*size, c->in->size() - c->pos));
        std::memcpy(b, c->in->data() + c->pos, n);
        c->pos += n;
        return n;
    };
    auto wr = [](unsigned char *, uint32_t *size, void *p) -> uint32_t {
        return ++static_cast<Ctx *>(p)->writes == 2 ? *size - 1 : *size;
    };
    auto work = std::make_unique<QuillpackDecodeWork>();
    EXPECT_EQ(quillpack_decode_stream(rd, wr, work.get(), &ctx), QUILLPACK_DECODE_WRITE_FAILED);
    EXPECT_EQ(ctx.writes, 2);
}

TEST(Decoder, ResultTexts) {
    EXPECT_STREQ(quillpack_decode_result_text(QUILLPACK_DECODE_BAD_HEADER), "File format not recognized");
    EXPECT_STREQ(quillpack_decode_result_text(QUILLPACK_DECODE_TRUNCATED), "Unexpected end of input");
    EXPECT_STREQ(quillpack_decode_result_text(QUILLPACK_DECODE_BAD_DISTANCE), "Compressed data is corrupt");
    EXPECT_STREQ(quillpack_decode_result_text(999), "Unknown error");
}

}  // namespace
