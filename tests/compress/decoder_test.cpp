// The decoder: every token the format can carry, and each malformed stream
// with its own result (docs/stream-format.md, sections 5 and 7).
#include <gtest/gtest.h>

#include "harness.h"

using namespace qtest;
using namespace quillpack;

namespace {

// Builds streams token by token, including ones the compressor never sends.
struct StreamBuilder {
    // One element per bit in stream order, starting with the 16 header bits. Tests read the size
    // to learn how many bits the tokens so far take up.
    std::vector<bool> bits;
    uint32_t mode, dict_bits;
    StreamBuilder(uint32_t m, uint32_t db) : mode(m), dict_bits(db) {
        plain(8, m);
        plain(8, db);
    }
    // Pushes the lowest bit first, so plain(3, 6) gives 0, 1, 1. Bits of v above the first n are
    // dropped, and n = 0 adds nothing.
    void plain(uint32_t n, uint32_t v) {
        for (uint32_t i = 0; i < n; ++i) bits.push_back((v >> i) & 1);
    }
    // A 0 bit announces a literal. In binary mode the byte follows as it is, 9 bits in all;
    // otherwise the byte picks its own code and code width from the tables.
    StreamBuilder &literal(uint8_t b) {
        plain(1, 0);
        if (mode == MODE_BINARY) plain(8, b);
        else plain(ASCII_CODE_BITS[b], ASCII_CODES[b]);
        return *this;
    }
    StreamBuilder &length(uint32_t len) {
        // Takes the highest group whose base does not exceed len and puts the remainder in that
        // group's extra bits. len must not be below the smallest base, or g would wrap around
        // below zero and index outside the tables.
        uint32_t g = 15;
        while (LENGTH_BASE[g] > len) --g;
        plain(1, 1);
        plain(LENGTH_CODE_BITS[g], LENGTH_CODES[g]);
        plain(LENGTH_EXTRA_BITS[g], len - LENGTH_BASE[g]);
        return *this;
    }
    StreamBuilder &match(uint32_t len, uint32_t distance) {
        length(len);
        // The distance is stored less one and split into a coded upper part and plain low bits.
        // Length 2 keeps only 2 low bits, so match(2, 256) has d = 255, upper part 63 and low bits
        // 3. With dict_bits 6, match(518, 4096) has d = 4095, upper part 63 and low bits 63. The
        // length has to come first in the stream, because it decides how many low bits follow.
        const uint32_t d = distance - 1, low = len == 2 ? 2 : dict_bits;
        plain(DISTANCE_CODE_BITS[d >> low], DISTANCE_CODES[d >> low]);
        plain(low, d & ((1u << low) - 1));
        return *this;
    }
    // The end marker is coded like a match length, but no distance follows it.
    StreamBuilder &end() { return length(END_LENGTH); }
    // Packs the first bit into the lowest bit of the first byte. The padding fills only the unused
    // high bits of the last byte: after 13 bits, 0x7F is shifted by 5 and sets bits 5 to 7. When
    // the bits fill whole bytes, padding has no effect.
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
            EXPECT_EQ(d.result, QUILLPACK_OK);
            EXPECT_EQ(d.data, expected);
        }
    }
}

TEST(Decoder, SplitReadsAndInputUsed) {
    const Bytes input = random_bytes(70000, 3, 8);
    const Compressed c = compress(input, MODE_ASCII, 2048);
    for (const Split &split : {whole_reads(), one_byte_reads(), random_reads(5)}) {
        const Decoded d = decode(c.stream, split);
        EXPECT_EQ(d.result, QUILLPACK_OK);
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
            EXPECT_EQ(d.result, QUILLPACK_TRAILING_DATA) << extra;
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
            EXPECT_EQ(d.result, QUILLPACK_BAD_DISTANCE) << mode;
            EXPECT_EQ(d.data, before) << mode;
            EXPECT_EQ(d.in_used, (fault_bits + 7) / 8) << mode;
        }
    }
}

