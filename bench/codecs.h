// The codecs the benchmark compares: ours in each of its six settings at
// both levels, the peers found at build time, and memcpy as the physical
// limit.  Each works
// buffer to buffer, single-threaded, with its state allocated once so that
// only the coding itself is timed.
#ifndef QUILLPACK_BENCH_CODECS_H
#define QUILLPACK_BENCH_CODECS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qbench {

// The rows the targets are measured against.
enum class Role {
    other,
    ours,             // one of our six settings
    ours_target,      // ours, binary mode with the 4096-byte dictionary
    ours_fast,        // one of our six settings at the fast level
    zlib_reference,   // zlib level 1 with a 4 KB window, and its inflate
    libdeflate_fast,  // libdeflate level 1, the aim
};

class Codec {
public:
    explicit Codec(std::string name, Role role = Role::other) : name_(std::move(name)), role_(role) {}
    virtual ~Codec() = default;
    Codec(const Codec &) = delete;
    Codec &operator=(const Codec &) = delete;

    const std::string &name() const { return name_; }
    Role role() const { return role_; }

    // Room compress needs for n input bytes.
    virtual size_t bound(size_t n) const = 0;
    // Compresses n bytes into out (cap bytes); the compressed size, or 0 on
    // failure.
    virtual size_t compress(const uint8_t *in, size_t n, uint8_t *out, size_t cap) = 0;
    // Decompresses into out (cap bytes); the decompressed size, or SIZE_MAX
    // on any error.
    virtual size_t decompress(const uint8_t *in, size_t n, uint8_t *out, size_t cap) = 0;

private:
    std::string name_;
    Role role_;
};

struct CodecSet {
    std::vector<std::unique_ptr<Codec>> codecs;  // in table order
    std::vector<std::string> missing;            // peers not built in, with why
    std::vector<std::string> versions;           // "zlib 1.2.13" and so on
};

CodecSet make_codecs();

}  // namespace qbench

#endif
