// Inputs for the parallel tests: text, binary, random and periodic data.
#ifndef QUILLPACK_PARALLEL_TEST_INPUTS_H
#define QUILLPACK_PARALLEL_TEST_INPUTS_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ptest {

using Bytes = std::vector<uint8_t>;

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
