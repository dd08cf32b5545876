// The percentage that a compressed size is of an original size, by three
// ranges of the compressed size: the ranges were chosen so that the
// products never overflowed 32 bits, and keeping them (now in 64-bit
// arithmetic) leaves every result for files under 4 GiB as it always was.
#include "quillpack/six_way_run.h"

namespace quillpack {

uint32_t CompressionRatio(uint64_t c, uint64_t o) {
    if (c == 0) return 0;
    if (o == 0) o = 1;

    uint64_t r;
    if (c > 400000000u) {
        // A divisor of 0 means o < 100 < c: the output is not smaller.
        const uint64_t divisor = o / 100;
        if (divisor == 0) return 100;
        r = c / divisor;
    } else if (c > 40000000u) {
        const uint64_t divisor = o / 10;
        if (divisor == 0) return 100;
        r = (c * 10) / divisor;
    } else {
        r = (c * 100) / o;
    }
    return r >= 100 ? 100 : static_cast<uint32_t>(r);
}

}  // namespace quillpack
