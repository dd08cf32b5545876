// CompressionRatio: the percentage the compressed size is of the original,
// by three ranges of the compressed size, in 64-bit arithmetic.
#include <gtest/gtest.h>

#include <ostream>

#include "quillpack/six_way_run.h"

namespace quillpack {
namespace {

struct RatioCase {
    uint64_t compressed;
    uint64_t original;
    uint32_t ratio;
    friend void PrintTo(const RatioCase &c, std::ostream *os) {
        *os << "(" << c.compressed << ", " << c.original << ")";
    }
};

class CompressionRatioTest : public ::testing::TestWithParam<RatioCase> {};

TEST_P(CompressionRatioTest, GivesThePercentage) {
    const RatioCase &c = GetParam();
    EXPECT_EQ(CompressionRatio(c.compressed, c.original), c.ratio)
        << "c = " << c.compressed << ", o = " << c.original;
}

INSTANTIATE_TEST_SUITE_P(
    SmallSizes, CompressionRatioTest,
    ::testing::Values(RatioCase{0, 0, 0},        // nothing written: 0 whatever the original
                      RatioCase{0, 1000, 0},
                      RatioCase{4, 0, 100},      // an empty file: o counts as 1
                      RatioCase{1, 3, 33},
                      RatioCase{5, 5, 100},
                      RatioCase{6, 5, 100},
                      RatioCase{43, 100, 43},
                      RatioCase{999, 1000, 99},
                      RatioCase{40000000, 100000000, 40}));  // top of the (c * 100) / o range

// The middle range divides by o / 10 and the top one by o / 100, so their
// truncation shows in the results.
INSTANTIATE_TEST_SUITE_P(
    UpperRanges, CompressionRatioTest,
    ::testing::Values(RatioCase{40000001, 100000009, 40},    // (c * 10) / (o / 10)
                      RatioCase{400000000, 1000000000, 40},
                      RatioCase{40000001, 80000009, 50},     // 400000010 / 8000000, not 49
                      RatioCase{400000001, 1000000000, 40},  // c / (o / 100)
                      RatioCase{400000001, 800000099, 50},   // 400000001 / 8000000, not 49
                      RatioCase{4000000000u, 4000000000u, 100},
                      RatioCase{4294967295u, 4294967295u, 100},
                      RatioCase{1000000000, 4294967295u, 23}));

// Past 32 bits: the products and quotients that used to overflow.
INSTANTIATE_TEST_SUITE_P(
    Past32Bits, CompressionRatioTest,
    ::testing::Values(RatioCase{4831838208u, 5368709120u, 90},   // 4.5 GiB of 5 GiB
                      RatioCase{1073741824u, 5368709120u, 20},   // 1 GiB of 5 GiB
                      RatioCase{400000000, 5368709120u, 7},      // 4e9 / 536870912
                      RatioCase{40000000, 5368709120u, 0},       // 4e9 / 5368709120
                      RatioCase{5368709121u, 5368709120u, 100},
                      RatioCase{UINT64_MAX, UINT64_MAX, 100},
                      RatioCase{UINT64_MAX / 2, UINT64_MAX, 50}));

// A large output of a tiny original makes o / 10 or o / 100 zero; that is
// an output larger than its input, not a division by zero.
INSTANTIATE_TEST_SUITE_P(
    ZeroDivisors, CompressionRatioTest,
    ::testing::Values(RatioCase{40000001, 9, 100}, RatioCase{40000001, 0, 100},
                      RatioCase{400000001, 99, 100}, RatioCase{400000001, 1, 100},
                      RatioCase{UINT64_MAX, 0, 100}));

}  // namespace
}  // namespace quillpack
