// The fast parse: round trips in all six settings on the inputs that break
// parsers, each stream read back by the tests' own token reader, which
// checks every token against the ranges the exact parse writes and replays
// the tokens without the library's decoder; and the stream is a function of
// the input and the settings alone (read splits and work-area contents do
// not change it).
#include <gtest/gtest.h>

#include "fast_parse.h"
#include "harness.h"

using namespace qtest;

namespace {

Compressed compress_fast(const Bytes &input, uint32_t mode, uint32_t dict, uint8_t fill = 0,
                         Split split = whole_reads()) {
    return compress_over(input, mode | QUILLPACK_FAST, dict, fill, std::move(split));
}

// Replays the stream's tokens and checks each: lengths 2 to MAX_MATCH_LEN
// (2 only within 256 bytes), distances 2 to dict - 1 and never before the
// start.  Returns the data, or fails the test.
Bytes replay_checked(const Bytes &stream, uint32_t dict) {
    Bytes out;
    for (const Token &t : tokens_of(stream)) {
        if (t.length == 0) {
            out.push_back(static_cast<uint8_t>(t.value));
            continue;
        }
        EXPECT_GE(t.length, 2u);
        EXPECT_LE(t.length, MAX_MATCH_LEN);
        EXPECT_GE(t.value, 2u);
        EXPECT_LE(t.value, dict - 1);
        if (t.length == 2) {
            EXPECT_LE(t.value, 256u);
        }
        if (t.value > out.size() || t.value < 1) {
            ADD_FAILURE() << "distance " << t.value << " at output " << out.size();
            return {};
        }
        for (uint32_t i = 0; i < t.length; ++i) out.push_back(out[out.size() - t.value]);
    }
    return out;
}

void check_round_trip(const Bytes &input, const std::string &what) {
    for (uint32_t mode : MODES) {
        for (uint32_t dict : DICTS) {
            SCOPED_TRACE(what + " mode " + std::to_string(mode) + " dict " + std::to_string(dict));
            const Compressed c = compress_fast(input, mode, dict);
            ASSERT_EQ(c.result, COMPRESS_OK);
            ASSERT_EQ(replay_checked(c.stream, dict), input);
            const Decoded d = decode(c.stream);
            ASSERT_EQ(d.result, QUILLPACK_OK);
            ASSERT_EQ(d.data, input);
            // Never more than the bound, which only literals reach.
            ASSERT_LE(c.stream.size(), quillpack_compress_bound(input.size(), mode, dict));
        }
    }
}

Bytes periodic(size_t period, size_t n, uint32_t seed) {
    const Bytes unit = random_bytes(period, seed);
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = unit[i % period];
    return b;
}

std::vector<size_t> breaker_sizes() {
    std::vector<size_t> s = {0, 1, 2, 3, 4, 5, 7, 8, 9, 515, 516, 517, 1023, 1024, 1025, 3579, 3580, 3581, 3582};
    for (size_t block : {4096u, 8192u, 12288u})
        for (int d = -3; d <= 3; ++d) s.push_back(block + d);
    s.push_back(4096 + 516);
    s.push_back(50000);
    return s;
}

TEST(FastParse, SizesAroundBlocksOnRandomTextRunsAndSmallAlphabets) {
    for (size_t n : breaker_sizes()) {
        const uint32_t seed = static_cast<uint32_t>(n);
        Bytes run(n, 0x41);
        check_round_trip(run, "run " + std::to_string(n));
        check_round_trip(random_bytes(n, seed), "random " + std::to_string(n));
        check_round_trip(text_of(n, seed), "text " + std::to_string(n));
        for (uint32_t alphabet : {2u, 3u, 4u})
            check_round_trip(random_bytes(n, seed, alphabet),
                             "alphabet " + std::to_string(alphabet) + " size " + std::to_string(n));
    }
}

TEST(FastParse, Periods) {
    std::vector<size_t> periods;
    for (size_t p = 1; p <= 80; ++p) periods.push_back(p);
    for (size_t p = 97; p < 4096; p += 211) periods.push_back(p);
    for (size_t d : {1024u, 2048u, 4096u})
        for (size_t p : {d - 2, d - 1, d}) periods.push_back(p);
    for (size_t p : periods) check_round_trip(periodic(p, 2 * p + 9000, static_cast<uint32_t>(p)), "period " + std::to_string(p));
}

TEST(FastParse, RunsBetweenOtherBytes) {
    // Runs of every length up to past the longest match, each after a
    // random stretch, so that matches start and end everywhere in a block.
    Bytes input;
    for (uint32_t len = 1; len <= 1100; len += 37) {
        const Bytes noise = random_bytes(len % 50, len);
        input.insert(input.end(), noise.begin(), noise.end());
        input.insert(input.end(), len, static_cast<uint8_t>(len));
    }
    check_round_trip(input, "runs");
}

TEST(FastParse, AcrossSegments) {
    // A run and a period across the first segment boundary, text across
    // the second; the boundaries fall inside blocks' carried tails.
    constexpr size_t S = quillpack::FAST_SEGMENT;
    Bytes input = text_of(S - 3000, 31);
    input.insert(input.end(), 6000, 'a');
    const Bytes p = periodic(7, 5000, 32);
    input.insert(input.end(), p.begin(), p.end());
    const Bytes t = text_of(S - 8000 + 100, 33);
    input.insert(input.end(), t.begin(), t.end());
    for (uint32_t mode : MODES) {
        const Compressed c = compress_fast(input, mode, 4096);
        ASSERT_EQ(replay_checked(c.stream, 4096), input);
        EXPECT_EQ(compress_fast(input, mode, 4096, 0x5A, random_reads(mode)).stream, c.stream);
    }
}

TEST(FastParse, StreamIsAFunctionOfTheInputAlone) {
    Bytes input = text_of(20000, 7);
    const Bytes tail = random_bytes(5000, 8, 4);
    input.insert(input.end(), tail.begin(), tail.end());
    for (size_t n : {size_t{0}, size_t{5}, size_t{3581}, size_t{8192}, input.size()}) {
        const Bytes part(input.begin(), input.begin() + static_cast<ptrdiff_t>(n));
        for (uint32_t mode : MODES)
            for (uint32_t dict : DICTS) {
                const Compressed ref = compress_fast(part, mode, dict);
                EXPECT_EQ(compress_fast(part, mode, dict, 0xAA, one_byte_reads()).stream, ref.stream);
                EXPECT_EQ(compress_fast(part, mode, dict, 0x41, random_reads(static_cast<uint32_t>(n))).stream,
                          ref.stream);
            }
    }
}

TEST(FastParse, WritesFullBlocksThenOneRest) {
    const Bytes input = text_of(30000, 3);
    const Compressed c = compress_fast(input, MODE_ASCII, 2048, 0, random_reads(5));
    std::vector<uint32_t> writes;
    for (const Call &call : c.calls)
        if (!call.is_read) writes.push_back(call.count);
    ASSERT_GE(writes.size(), 2u);
    for (size_t i = 0; i + 1 < writes.size(); ++i) EXPECT_EQ(writes[i], OUT_BLOCK_SIZE);
    EXPECT_TRUE(c.final_count_is_out_pos);
    EXPECT_FALSE(c.calls.back().is_read);
}

}  // namespace
