/*
 * Times CRC-32 functions on one buffer of pseudo-random bytes and prints the results as a Markdown
 * table. Each round runs the rows in turn, and a row keeps its lowest time over the rounds
 * together with its last CRC. Equal CRCs show that the rows did the same work, so a mismatch gets
 * its own line. Where libdeflate is built in, its time is also the yardstick for a pass or fail
 * line.
 */
#include "checksum.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "crc32_tables.h"
#include "quillpack/compress.h"
#include "quillpack/measure.h"

#ifdef QBENCH_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace qbench {

void crc32_report(size_t size, int runs, double min_time) {
    std::vector<uint8_t> data(size);
    std::mt19937 rng(25);
    for (auto &b : data) b = static_cast<uint8_t>(rng());
    const uint32_t n = static_cast<uint32_t>(size);

    struct Row {
        const char *name;
        uint32_t value = 0;
        double seconds = std::numeric_limits<double>::infinity();
    };
    // The row's index selects the case in run, so both must keep the same order; the ratio below
    // also takes rows[2] to be libdeflate.
    std::vector<Row> rows{{"crc32_accumulate"}, {"crc32_accumulate, slicing by 16 (portable)"}};
#ifdef QBENCH_HAVE_LIBDEFLATE
    rows.push_back({"libdeflate_crc32"});
#endif
    auto run = [&](size_t row) -> uint32_t {
        const uint32_t start = 0xFFFFFFFFu;
        switch (row) {
        // The first two functions take and return the raw register, so the all-ones start and the
        // final inversion happen here; libdeflate_crc32 does both itself and starts from 0.
        case 0: return ~crc32_accumulate(data.data(), &n, &start);
        case 1: return ~quillpack::crc32_update_with(quillpack::CRC32_SLICING, start, data.data(), size);
#ifdef QBENCH_HAVE_LIBDEFLATE
        default: return libdeflate_crc32(0, data.data(), size);
#else
        default: return 0;
#endif
        }
    };
    for (int round = 0; round < runs; ++round)
        for (size_t r = 0; r < rows.size(); ++r)
            rows[r].seconds = std::min(rows[r].seconds, quillpack::measure::SecondsPerCall(
                                                            [&] { rows[r].value = run(r); }, min_time));

    std::printf("\n### CRC-32 (%zu MiB of random bytes, one call)\n\n| Function | GB/s | CRC-32 |\n|---|---:|---|\n",
                size >> 20);
    for (const Row &r : rows)
        std::printf("| %s | %.2f | %08X |\n", r.name, static_cast<double>(size) / r.seconds / 1e9, r.value);
    bool same = true;
    for (const Row &r : rows) same = same && r.value == rows[0].value;
    std::printf("\n");
    if (!same) std::printf("- The values DIFFER.\n");
#ifdef QBENCH_HAVE_LIBDEFLATE
    // Time over time on the same bytes gives relative speed: 10 ms for libdeflate and 8 ms for
    // ours is 1.25x.
    const double ratio = rows[2].seconds / rows[0].seconds;
    std::printf("- crc32_accumulate at least 0.5x libdeflate's crc32: %.2fx, %s.\n", ratio,
                ratio >= 0.5 ? "met" : "**not met**");
#else
    std::printf("- libdeflate is not built in: the CRC-32 target cannot be checked.\n");
#endif
}

}  // namespace qbench
