// Internal pieces of the checked container, shared by its writer and its
// reader: the field layout, the state kept at the front of each work area,
// and the little-endian helpers.
#ifndef QUILLPACK_CONTAINER_INTERNAL_H
#define QUILLPACK_CONTAINER_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quillpack/container.h"

namespace quillpack::container {

inline constexpr unsigned char MAGIC[4] = {0x89, 'Q', 'P', 'K'};
// True when the first n (at most 4) bytes at p are those of the magic.
inline bool matches_magic(const unsigned char *p, size_t n) {
    for (size_t i = 0; i < n && i < 4; ++i)
        if (p[i] != MAGIC[i]) return false;
    return true;
}

inline constexpr uint32_t HEADER_SIZE = QUILLPACK_CONTAINER_HEADER_SIZE;
inline constexpr uint32_t CHUNK_HEADER_SIZE = QUILLPACK_CONTAINER_CHUNK_HEADER_SIZE;
inline constexpr uint32_t CRC_SIZE = 4;
inline constexpr uint32_t TRAILER_SIZE = QUILLPACK_CONTAINER_TRAILER_SIZE;
inline constexpr uint32_t LOG_MIN = 16, LOG_MAX = 26;

// Tags at the start of a work area that say which set-up it had.
inline constexpr uint32_t WRITER_TAG = 0x51505731;  // "QPW1"
inline constexpr uint32_t READER_TAG = 0x51505231;  // "QPR1"

// The counters every work area begins with; the query functions read them.
struct Common {
    uint32_t tag;
    uint32_t result;        // the error that stays, or OK
    uint32_t chunk_number;  // see quillpack_container_chunk_number
    uint32_t chunk_size;
    uint64_t in_used;
    uint64_t out_total;
    size_t work_size;
};

// Room kept at the front of each area for its state; the rest is the
// library's compressor or decoder area and the chunk buffers.
inline constexpr size_t STATE_ROOM = 256;

// Phase 0 of the reader and the writer alike: set up by init, not begun.
inline constexpr uint32_t IDLE_PHASE = 0;

inline uint32_t chunk_log_of(uint32_t chunk_size) {
    for (uint32_t log = LOG_MIN; log <= LOG_MAX; ++log)
        if (chunk_size == (uint32_t{1} << log)) return log;
    return 0;
}

inline uint32_t dict_bits_of(uint32_t dict_size) {
    switch (dict_size) {
    case 1024: return 4;
    case 2048: return 5;
    case 4096: return 6;
    default: return 0;
    }
}

inline void put_le32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void put_le64(unsigned char *p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline uint32_t get_le32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t get_le64(const unsigned char *p) {
    return uint64_t(get_le32(p)) | uint64_t(get_le32(p + 4)) << 32;
}

// Library streams over memory: reads from a span, writes into a span of
// fixed room and notes when the output would not fit (the write then takes
// nothing).
struct MemoryIo {
    const unsigned char *in;
    size_t in_left;
    unsigned char *out;
    size_t out_room;
    size_t out_len;
    bool overflow;
};

inline uint32_t memory_read(unsigned char *buffer, uint32_t *size, void *param) {
    auto *io = static_cast<MemoryIo *>(param);
    const size_t n = *size < io->in_left ? *size : io->in_left;
    std::memcpy(buffer, io->in, n);
    io->in += n;
    io->in_left -= n;
    return static_cast<uint32_t>(n);
}

inline uint32_t memory_write(unsigned char *buffer, uint32_t *size, void *param) {
    auto *io = static_cast<MemoryIo *>(param);
    if (io->overflow || *size > io->out_room - io->out_len) {
        io->overflow = true;
        return 0;
    }
    std::memcpy(io->out + io->out_len, buffer, *size);
    io->out_len += *size;
    return *size;
}

// The finished CRC-32 of data.
uint32_t crc32_of(const unsigned char *data, size_t length);

}  // namespace quillpack::container

#endif
