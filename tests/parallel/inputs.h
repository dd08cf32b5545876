// Inputs for the parallel tests: text, binary, random and periodic data.
#ifndef QUILLPACK_PARALLEL_TEST_INPUTS_H
#define QUILLPACK_PARALLEL_TEST_INPUTS_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace ptest {

using Bytes = std::vector<uint8_t>;

// Reads and writes over memory; with a seed, deliveries are cut at random
// and the writer may fail after a number of bytes.
struct Io {
    const Bytes *in = nullptr;
    size_t pos = 0;
    Bytes out;
    std::mt19937 rng{0};
    bool cut = false;
    size_t fail_after = SIZE_MAX;
};

inline uint32_t read_in(unsigned char *buf, uint32_t *size, void *p) {
    auto *io = static_cast<Io *>(p);
    size_t n = std::min<size_t>(*size, io->in->size() - io->pos);
    if (io->cut && n > 1) n = 1 + io->rng() % n;
    if (n) std::memcpy(buf, io->in->data() + io->pos, n);
    io->pos += n;
    return static_cast<uint32_t>(n);
}

inline uint32_t write_out(unsigned char *buf, uint32_t *size, void *p) {
    auto *io = static_cast<Io *>(p);
    if (io->out.size() + *size > io->fail_after) return 0;
    io->out.insert(io->out.end(), buf, buf + *size);
    return *size;
}

inline Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// Words from a small vocabulary with numbers: many short and long matches.
inline Bytes text(size_t n, uint32_t seed) {
    static const char *words[] = {"the ", "quill ", "pack ", "stream ", "block ", "of ",
                                  "window ", "match ", "literal ", "and ", "\n", "record "};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        s += words[rng() % 12];
        if (rng() % 7 == 0) s += std::to_string(rng() % 1000) + ' ';
    }
    s.resize(n);
    return Bytes(s.begin(), s.end());
}

// Structured binary: little-endian records with slowly changing fields.
inline Bytes binary(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    uint32_t id = 0;
    while (b.size() < n) {
        const uint32_t v[4] = {id++, id / 16, static_cast<uint32_t>(rng() % 50), 0xDEADBEEF};
        for (uint32_t x : v)
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(x >> (8 * i)));
    }
    b.resize(n);
    return b;
}

// A random pattern of `period` bytes repeated.
inline Bytes periodic(size_t n, size_t period, uint32_t seed) {
    const Bytes unit = random_bytes(period, seed);
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = unit[i % period];
    return b;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const auto &p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

}  // namespace ptest

#endif