// One malformed stream and the result it must give. The name becomes part of the gtest name, so it
// may hold only letters, digits and underscores and must be unique in the list.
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
        {"empty", {}, QUILLPACK_TRUNCATED},
        {"mode_only", {0x00}, QUILLPACK_TRUNCATED},
        {"foreign_first_byte", {0x1F}, QUILLPACK_BAD_HEADER},
        {"bad_mode", from_hex("02 04 01 FF"), QUILLPACK_BAD_HEADER},
        {"bad_dict_bits_low", from_hex("00 03 01 FF"), QUILLPACK_BAD_HEADER},
        {"bad_dict_bits_high", from_hex("01 07 01 FF"), QUILLPACK_BAD_HEADER},
        {"text_file", bytes_of("Hello, world\n"), QUILLPACK_BAD_HEADER},
        {"header_only", from_hex("00 04"), QUILLPACK_TRUNCATED},
        {"end_code_cut", from_hex("00 04 01"), QUILLPACK_TRUNCATED},
        {"last_byte_missing", truncated, QUILLPACK_TRUNCATED},
        {"match_before_start", StreamBuilder(MODE_BINARY, 4).match(3, 1).end().bytes(), QUILLPACK_BAD_DISTANCE},
        {"distance_one_too_far",
         StreamBuilder(MODE_BINARY, 4).literal('a').literal('b').match(3, 3).end().bytes(), QUILLPACK_BAD_DISTANCE},
        {"literal_cut", StreamBuilder(MODE_ASCII, 5).literal(0xFF).bytes(), QUILLPACK_TRUNCATED},
    };
}

class Malformed : public ::testing::TestWithParam<BadCase> {};

