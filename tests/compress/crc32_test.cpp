/*
 * Checks the CRC-32 code at three levels: the accumulate call, which carries a raw running value,
 * the update functions that can be told which method to use, and the finished form that continues
 * from an ordinary CRC. crc_of wraps the raw form so that its results compare directly with known
 * values and with the finished form. A bit-by-bit loop serves as the reference for the update
 * functions.
 */
#include <gtest/gtest.h>

#include "crc32_tables.h"
#include "harness.h"

using namespace qtest;

namespace {

// Cuts must ascend and stay within the data, because to - from is unsigned. Nine bytes with cuts
// {2, 5} go in as pieces of 2, 3 and 4; equal cuts give an empty piece.
uint32_t crc_of(const Bytes &data, const std::vector<size_t> &cuts = {}) {
    uint32_t crc = 0xFFFFFFFF;
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(data.size());
    for (size_t to : ends) {
        const uint32_t n = static_cast<uint32_t>(to - from);
        crc = crc32_accumulate(data.data() + from, &n, &crc);
        from = to;
    }
    // The inversion happens once, after the last piece; inverting between pieces would break the
    // chain. Empty data leaves 0xFFFFFFFF, which becomes 0.
    return ~crc;
}

TEST(Crc32, KnownValues) {
    EXPECT_EQ(crc_of(bytes_of("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc_of({}), 0u);
    EXPECT_EQ(crc_of(bytes_of("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
    EXPECT_EQ(crc_of(Bytes(32, 0)), 0x190A55ADu);
}

TEST(Crc32, AnySplitGivesTheSameValue) {
    const Bytes digits = bytes_of("123456789");
    for (size_t a = 0; a <= 9; ++a)
        for (size_t b = a; b <= 9; ++b) EXPECT_EQ(crc_of(digits, {a, b}), 0xCBF43926u) << a << "," << b;
    const Bytes big = random_bytes(10007, 1);
    const uint32_t whole = crc_of(big);
    EXPECT_EQ(crc_of(big, {1, 2, 3, 11, 4000, 4001, 9999}), whole);
}

TEST(Crc32, ZeroLengthReturnsTheRunningValueAndChangesNothing) {
    const uint32_t crc = 0x12345678, n = 0;
    EXPECT_EQ(crc32_accumulate(nullptr, &n, &crc), 0x12345678u);
    const Bytes one = {0x41};
    const uint32_t len = 1;
    // The result is dropped on purpose: the checks below are that neither pointed-to value was
    // written.
    crc32_accumulate(one.data(), &len, &crc);
    EXPECT_EQ(crc, 0x12345678u);
    EXPECT_EQ(len, 1u);
}

// A bit at a time, straight from the polynomial.
uint32_t bitwise_reference(uint32_t crc, const uint8_t *data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // The mask is all ones when the low bit is set and zero otherwise, so crc 1 becomes
        // 0xEDB88320 while 2 just becomes 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// Every method this CPU runs, on every length up to a few folding blocks
// and some long ones, at every alignment within 16 bytes, from several
// running values, against the bitwise reference.
TEST(Crc32, EveryMethodMatchesTheBitwiseReference) {
    using namespace quillpack;
    // The spare 64 bytes keep the longest length inside the buffer at each starting offset.
    const Bytes data = random_bytes((1u << 20) + 64, 7);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 400; ++n) lengths.push_back(n);
    for (size_t n : {1000u, 4095u, 4096u, 65536u + 13u, 1u << 20}) lengths.push_back(n);
    std::vector<uint32_t> methods{CRC32_SLICING};
    if (crc32_method_runs(CRC32_CLMUL)) methods.push_back(CRC32_CLMUL);
    for (const uint32_t method : methods)
        for (const size_t n : lengths)
            for (size_t align = 0; align < (n > 4096 ? 3 : 16); ++align)
                for (const uint32_t start : {0xFFFFFFFFu, 0u, 0x9E3779B9u}) {
                    const uint8_t *at = data.data() + align;
                    ASSERT_EQ(crc32_update_with(method, start, at, n), bitwise_reference(start, at, n))
                        << "method " << method << ", length " << n << ", alignment " << align;
                }
    EXPECT_EQ(crc32_update(0xFFFFFFFFu, data.data(), data.size()),
              bitwise_reference(0xFFFFFFFFu, data.data(), data.size()));
}

// The finished form, zlib's convention: 0 to begin, any split.
TEST(Crc32, FinishedValuesContinueFromTheCrcBefore) {
    EXPECT_EQ(quillpack_crc32(0, bytes_of("123456789").data(), 9), 0xCBF43926u);
    EXPECT_EQ(quillpack_crc32(0, nullptr, 0), 0u);
    EXPECT_EQ(quillpack_crc32(0xCBF43926u, nullptr, 0), 0xCBF43926u);
    const Bytes big = random_bytes(10007, 2);
    // Cuts at 0 and at the full size make one of the two calls empty.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{5000}, big.size()}) {
        const uint32_t first = quillpack_crc32(0, big.data(), cut);
        EXPECT_EQ(first, crc_of(Bytes(big.begin(), big.begin() + static_cast<long>(cut))));
        EXPECT_EQ(quillpack_crc32(first, big.data() + cut, big.size() - cut), crc_of(big)) << cut;
    }
}

TEST(Crc32, TableIsThePublishedOne) {
    const auto &t = quillpack::CRC32_TABLE;
    EXPECT_EQ(t[0], 0x00000000u);
    EXPECT_EQ(t[1], 0x77073096u);
    EXPECT_EQ(t[2], 0xEE0E612Cu);
    // Index 0x80 needs seven plain shifts to reach 1, so the eighth yields the polynomial itself.
    EXPECT_EQ(t[128], 0xEDB88320u);
    EXPECT_EQ(t[255], 0x2D02EF8Du);
}

}  // namespace
