// Speed measurement of the benchmarks (the tool's progress line uses its
// clock): a monotonic clock, a timing loop,
// and read and write functions over memory with the library's ReadFn and
// WriteFn signatures.  Standard library only.
#ifndef QUILLPACK_MEASURE_H
#define QUILLPACK_MEASURE_H

#include <cstddef>
#include <cstdint>

namespace quillpack::measure {

// Seconds on a monotonic clock (std::chrono::steady_clock), from an
// arbitrary start.
double Seconds();

// Seconds per call of f, over at least min_seconds and at least one call.
template <class F>
double SecondsPerCall(F &&f, double min_seconds) {
    const double start = Seconds();
    long calls = 0;
    double elapsed;
    do {
        f();
        ++calls;
        elapsed = Seconds() - start;
    } while (elapsed < min_seconds);
    return elapsed / static_cast<double>(calls);
}

// Megabytes (10^6 bytes) per second; 0 when no time was measured.
double MegabytesPerSecond(uint64_t bytes, double seconds);

// The library's opaque parameter for a call from memory to memory: the
// input, and an output of a fixed capacity.
struct MemoryStream {
    const unsigned char *in = nullptr;
    size_t in_size = 0;
    size_t in_pos = 0;
    unsigned char *out = nullptr;
    size_t out_capacity = 0;
    size_t out_size = 0;
    bool overflow = false;  // a write did not fit and was refused
};
// ReadFn over a MemoryStream: up to *size bytes, 0 at the end.
uint32_t ReadMemory(unsigned char *buffer, uint32_t *size, void *param);
// WriteFn over a MemoryStream: takes all *size bytes, or none (returning
// 0) when they do not fit.
uint32_t WriteMemory(unsigned char *buffer, uint32_t *size, void *param);

// Room a compressed stream of n input bytes can need: a literal costs at
// most 14 bits, the header, the end code and the last byte's padding 5
// bytes.
inline size_t CompressedBound(size_t n) { return n / 8 * 14 + 32; }

}  // namespace quillpack::measure

#endif
