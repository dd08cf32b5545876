// CRC-32 speed: crc32_accumulate (the method the CPU gets, and the
// portable one) beside libdeflate's crc32 on the same buffer, in one run.
#ifndef QUILLPACK_BENCH_CHECKSUM_H
#define QUILLPACK_BENCH_CHECKSUM_H

#include <cstddef>

namespace qbench {

// Prints a Markdown section; `size` bytes of data, best of `runs` rounds
// of at least min_time seconds each.
void crc32_report(size_t size, int runs, double min_time);

}  // namespace qbench

#endif
