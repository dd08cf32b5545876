// Round trips through the decoder in all six settings, with reads divided in
// many ways (the stream must not change) and with one reused work area.
#include <gtest/gtest.h>

#include "harness.h"

using namespace qtest;

namespace {

// Sizes on and next to the edges where reads and blocks end. Each block value gives seven sizes,
// so 4096 adds 4093 to 4099.
std::vector<size_t> sizes() {
    std::vector<size_t> s = {0, 1, 2, 3, 515, 516, 517, 1023, 1024, 1025, 3579, 3580, 3581, 3582};
    for (size_t block : {4096u, 8192u, 12288u})
        for (int d = -3; d <= 3; ++d) s.push_back(block + d);
    s.push_back(4096 + 516);
    s.push_back(50000);
    return s;
}

// Gives four inputs of exactly n bytes each: two random ones, word text and long runs. The same n
// and seed give the same inputs.
std::vector<Bytes> inputs_of_size(size_t n, uint32_t seed) {
    Bytes text;
    const char *words[] = {"the ", "quill ", "pack ", "stream ", "of ", "bytes ", "\r\n", "dictionary "};
    std::mt19937 rng(seed);
    while (text.size() < n) {
        const char *w = words[rng() % 8];
        text.insert(text.end(), w, w + std::strlen(w));
    }
    // The last word may run past n, so the text is cut back to length.
    text.resize(n);
    Bytes runs(n);
    // Runs of 700 equal bytes: 0 to 699 hold 0, 700 to 1399 hold 1, and from 2100 the value is 0
    // again.
    for (size_t i = 0; i < n; ++i) runs[i] = static_cast<uint8_t>((i / 700) % 3);
    return {random_bytes(n, seed), random_bytes(n, seed + 1, 3), text, runs};
}

TEST(RoundTrip, AllSettingsSizesAndSplits) {
    auto shared = std::make_unique<WorkArea>(0x3C);  // reused across every call
    for (size_t n : sizes()) {
        uint32_t seed = static_cast<uint32_t>(n);
        for (const Bytes &input : inputs_of_size(n, seed)) {
            for (uint32_t mode : MODES) {
                for (uint32_t dict : DICTS) {
                    const Compressed whole = compress(input, mode, dict);
                    ASSERT_EQ(whole.result, COMPRESS_OK);
                    ASSERT_EQ(decode(whole.stream).data, input) << n << " " << mode << " " << dict;
                    ASSERT_EQ(compress(input, mode, dict, one_byte_reads()).stream, whole.stream);
                    // From here the seed decides just how the reads are split, as the inputs were
                    // made before this loop.
                    ASSERT_EQ(compress(input, mode, dict, random_reads(++seed)).stream, whole.stream);
                    // A reused area may give other bytes; they still decode.
                    const Compressed reused = compress(input, mode, dict, shared->get(), random_reads(++seed));
                    // Compared through the decoder, not with the first stream. The seed is the one
                    // the compressing reads just used.
                    ASSERT_EQ(decode(reused.stream, random_reads(seed)).data, input);
                }
            }
        }
    }
}

TEST(RoundTrip, SameAreaContentsGiveTheSameStream) {
    const Bytes input = random_bytes(9000, 21, 5);
    // Both runs start from the same fill and differ in their reads alone.
    for (uint8_t fill : {0x00, 0x58, 0xAA}) {
        const Compressed a = compress_over(input, MODE_ASCII, 4096, fill, whole_reads());
        const Compressed b = compress_over(input, MODE_ASCII, 4096, fill, random_reads(fill));
        EXPECT_EQ(a.stream, b.stream);
    }
}

TEST(RoundTrip, LargeInputThroughManyOutputBlocks) {
    Bytes input;
    for (int i = 0; i < 300; ++i) {
        // Parts grow from 1000 to 4887 bytes, 883050 in total, and the third argument cycles from
        // 1 to 30.
        const Bytes part = random_bytes(1000 + i * 13, i, 1 + i % 30);
        input.insert(input.end(), part.begin(), part.end());
    }
    for (uint32_t mode : MODES)
        for (uint32_t dict : DICTS) {
            const Compressed c = compress(input, mode, dict);
            const Decoded d = decode(c.stream);
            EXPECT_EQ(d.result, QUILLPACK_OK);
            EXPECT_EQ(d.data, input);
        }
}

}  // namespace