TEST_P(Malformed, GivesItsOwnResult) {
    const BadCase &c = GetParam();
    for (const Split &split : {whole_reads(), one_byte_reads()}) {
        EXPECT_EQ(decode(c.stream, split).result, c.result) << quillpack_result_text(c.result);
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
    EXPECT_EQ(quillpack_decode_stream(rd, wr, work.get(), &ctx), QUILLPACK_WRITE_FAILED);
    EXPECT_EQ(ctx.writes, 2);
}

// The distance limit at the start of the output, where it is tightest:
// after n bytes a match may reach exactly n back and not n + 1.  The
// literals come first so that the match is decoded by the fast loop (with
// whole reads) as well as by the careful one (one-byte reads and pushes of
// one byte), and enough tokens follow that the fast loop is still running.
TEST(Decoder, DistanceLimitAtTheStartInEveryLoop) {
    for (const uint32_t mode : MODES) {
        for (const uint32_t n : {1u, 2u, 15u, 16u, 17u, 255u, 256u, 1000u, 4095u}) {
            for (const uint32_t length : {2u, 3u, 40u}) {
                for (const uint32_t extra : {0u, 1u}) {
                    const uint32_t distance = n + extra;
                    if (length == 2 && distance > 256) continue;  // beyond the format
                    StreamBuilder b(mode, 6);
                    Bytes expected;
                    for (uint32_t i = 0; i < n; ++i) {
                        expected.push_back(static_cast<uint8_t>(i * 7 + 1));
                        b.literal(expected.back());
                    }
                    b.match(length, distance);
                    for (uint32_t i = 0; i < 64; ++i) b.match(3, 1);
                    const Bytes stream = b.end().bytes();
                    for (const Split &split : {whole_reads(), one_byte_reads()}) {
                        const Decoded d = decode(stream, split);
                        if (extra == 0) {
                            EXPECT_EQ(d.result, QUILLPACK_OK) << mode << " " << n << " " << length;
                            EXPECT_EQ(d.in_used, stream.size());
                        } else {
                            EXPECT_EQ(d.result, QUILLPACK_BAD_DISTANCE) << mode << " " << n << " " << length;
                            EXPECT_EQ(d.data, expected);
                        }
                    }
                }
            }
        }
    }
}

// Every distance up to 80 with lengths around each word size and each way
// of copying (a pattern in registers below 8, words of 8 below 16, of 16
// beyond, 64 bytes inline and the rest by memcpy where the match does not
// overlap itself): the fast loop and the careful loop against a plain copy.
// Literals before the match give it a pattern to repeat, and tokens after
// it keep the fast loop running.
TEST(Decoder, ShortDistancesAgainstAPlainCopy) {
    for (const uint32_t mode : MODES) {
        for (uint32_t distance = 1; distance <= 80; ++distance) {
            for (const uint32_t length : {2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 48u, 63u, 64u, 65u,
                                          80u, 100u, 517u, 518u}) {
                StreamBuilder b(mode, 4);
                Bytes expected;
                for (uint32_t i = 0; i < 80; ++i) {
                    expected.push_back(static_cast<uint8_t>(i * 37 + distance));
                    b.literal(expected.back());
                }
                b.match(length, distance);
                for (uint32_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
                b.literal(0xEE);
                expected.push_back(0xEE);
                for (uint32_t i = 0; i < 64; ++i) {
                    b.match(3, 1);
                    for (int k = 0; k < 3; ++k) expected.push_back(0xEE);
                }
                const Bytes stream = b.end().bytes();
                for (const Split &split : {whole_reads(), one_byte_reads()}) {
                    const Decoded d = decode(stream, split);
                    ASSERT_EQ(d.result, QUILLPACK_OK) << mode << " " << distance << " " << length;
                    ASSERT_TRUE(d.data == expected) << mode << " " << distance << " " << length;
                }
            }
        }
    }
}

// Each write takes at most QUILLPACK_DECODE_OUT_SIZE + 517 bytes, whatever
// literals and longest match follow when the output is just short of its
// limit (the output gathered before a write).
TEST(Decoder, WritesStayWithinTheStatedSize) {
    for (const uint32_t mode : MODES) {
        for (uint32_t before = QUILLPACK_DECODE_OUT_SIZE - 8; before <= QUILLPACK_DECODE_OUT_SIZE; ++before) {
            for (uint32_t literals = 0; literals <= 9; ++literals) {
                StreamBuilder b(mode, 4);
                Bytes expected{'q'};
                b.literal('q');
                while (expected.size() < before) {
                    const uint32_t left = before - static_cast<uint32_t>(expected.size());
                    const uint32_t length = left <= 518 ? left : left - 518 < 2 ? 516 : 518;
                    b.match(length, 1);
                    expected.insert(expected.end(), length, 'q');
                }
                for (uint32_t k = 0; k < literals; ++k) {
                    expected.push_back('a');
                    b.literal('a');
                }
                b.match(518, 1);
                expected.insert(expected.end(), 518, expected.back());
                for (int k = 0; k < 64; ++k) {
                    b.match(3, 1);
                    expected.insert(expected.end(), 3, expected.back());
                }
                const Bytes stream = b.end().bytes();
                const Decoded d = decode(stream);
                ASSERT_EQ(d.result, QUILLPACK_OK);
                ASSERT_TRUE(d.data == expected) << mode << " " << before << " " << literals;
                EXPECT_LE(d.largest_write, QUILLPACK_DECODE_OUT_SIZE + 517) << mode << " " << before << " " << literals;
            }
        }
    }
}

// Random token streams of every kind of token, decoded by the fast loop
// (whole reads), the careful loop (one-byte reads) and pushes, against the
// data the tokens stand for, built here by plain copying.
TEST(Decoder, RandomTokensAgainstAPlainCopy) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 60; ++round) {
        const uint32_t mode = MODES[round % 2], dict_bits = 4 + round % 3;
        StreamBuilder b(mode, dict_bits);
        Bytes expected;
        while (expected.size() < 30000) {
            const uint32_t literals = rng() % 6 == 0 ? rng() % 40 : rng() % 4;
            for (uint32_t i = 0; i < literals; ++i) {
                // Every fifth round draws from text's common bytes, whose
                // short codes let an ASCII table entry hold two literals.
                static constexpr char TEXT[] = " etaoinsrluEhdc.,\n;{}";
                expected.push_back(round % 5 == 4 ? static_cast<uint8_t>(TEXT[rng() % (sizeof(TEXT) - 1)])
                                                  : static_cast<uint8_t>(rng() % (round % 3 == 0 ? 256 : 30) + (round % 3 == 1 ? 'a' : 0)));
                b.literal(expected.back());
            }
            if (expected.empty()) continue;
            const uint32_t r = rng() % 100;
            const uint32_t length = r < 60 ? 2 + rng() % 9 : r < 90 ? 2 + rng() % 60 : 2 + rng() % 517;
            const uint32_t reach = static_cast<uint32_t>(std::min<size_t>(expected.size(), length == 2 ? 256 : 1u << (dict_bits + 6)));
            const uint32_t distance = rng() % 4 == 0 ? 1 + rng() % std::min(reach, 20u) : 1 + rng() % reach;
            b.match(length, distance);
            for (uint32_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
        }
        const Bytes stream = b.end().bytes(static_cast<uint8_t>(round));
        for (const Split &split : {whole_reads(), one_byte_reads(), random_reads(round)}) {
            const Decoded d = decode(stream, split);
            ASSERT_EQ(d.result, QUILLPACK_OK) << round;
            ASSERT_TRUE(d.data == expected) << round;
        }
    }
}

// Runs of literals (up to four ASCII table entries in one fast step) and
// long matches that do not overlap themselves (64 bytes inline, the rest by
// memcpy), cut at every length: the fast loop (whole reads) gives what the
// careful loop (one-byte reads) gives, a prefix of the data, and says the
// input ended inside the stream.
TEST(Decoder, FastPathsCutAtEveryLength) {
    for (const uint32_t mode : MODES) {
        StreamBuilder b(mode, 6);
        Bytes expected;
        static constexpr char TEXT[] = "  ee tt\x80\xFF\x01 aaa";
        for (uint32_t k = 0; expected.size() < 6000; ++k) {
            for (uint32_t i = 0; i < k % 10; ++i) {
                expected.push_back(static_cast<uint8_t>(TEXT[(k + i) % (sizeof(TEXT) - 1)]));
                b.literal(expected.back());
            }
            if (expected.empty()) continue;
            const uint32_t length = 33 + (k * 7) % 48;
            const uint32_t distance = static_cast<uint32_t>(std::min<size_t>(expected.size(), length + (k * 13) % 100));
            b.match(length, distance);
            for (uint32_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
        }
        const Bytes stream = b.end().bytes();
        ASSERT_TRUE(decode(stream).data == expected) << mode;
        for (size_t n = 0; n < stream.size(); ++n) {
            const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
            const Decoded fast = decode(cut), careful = decode(cut, one_byte_reads());
            ASSERT_EQ(fast.result, QUILLPACK_TRUNCATED) << mode << " " << n;
            ASSERT_EQ(careful.result, QUILLPACK_TRUNCATED) << mode << " " << n;
            ASSERT_TRUE(fast.data == careful.data) << mode << " " << n;
            ASSERT_TRUE(std::equal(fast.data.begin(), fast.data.end(), expected.begin())) << mode << " " << n;
        }
    }
}

// ---------------------------------------------------------------------------
// The push interface, checked against quillpack_decode_stream.

struct Pushed {
    uint32_t result;
    Bytes data;
    uint64_t in_used, out_total;
    uint32_t mode, dict_size;
    size_t left;  // bytes of the input not taken
};

// Largest piece given or taken in one push. The split functions must not exceed it, since the
// output buffer has just one byte more, for the guard.
constexpr size_t ROOM_MAX = 1u << 17;

// Feeds `stream` in pieces and takes the data in pieces, both of sizes
// from `in_split` and `out_split`; at the end of the input asks
// quillpack_decode_end for the result.
Pushed push_decode(const Bytes &stream, const Split &in_split, const Split &out_split) {
    auto work = std::make_unique<QuillpackDecodeWork>();
    std::memset(work.get(), 0xA5, sizeof *work);
    quillpack_decode_begin(work.get());
    Pushed p{};
    size_t fed = 0;
    const unsigned char *in = stream.data();
    size_t in_left = 0;
    Bytes room(ROOM_MAX + 1);
    for (int guard = 0;; ++guard) {
        if (guard > 50000000) {
            ADD_FAILURE() << "no progress";
            break;
        }
        if (in_left == 0 && fed < stream.size()) {
            const size_t n = in_split(ROOM_MAX, stream.size() - fed);
            in = stream.data() + fed;
            in_left = n;
            fed += n;
        }
        const size_t room_size = out_split(ROOM_MAX, ROOM_MAX);
        room[room_size] = 0x5A;  // a guard byte just past the room
        unsigned char *out = room.data();
        size_t out_left = room_size;
        const size_t in_before = in_left;
        uint32_t r = quillpack_decode_push(work.get(), &in, &in_left, &out, &out_left);
        EXPECT_EQ(room[room_size], 0x5A) << "wrote past the room";
        EXPECT_EQ(out - room.data(), static_cast<ptrdiff_t>(room_size - out_left));
        EXPECT_LE(in_left, in_before);
        p.data.insert(p.data.end(), room.data(), out);
        if (r == QUILLPACK_NEED_INPUT) {
            EXPECT_EQ(in_left, 0u);
            if (fed < stream.size()) continue;
            r = quillpack_decode_end(work.get(), &out, &out_left);
            EXPECT_EQ(quillpack_decode_push(work.get(), &in, &in_left, &out, &out_left), r) << "sticky";
        }
        if (r == QUILLPACK_OUTPUT_FULL) {
            EXPECT_EQ(out_left, 0u);
            continue;
        }
        // The end of the stream is only where its bytes end: bytes of
        // later pieces follow it too.
        if (r == QUILLPACK_OK && fed < stream.size()) r = QUILLPACK_TRAILING_DATA;
        if (r == QUILLPACK_TRAILING_DATA) {
            EXPECT_GT(in_left + stream.size() - fed, 0u);
        }
        p.result = r;
        p.left = in_left + stream.size() - fed;
        break;
    }
    p.in_used = quillpack_decode_in_used(work.get());
    p.out_total = quillpack_decode_out_total(work.get());
    p.mode = quillpack_decode_mode(work.get());
    p.dict_size = quillpack_decode_dict_size(work.get());
    return p;
}

// Everything quillpack_decode_stream reports, for comparison.
Pushed stream_decode(const Bytes &stream) {
    const Decoded d = decode(stream);
    return {d.result, d.data, d.in_used, d.out_total, d.mode, d.dict_size, stream.size() - d.in_used};
}

void expect_same(const Pushed &a, const Pushed &b, const std::string &what) {
    EXPECT_EQ(a.result, b.result) << what;
    EXPECT_TRUE(a.data == b.data) << what << ": data differ, " << a.data.size() << " and " << b.data.size();
    EXPECT_EQ(a.in_used, b.in_used) << what;
    EXPECT_EQ(a.out_total, b.out_total) << what;
    EXPECT_EQ(a.mode, b.mode) << what;
    EXPECT_EQ(a.dict_size, b.dict_size) << what;
}

struct Division {
    const char *name;
    Split in, out;
};

// Names five ways to cut input and output. The random one uses neighbouring seeds, so the two
// sides are not cut from the same seed.
std::vector<Division> divisions(uint32_t seed) {
    return {{"whole", whole_reads(), whole_reads()},
            {"one_byte_in", one_byte_reads(), whole_reads()},
            {"one_byte_out", whole_reads(), one_byte_reads()},
            {"one_byte_both", one_byte_reads(), one_byte_reads()},
            {"random", random_reads(seed), random_reads(seed + 1)}};
}

TEST(Push, SameAsDecodeStreamInAllSettings) {
    uint32_t seed = 1;
    for (const size_t n : {size_t{0}, size_t{1}, size_t{100}, size_t{4097}, size_t{20480}, size_t{70000}}) {
        for (uint32_t mode : MODES) {
            for (uint32_t dict : DICTS) {
                ++seed;
                const Bytes input = random_bytes(n, seed, 1 + seed % 40);
                const Bytes stream = compress(input, mode, dict).stream;
                const Pushed ref = stream_decode(stream);
                ASSERT_EQ(ref.result, QUILLPACK_OK);
                ASSERT_EQ(ref.data, input);
                for (const Division &d : divisions(seed)) {
                    const Pushed p = push_decode(stream, d.in, d.out);
                    expect_same(p, ref, std::string(d.name) + " " + std::to_string(n));
                    EXPECT_EQ(p.left, 0u);
                }
            }
        }
    }
}

// Cut short at every length, and with each byte changed: the same result,
// data and counts as quillpack_decode_stream, however the bytes come.
TEST(Push, ErrorsAtEveryPosition) {
    for (uint32_t mode : MODES) {
        const Bytes input = bytes_of("Push decoding, push decoding: each fault at each position. 0123456789");
        const Bytes good = compress(input, mode, 1024).stream;
        std::vector<Bytes> streams;
        // For a stream of N bytes this loop makes N cuts, from empty to one byte short. The next
        // adds 4N copies with one byte changed, and the last stream has one byte too many.
        for (size_t cut = 0; cut < good.size(); ++cut) streams.emplace_back(good.begin(), good.begin() + cut);
        for (size_t at = 0; at < good.size(); ++at)
            for (uint8_t flip : {0x01, 0x10, 0x80, 0xFF}) {
                Bytes s = good;
                s[at] ^= flip;
                streams.push_back(s);
            }
        Bytes longer = good;
        longer.push_back(0);
        streams.push_back(longer);
        uint32_t seed = 77;
        for (const Bytes &s : streams) {
            // No result is fixed in advance, because a changed byte may still leave a valid
            // stream. The stream decoder decides what the push decoder must match.
            const Pushed ref = stream_decode(s);
            for (const Division &d : divisions(++seed)) expect_same(push_decode(s, d.in, d.out), ref, d.name);
        }
    }
}

// Streams one after the other: each push stops exactly at its stream's end
// and leaves the next stream's bytes in the caller's buffer.
TEST(Push, StopsExactlyAtTheEndOfEachStream) {
    std::vector<Bytes> inputs = {bytes_of("first"), {}, random_bytes(30000, 5, 7), bytes_of("last one")};
    Bytes all;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Bytes s = compress(inputs[i], MODES[i % 2], DICTS[i % 3]).stream;
        all.insert(all.end(), s.begin(), s.end());
    }
    for (const size_t piece : {size_t{1}, size_t{3}, size_t{4096}, all.size()}) {
        auto work = std::make_unique<QuillpackDecodeWork>();
        const unsigned char *in = all.data();
        size_t fed = 0, in_left = 0;
        for (size_t i = 0; i < inputs.size(); ++i) {
            quillpack_decode_begin(work.get());
            Bytes data(40000);
            unsigned char *out = data.data();
            size_t out_left = data.size();
            uint32_t r;
            for (;;) {
                if (in_left == 0 && fed < all.size()) {
                    in = all.data() + fed;
                    in_left = std::min(piece, all.size() - fed);
                    fed += in_left;
                }
                r = quillpack_decode_push(work.get(), &in, &in_left, &out, &out_left);
                if (r != QUILLPACK_NEED_INPUT) break;
            }
            const bool last = i + 1 == inputs.size();
            EXPECT_EQ(r, last ? QUILLPACK_OK : (in_left ? QUILLPACK_TRAILING_DATA : QUILLPACK_OK))
                << piece << " " << i;
            data.resize(static_cast<size_t>(out - data.data()));
            EXPECT_EQ(data, inputs[i]) << piece << " " << i;
            // A finished stream takes nothing more.
            const size_t before = in_left;
            EXPECT_EQ(quillpack_decode_push(work.get(), &in, &in_left, &out, &out_left),
                      before ? QUILLPACK_TRAILING_DATA : QUILLPACK_OK);
            EXPECT_EQ(in_left, before);
            EXPECT_EQ(quillpack_decode_end(work.get(), &out, &out_left), QUILLPACK_OK);
        }
        EXPECT_EQ(fed, all.size());
        EXPECT_EQ(in_left, 0u);
    }
}

TEST(Push, EndHandsOutWhatWaits) {
    const Bytes input = random_bytes(5000, 9, 4);
    const Bytes stream = compress(input, MODE_BINARY, 2048).stream;
    auto work = std::make_unique<QuillpackDecodeWork>();
    quillpack_decode_begin(work.get());
    const unsigned char *in = stream.data();
    size_t in_left = stream.size();
    Bytes data(input.size() + 1);
    unsigned char *out = data.data();
    size_t out_left = 10;
    EXPECT_EQ(quillpack_decode_push(work.get(), &in, &in_left, &out, &out_left), QUILLPACK_OUTPUT_FULL);
    ASSERT_EQ(in_left, 0u);  // the whole stream is in; its data waits
    out_left = 10;
    EXPECT_EQ(quillpack_decode_end(work.get(), &out, &out_left), QUILLPACK_OUTPUT_FULL);
    EXPECT_EQ(out - data.data(), 20);
    out_left = data.size() - 20;
    EXPECT_EQ(quillpack_decode_end(work.get(), &out, &out_left), QUILLPACK_OK);
    data.resize(static_cast<size_t>(out - data.data()));
    EXPECT_EQ(data, input);
}

TEST(Decoder, ResultTexts) {
    EXPECT_STREQ(quillpack_result_text(QUILLPACK_BAD_HEADER), "File format not recognized");
    EXPECT_STREQ(quillpack_result_text(QUILLPACK_TRUNCATED), "Unexpected end of input");
    EXPECT_STREQ(quillpack_result_text(QUILLPACK_BAD_DISTANCE), "Compressed data is corrupt");
    for (uint32_t r : {QUILLPACK_OK, QUILLPACK_TRAILING_DATA, QUILLPACK_WRITE_FAILED,
                       QUILLPACK_DST_TOO_SMALL, QUILLPACK_NEED_INPUT, QUILLPACK_OUTPUT_FULL})
        EXPECT_STRNE(quillpack_result_text(r), "Unknown error") << r;
    EXPECT_STREQ(quillpack_result_text(999), "Unknown error");
}

}  // namespace
