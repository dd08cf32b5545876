/*
 * Supplies the clock and rate arithmetic for timing, and two callbacks that share one
 * MemoryStream: reads advance in_pos, writes advance out_size.
 */
#include "quillpack/measure.h"

#include <chrono>
#include <cstring>

namespace quillpack::measure {

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double MegabytesPerSecond(uint64_t bytes, double seconds) {
    return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0;
}

uint32_t ReadMemory(unsigned char *buffer, uint32_t *size, void *param) {
    auto *io = static_cast<MemoryStream *>(param);
    const size_t left = io->in_size - io->in_pos;
    // Compared as size_t before narrowing, so an input over 4 GiB is not cut short; 10 bytes left
    // against 4096 asked gives 10.
    const uint32_t n = left < *size ? static_cast<uint32_t>(left) : *size;
    if (n == 0) return 0;  // an empty input may have no buffer at all
    std::memcpy(buffer, io->in + io->in_pos, n);
    io->in_pos += n;
    return n;
}

uint32_t WriteMemory(unsigned char *buffer, uint32_t *size, void *param) {
    auto *io = static_cast<MemoryStream *>(param);
    // Subtracting cannot wrap while out_size stays within out_capacity: with 100 of 128 used, 28
    // bytes fit and 29 are refused.
    if (*size > io->out_capacity - io->out_size) {
        // Stays set even if a later, smaller write fits.
        io->overflow = true;
        return 0;
    }
    if (*size > 0) std::memcpy(io->out + io->out_size, buffer, *size);
    io->out_size += *size;
    return *size;
}

}  // namespace quillpack::measure
