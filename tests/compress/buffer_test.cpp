// Buffer functions: the bound against the worst inputs that can be built,
// compression to and decoding from memory in all six settings, destinations
// one byte too small, counting decodes, streams followed by other bytes.
#include <gtest/gtest.h>

#include "harness.h"

using namespace qtest;

namespace {

// A sequence over `symbols` in which every ordered pair occurs once per
// period of symbols.size()^2 bytes (a de Bruijn sequence of order 2), so no
// byte pair repeats closer than that: the compressor finds no match at all.
Bytes no_repeated_pair(const Bytes &symbols, size_t n) {
    // The cycle holds k single symbols and k(k-1)/2 two-symbol words, k*k bytes in all. For
    // symbols a and b it is a, ab, b, or "aabb", whose pairs, read round the end, are aa, ab, bb
    // and ba, once each.
    const size_t k = symbols.size();
    // Lyndon words of length 1 and 2, in order, concatenated.
    Bytes cycle;
    for (size_t a = 0; a < k; ++a) {
        cycle.push_back(symbols[a]);
        for (size_t b = a + 1; b < k; ++b) {
            cycle.push_back(symbols[a]);
            cycle.push_back(symbols[b]);
        }
    }
    Bytes out(n);
    // Repeating the cycle brings a pair back only after k*k bytes, so that product has to stay
    // above the largest dictionary, 4096. For n above zero, symbols must not be empty, or the
    // remainder would divide by zero.
    for (size_t i = 0; i < n; ++i) out[i] = cycle[i % cycle.size()];
    return out;
}

// The literals with the longest code of each mode.
Bytes longest_literals(uint32_t mode) {
    Bytes symbols;
    // Binary literals are all equally long, so every byte value qualifies and the period is 65536.
    // Text mode keeps the 74 values with 13-bit codes, for a period of 5476.
    for (uint32_t b = 0; b < 256; ++b)
        if (mode == MODE_BINARY || quillpack::ASCII_CODE_BITS[b] == 13) symbols.push_back(static_cast<uint8_t>(b));
    return symbols;
}

Bytes worst_case(uint32_t mode, size_t n) { return no_repeated_pair(longest_literals(mode), n); }

// Outcome of one compression to memory. size is what the call stored; stream is empty unless
// result is COMPRESS_OK.
struct Packed {
    uint32_t result;
    size_t size;
    Bytes stream;
};

// Compresses with exactly the capacity given. fill sets the prior contents of the work area, for
// tests that compare streams made over the same leftovers.
Packed pack(const Bytes &input, uint32_t mode, uint32_t dict, size_t capacity, uint8_t fill = 0) {
    WorkArea area(fill);
    Bytes dst(capacity + 1, 0xEE);  // one guard byte
    // A value no test expects, so a call that fails to store the size is noticed; unpack does the
    // same for size and used.
    size_t size = 12345;
    const uint32_t r = quillpack_compress_buffer(dst.data(), capacity, &size, input.data(), input.size(), mode,
                                                 dict, area.get());
    EXPECT_EQ(dst[capacity], 0xEE) << "wrote past dst_capacity";
    dst.resize(r == COMPRESS_OK ? size : 0);
    return {r, size, dst};
}

// Outcome of one decode. used is the number of source bytes consumed, which can be less than the
// source length when other data follows the stream.
struct Unpacked {
    uint32_t result;
    size_t size;
    size_t used;
    Bytes data;
};

// Decodes src into capacity bytes. With counting set, the call gets a null destination and zero
// capacity and only reports sizes, so callers pass capacity 0 and data comes back empty.
Unpacked unpack(const Bytes &src, size_t capacity, bool counting = false) {
    auto work = std::make_unique<QuillpackDecodeWork>();
    // The decoder must set up its own state, so it starts from an area full of arbitrary nonzero
    // bytes.
    std::memset(work.get(), 0xA5, sizeof *work);
    Bytes dst(capacity + 1, 0xEE);
    size_t size = 12345, used = 12345;
    const uint32_t r = quillpack_decompress_buffer(counting ? nullptr : dst.data(), counting ? 0 : capacity, &size,
                                                   src.data(), src.size(), &used, work.get());
    EXPECT_EQ(dst[capacity], 0xEE) << "wrote past dst_capacity";
    // Taking the smaller value drops the guard byte, and keeps data empty in a counting decode,
    // where size is the whole decoded length.
    dst.resize(std::min(size, capacity));
    return {r, size, used, dst};
}

TEST(Bound, FormulaAndRefusedSettings) {
    struct Case {
        size_t n;
        uint32_t mode;
        size_t bound;
    };
    // The bound is 2 header bytes plus the literal and end code bits rounded up to bytes. A
    // literal costs 9 bits in binary mode and at most 14 in text mode, and the end code 16. Nine
    // binary bytes need 97 bits, so 13 bytes and a bound of 15; 1168 text bytes need 16368 bits,
    // so 2046 bytes and 2048.
    const Case cases[] = {{0, MODE_BINARY, 4},   {1, MODE_BINARY, 6},  {8, MODE_BINARY, 13},
                          {9, MODE_BINARY, 15},  {0, MODE_ASCII, 4},   {1, MODE_ASCII, 6},
                          {4, MODE_ASCII, 11},   {5, MODE_ASCII, 13},  {1168, MODE_ASCII, 2048}};
    for (const Case &c : cases)
        for (uint32_t dict : DICTS) EXPECT_EQ(quillpack_compress_bound(c.n, c.mode, dict), c.bound) << c.n;
    EXPECT_EQ(quillpack_compress_bound(100, MODE_BINARY, 1000), 0u);
    EXPECT_EQ(quillpack_compress_bound(100, 2, 4096), 0u);
    EXPECT_EQ(quillpack_compress_bound(SIZE_MAX, MODE_ASCII, 4096), 0u) << "does not fit in size_t";
    // Two thirds of SIZE_MAX grows by 14/8 to about 1.17 times SIZE_MAX and is refused with 0,
    // while half of it grows to 0.875 and fits.
    EXPECT_EQ(quillpack_compress_bound(SIZE_MAX / 3 * 2, MODE_ASCII, 4096), 0u);
    EXPECT_GT(quillpack_compress_bound(SIZE_MAX / 2, MODE_ASCII, 4096), SIZE_MAX / 2);
    // The same limit for binary mode, which grows by 9/8: 16/17 becomes 18/17 and overflows, 7/9
    // becomes 7/8 and fits.
    EXPECT_EQ(quillpack_compress_bound(SIZE_MAX / 17 * 16, MODE_BINARY, 4096), 0u);
    EXPECT_GT(quillpack_compress_bound(SIZE_MAX / 9 * 7, MODE_BINARY, 4096), SIZE_MAX / 9 * 7);
}

// The worst inputs reach the bound exactly; nothing else passes it.
TEST(Bound, ReachedByTheWorstInputsAndNeverExceeded) {
    // The sizes lie around the 4096-byte read block and the text input of 1168 bytes that fills a
    // 2048-byte block; 70000 runs past one whole period of the binary cycle.
    const size_t sizes[] = {0, 1, 2, 7, 8, 9, 1167, 1168, 1169, 4095, 4096, 4097, 4612, 9000, 70000};
    for (size_t n : sizes) {
        for (uint32_t mode : MODES) {
            for (uint32_t dict : DICTS) {
                const size_t bound = quillpack_compress_bound(n, mode, dict);
                const Compressed worst = compress(worst_case(mode, n), mode, dict);
                EXPECT_EQ(worst.stream.size(), bound) << n << " " << mode << " " << dict;
                Bytes hostile = random_bytes(n, 10, 128);  // bytes with 12- and 13-bit text codes
                for (auto &b : hostile) b = static_cast<uint8_t>(b | 0x80);
                for (const Bytes &input : {random_bytes(n, 7), Bytes(n, 0x41), Bytes(n, 0xFF), hostile, text_of(n, 9)})
                    EXPECT_LE(compress(input, mode, dict).stream.size(), bound) << n;
            }
        }
    }
}

// Same bytes as compress_stream, back through decompress_buffer; one byte
// less room gives the result, never a cut stream.
TEST(Buffer, RoundTripsInAllSettings) {
    std::vector<Bytes> inputs;
    // Sizes on both sides of multiples of 2048 and 4096, where block handling changes.
    for (size_t n : {0u, 1u, 2047u, 2048u, 2049u, 4095u, 4096u, 4097u, 8191u, 8192u, 8193u, 12289u})
        for (const Bytes &b : {random_bytes(n, static_cast<uint32_t>(n)), text_of(n, 3), Bytes(n, 0x20)})
            inputs.push_back(b);
    // Streams of 2047, 2048, 2050, 4092, 4096 and 4100 bytes.
    for (size_t n : {1167u, 1168u, 1169u, 2337u, 2338u, 2339u}) inputs.push_back(worst_case(MODE_ASCII, n));
    for (const Bytes &input : inputs) {
        for (uint32_t mode : MODES) {
            for (uint32_t dict : DICTS) {
                SCOPED_TRACE(std::to_string(input.size()) + " " + std::to_string(mode) + " " + std::to_string(dict));
                // compress_stream gives the reference; the buffer call must match it both with the
                // full bound as capacity and with no byte to spare.
                const Bytes want = compress(input, mode, dict).stream;
                const Packed fit = pack(input, mode, dict, quillpack_compress_bound(input.size(), mode, dict));
                ASSERT_EQ(fit.result, COMPRESS_OK);
                ASSERT_EQ(fit.stream, want);
                const Packed exact = pack(input, mode, dict, want.size());
                ASSERT_EQ(exact.result, COMPRESS_OK);
                ASSERT_EQ(exact.stream, want);
                // The subtraction cannot wrap, since even an empty input gives a 4-byte stream.
                const Packed short_by_one = pack(input, mode, dict, want.size() - 1);
                ASSERT_EQ(short_by_one.result, QUILLPACK_DST_TOO_SMALL);
                ASSERT_EQ(short_by_one.size, 0u);

                // The capacity is exactly the decoded length, so the decoder may not ask for spare
                // room, not even to read the end code.
                const Unpacked back = unpack(want, input.size());
                ASSERT_EQ(back.result, QUILLPACK_OK);
                ASSERT_EQ(back.data, input);
                ASSERT_EQ(back.used, want.size());
                const Unpacked counted = unpack(want, 0, true);
                ASSERT_EQ(counted.result, QUILLPACK_OK);
                ASSERT_EQ(counted.size, input.size());
                ASSERT_EQ(counted.used, want.size());
                // An empty input is left out because its size less one would wrap round to
                // SIZE_MAX.
                if (!input.empty()) {
                    const Unpacked cut = unpack(want, input.size() - 1);
                    ASSERT_EQ(cut.result, QUILLPACK_DST_TOO_SMALL);
                    // Unlike the compressor, which reports size 0 when room runs out, the decoder
                    // keeps what fitted and reports its length.
                    ASSERT_EQ(cut.size, input.size() - 1);
                    ASSERT_TRUE(std::equal(cut.data.begin(), cut.data.end(), input.begin()));
                }
            }
        }
    }
}

TEST(Buffer, SameBytesAsCompressStreamOnTheSameArea) {
    // A work area holding other bytes: near the end of the input the match
    // search sees them, in both calls alike.
    const Bytes input = random_bytes(9000, 21, 5);
    // Both calls must start from the same fill, since the leftovers can change which matches are
    // found.
    for (uint8_t fill : {0x00, 0x58, 0xAA}) {
        for (uint32_t mode : {MODE_ASCII, MODE_ASCII | QUILLPACK_FAST}) {
            const Bytes want = compress_over(input, mode, 4096, fill).stream;
            const Packed got = pack(input, mode, 4096, want.size(), fill);
            EXPECT_EQ(got.result, COMPRESS_OK);
            EXPECT_EQ(got.stream, want);
        }
    }
}

TEST(Buffer, RefusedSettingsLeaveDstUntouched) {
    const Bytes input = bytes_of("abc");
    const Packed dict = pack(input, MODE_BINARY, 1000, 64);
    EXPECT_EQ(dict.result, COMPRESS_BAD_DICT_SIZE);
    // With both settings wrong the dictionary size is reported, so it is checked before the mode.
    const Packed both = pack(input, 9, 1000, 64);
    EXPECT_EQ(both.result, COMPRESS_BAD_DICT_SIZE);
    const Packed mode = pack(input, 2, 2048, 64);
    EXPECT_EQ(mode.result, COMPRESS_BAD_MODE);
    EXPECT_EQ(mode.size, 0u);
    const Packed empty = pack(Bytes(), MODE_BINARY, 1024, 4);
    EXPECT_EQ(empty.result, COMPRESS_OK);
    // The header is mode 0 and 4 dictionary bits. The end code follows, least significant bit
    // first: a 1, seven 0 bits (together 01) and eight 1 bits (FF).
    EXPECT_EQ(to_hex(empty.stream), "00 04 01 FF");
}

// A stream followed by another: src_used finds the second one.
TEST(Buffer, StreamsOneAfterAnother) {
    const Bytes a = text_of(5000, 1), b = random_bytes(3000, 2);
    const Bytes sa = compress(a, MODE_ASCII, 2048).stream, sb = compress(b, MODE_BINARY, 1024).stream;
    Bytes both = sa;
    both.insert(both.end(), sb.begin(), sb.end());
    const Unpacked first = unpack(both, a.size());
    // The first stream decodes in full; the result only says that bytes are left over, so callers
    // must not treat it as lost data.
    EXPECT_EQ(first.result, QUILLPACK_TRAILING_DATA);
    EXPECT_EQ(first.data, a);
    ASSERT_EQ(first.used, sa.size());
    const Unpacked second = unpack(Bytes(both.begin() + static_cast<ptrdiff_t>(first.used), both.end()), b.size());
    EXPECT_EQ(second.result, QUILLPACK_OK);
    EXPECT_EQ(second.data, b);
    // A counting decode also stops at the first end code and leaves the second stream out of the
    // size.
    EXPECT_EQ(unpack(both, 0, true).size, a.size());
}

TEST(Buffer, DecoderErrorsPassThrough) {
    const Bytes input = text_of(3000, 4);
    const Bytes stream = compress(input, MODE_ASCII, 4096).stream;
    // The last byte holds at least one bit of the end code, so dropping it leaves the stream
    // unfinished even though all the data is there.
    EXPECT_EQ(unpack(Bytes(stream.begin(), stream.end() - 1), input.size()).result, QUILLPACK_TRUNCATED);
    EXPECT_EQ(unpack(from_hex("02 04 01 FF"), 16).result, QUILLPACK_BAD_HEADER);
    EXPECT_EQ(unpack(Bytes(), 16).result, QUILLPACK_TRUNCATED);
    // An empty stream needs no room, so zero capacity is not an error here.
    EXPECT_EQ(unpack(from_hex("00 04 01 FF"), 0).result, QUILLPACK_OK);
}

TEST(Version, NumberMatchesTheHeader) {
    // The function answers for the linked library and the macro for the header, so a mismatched
    // pair fails here.
    EXPECT_EQ(quillpack_version_number(), static_cast<uint32_t>(QUILLPACK_VERSION_NUMBER));
    // Two decimal digits each for minor and patch: 1.2.3 would be 10203.
    EXPECT_EQ(QUILLPACK_VERSION_NUMBER,
              QUILLPACK_VERSION_MAJOR * 10000 + QUILLPACK_VERSION_MINOR * 100 + QUILLPACK_VERSION_PATCH);
}

TEST(ResultText, EveryCompressorResultIsNamed) {
    // A result code added without its text falls back to the default string and fails here,
    // provided it is also added to this list.
    for (uint32_t r : {COMPRESS_OK, COMPRESS_BAD_DICT_SIZE, COMPRESS_BAD_MODE, QUILLPACK_DST_TOO_SMALL,
                       QUILLPACK_BAD_STATE, QUILLPACK_INPUT_AFTER_END,
                       QUILLPACK_NEED_INPUT, QUILLPACK_OUTPUT_FULL})
        EXPECT_STRNE(quillpack_result_text(r), "Unknown error") << r;
    EXPECT_STREQ(quillpack_result_text(99), "Unknown error");
}

}  // namespace
