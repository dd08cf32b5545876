// Frames for the container fuzz targets: memory input and output,
// little-endian fields, the finished CRC-32, and the repair that puts every header and chunk CRC right so that
// the checks behind the CRCs are reached too.
#ifndef QUILLPACK_FUZZ_FRAME_REPAIR_H
#define QUILLPACK_FUZZ_FRAME_REPAIR_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "quillpack/container.h"

namespace fuzz {

// A reader's input and output over memory, the reads cut by a pattern.
struct FrameIo {
    FrameIo(const uint8_t *input, size_t input_size) : in(input), size(input_size) {}
    const uint8_t *in;
    size_t size;
    size_t pos = 0;
    ReadPattern pattern;
    std::vector<uint8_t> out;
};

inline uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void put_le32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t crc_of(const uint8_t *p, size_t n) { return quillpack_crc32(0, p, n); }

// Puts the header and chunk CRCs of every frame right, as far as the
// structure can be followed.
inline void repair(std::vector<uint8_t> &b) {
    size_t pos = 0;
    while (b.size() - pos >= 12 && std::memcmp(&b[pos], QUILLPACK_CONTAINER_MAGIC, 4) == 0) {
        put_le32(&b[pos + 8], crc_of(&b[pos], 8));
        const uint32_t log = b[pos + 7];
        if (log < 16 || log > 26) return;
        pos += 12;
        for (;;) {
            if (pos + 5 > b.size() || b[pos] == 0) break;
            const uint32_t stored = le32(&b[pos + 1]);
            if (stored > (1u << log) || stored + size_t{9} > b.size() - pos) return;
            put_le32(&b[pos + 5 + stored], crc_of(&b[pos], 5 + stored));
            pos += 9 + stored;
        }
        pos += 13;
        if (pos > b.size()) return;
    }
}

}  // namespace fuzz

#endif
