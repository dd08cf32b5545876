// Shared pieces of the fuzz targets: a failed-property trap, a cursor over
// the fuzzer's bytes, read-size patterns, and a checked decode of a stream
// held in memory.
//
// Every check aborts, so libFuzzer (and the replay driver) reports it as a
// crash with the input that caused it.
#ifndef QUILLPACK_FUZZ_SUPPORT_H
#define QUILLPACK_FUZZ_SUPPORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "quillpack/compress.h"
#include "quillpack/internal.h"

#define FUZZ_CHECK(cond)                                                               \
    do {                                                                               \
        if (!(cond)) {                                                                 \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                              \
        }                                                                              \
    } while (0)

namespace fuzz {

// Takes settings from the front of the input; past its end every byte is 0,
// so short inputs still make a valid case.
struct Cursor {
    const uint8_t *data;
    size_t size;

    uint8_t take() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    const uint8_t *take_span(size_t n) {
        if (n > size) n = size;
        const uint8_t *at = data;
        data += n;
        size -= n;
        return at;
    }
};

// True when [p, p + n) lies inside [base, base + base_size).
inline bool inside(const void *p, size_t n, const void *base, size_t base_size) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    const auto b = reinterpret_cast<uintptr_t>(base);
    return a >= b && n <= base_size && a - b <= base_size - n;
}

// The result a contract-breaking read returns for a request of `asked`
// bytes: always more than asked, from just over to the largest count.
inline uint32_t too_many(uint32_t asked, uint8_t kind) {
    switch (kind % 8) {
    case 0: return asked + 1;
    case 1: return asked + 2;
    case 2: return asked * 2;
    case 3: return asked + IN_BLOCK_SIZE;
    case 4: return asked + QUILLPACK_DECODE_IN_SIZE;
    case 5: return 0x80000000u;
    case 6: return 0xFFFFFFFEu;
    default: return 0xFFFFFFFFu;
    }
}

// A cyclic pattern of read sizes.  A pattern byte of 0 takes all that is
// asked, 1..127 that many bytes, 128..255 multiples of 128 bytes, so one
// pattern mixes tiny and block-sized deliveries.  No pattern: full reads.
struct ReadPattern {
    const uint8_t *sizes;
    size_t count;
    size_t next = 0;

    explicit ReadPattern(const uint8_t *s = nullptr, size_t n = 0) : sizes(s), count(n) {}

    uint32_t deliver(uint32_t asked, size_t available) {
        uint32_t n = asked;
        if (count != 0) {
            const uint8_t p = sizes[next++ % count];
            if (p != 0) n = p < 0x80 ? p : (p - 0x7Fu) * 128u;
        }
        if (n > asked) n = asked;
        if (n > available) n = static_cast<uint32_t>(available);
        return n;
    }
};

// The header's second byte for a dictionary size.
inline uint32_t dict_bits_of(uint32_t dict_size) {
    return dict_size == 1024 ? 4 : dict_size == 2048 ? 5 : 6;
}

struct Compressed {
    size_t delivered = 0;      // input bytes the reads delivered
    std::vector<uint8_t> stream;
};

// The input side of one compress_stream call, with its checks.
struct CompressCall {
    CompressWork *work = nullptr;
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    ReadPattern pattern;
    long bad_call = -1;        // index of a read that returns more than asked
    uint8_t excess = 0;        // how it breaks the contract: too_many()
    long calls = 0;
    bool ended = false;        // a read returned 0 (or broke the contract)
    size_t writes_after_end = 0;
    std::vector<uint32_t> write_sizes;
    std::vector<uint8_t> stream;

    static uint32_t read(unsigned char *buffer, uint32_t *size, void *param) {
        auto *c = static_cast<CompressCall *>(param);
        FUZZ_CHECK(!c->ended);
        // A block asks for IN_BLOCK_SIZE bytes, then for the rest of it.
        FUZZ_CHECK(*size == IN_BLOCK_SIZE - c->pos % IN_BLOCK_SIZE);
        FUZZ_CHECK(inside(buffer, *size, c->work->window, sizeof c->work->window));
        const uint32_t asked = *size;
        if (c->calls++ == c->bad_call) {
            // Places bytes as a careless reader might, then claims too many.
            const size_t n = std::min<size_t>(asked, c->size - c->pos);
            for (size_t i = 0; i < n; ++i) buffer[i] = c->data[c->pos + i];
            c->ended = true;
            return too_many(asked, c->excess);
        }
        const uint32_t n = c->pattern.deliver(asked, c->size - c->pos);
        for (uint32_t i = 0; i < n; ++i) buffer[i] = c->data[c->pos + i];
        c->pos += n;
        if (n == 0) c->ended = true;
        return n;
    }

    static uint32_t write(unsigned char *buffer, uint32_t *size, void *param) {
        auto *c = static_cast<CompressCall *>(param);
        FUZZ_CHECK(buffer == c->work->out_buf);
        FUZZ_CHECK(*size <= OUT_BLOCK_SIZE);
        c->write_sizes.push_back(*size);
        if (c->ended) ++c->writes_after_end;
        c->stream.insert(c->stream.end(), buffer, buffer + *size);
        return 0;  // ignored by the compressor
    }
};

// Compresses data[0..size) on the given work area and checks the calls the
// compressor made.
inline Compressed compress(CompressWork *work, const uint8_t *data, size_t size,
                           ReadPattern pattern, uint32_t mode, uint32_t dict_size,
                           long bad_call = -1, uint8_t excess = 0) {
    CompressCall c;
    c.work = work;
    c.data = data;
    c.size = size;
    c.pattern = pattern;
    c.bad_call = bad_call;
    c.excess = excess;
    // compress_stream keeps its two modes; the fast level has the internal entry.
    const auto entry = mode & QUILLPACK_FAST ? quillpack_internal_compress_stream : compress_stream;
    const uint32_t result = entry(&CompressCall::read, &CompressCall::write, work, &c, &mode, &dict_size);
    FUZZ_CHECK(result == COMPRESS_OK);
    FUZZ_CHECK(c.ended);
    // Full blocks while coding, then one final write of the rest, which
    // comes after the input has ended.
    FUZZ_CHECK(c.writes_after_end >= 1);
    for (size_t i = 0; i + 1 < c.write_sizes.size(); ++i)
        FUZZ_CHECK(c.write_sizes[i] == OUT_BLOCK_SIZE);
    FUZZ_CHECK(c.stream.size() >= 4);
    FUZZ_CHECK(c.stream[0] == (mode & ~QUILLPACK_FAST) && c.stream[1] == dict_bits_of(dict_size));
    Compressed out;
    out.delivered = c.pos;
    out.stream = std::move(c.stream);
    return out;
}

struct Decoded {
    uint32_t result = 0;
    uint64_t in_used = 0;
    uint64_t out_total = 0;
    uint32_t mode = 0;
    uint32_t dict_bits = 0;
    size_t delivered = 0;  // stream bytes the reads delivered
    std::vector<uint8_t> out;
};

// Same result, data and input used, however the reads divided the input.
inline bool same(const Decoded &a, const Decoded &b) {
    return a.result == b.result && a.in_used == b.in_used &&
           a.out_total == b.out_total && a.mode == b.mode && a.dict_bits == b.dict_bits &&
           a.out == b.out;
}

// The stream side of one quillpack_decode_stream call, with its checks.
struct DecodeCall {
    QuillpackDecodeWork *work = nullptr;
    const uint8_t *stream = nullptr;
    size_t size = 0;
    size_t pos = 0;
    ReadPattern pattern;
    size_t out_cap = 0;        // a write past this many bytes is refused
    long bad_call = -1;        // index of a read that returns more than asked
    uint8_t excess = 0;        // how it breaks the contract: too_many()
    long calls = 0;
    bool ended = false;        // a read returned 0 (or broke the contract)
    bool refused = false;      // a write was refused
    Decoded d;

    static uint32_t read(unsigned char *buffer, uint32_t *size, void *param) {
        auto *c = static_cast<DecodeCall *>(param);
        FUZZ_CHECK(!c->ended);
        FUZZ_CHECK(*size >= 1 && *size <= QUILLPACK_DECODE_IN_SIZE);
        FUZZ_CHECK(inside(buffer, *size, c->work, QUILLPACK_DECODE_WORK_SIZE));
        const uint32_t asked = *size;
        if (c->calls++ == c->bad_call) {
            c->ended = true;
            return too_many(asked, c->excess);
        }
        const uint32_t n = c->pattern.deliver(asked, c->size - c->pos);
        for (uint32_t i = 0; i < n; ++i) buffer[i] = c->stream[c->pos + i];
        c->pos += n;
        if (n == 0) c->ended = true;
        return n;
    }

    static uint32_t write(unsigned char *buffer, uint32_t *size, void *param) {
        auto *c = static_cast<DecodeCall *>(param);
        FUZZ_CHECK(!c->refused);
        FUZZ_CHECK(*size >= 1 && *size <= QUILLPACK_DECODE_OUT_SIZE + 517);
        FUZZ_CHECK(inside(buffer, *size, c->work, QUILLPACK_DECODE_WORK_SIZE));
        if (c->d.out.size() + *size > c->out_cap) {
            c->refused = true;
            return *size - 1;  // a short count
        }
        c->d.out.insert(c->d.out.end(), buffer, buffer + *size);
        return *size;
    }
};

// Decodes stream[0..size) through a checked reader and writer and checks
// what holds for every result.  The work area is malloc'd at its exact size
// so that an overrun shows under AddressSanitizer.
inline Decoded decode(const uint8_t *stream, size_t size, ReadPattern pattern,
                      size_t out_cap, long bad_call = -1, uint8_t excess = 0) {
    auto *work = static_cast<QuillpackDecodeWork *>(std::malloc(QUILLPACK_DECODE_WORK_SIZE));
    FUZZ_CHECK(work != nullptr);
    DecodeCall c;
    c.work = work;
    c.stream = stream;
    c.size = size;
    c.pattern = pattern;
    c.out_cap = out_cap;
    c.bad_call = bad_call;
    c.excess = excess;
    c.d.result = quillpack_decode_stream(&DecodeCall::read, &DecodeCall::write, work, &c);
    c.d.in_used = quillpack_decode_in_used(work);
    c.d.out_total = quillpack_decode_out_total(work);
    c.d.mode = quillpack_decode_mode(work);
    c.d.dict_bits = dict_bits_of(quillpack_decode_dict_size(work));
    c.d.delivered = c.pos;
    std::free(work);

    const uint32_t r = c.d.result;
    FUZZ_CHECK(r == QUILLPACK_OK || r == QUILLPACK_TRAILING_DATA || r == QUILLPACK_WRITE_FAILED ||
               r == QUILLPACK_TRUNCATED || r == QUILLPACK_BAD_HEADER || r == QUILLPACK_BAD_DISTANCE);
    FUZZ_CHECK(quillpack_result_text(r) != nullptr);
    // A refused write always stops decoding with that result, and only it.
    FUZZ_CHECK(c.refused == (r == QUILLPACK_WRITE_FAILED));
    FUZZ_CHECK(c.d.out_total == c.d.out.size());
    FUZZ_CHECK(c.d.in_used <= c.pos);
    if (r == QUILLPACK_OK) FUZZ_CHECK(c.ended && c.d.in_used == c.pos);
    if (r == QUILLPACK_TRAILING_DATA) FUZZ_CHECK(c.d.in_used < c.pos);
    if (r == QUILLPACK_OK || r == QUILLPACK_TRAILING_DATA) {
        FUZZ_CHECK(c.d.mode <= MODE_ASCII);
        FUZZ_CHECK(c.d.dict_bits >= 4 && c.d.dict_bits <= 6);
        FUZZ_CHECK(c.d.in_used >= 4);  // header and end code
    }
    return c.d;
}

// Decodes stream[0..size) with quillpack_decompress_buffer, which decodes
// in place, into a buffer of exactly `capacity` bytes (malloc'd, so that an
// overrun shows under AddressSanitizer), and checks what holds for every
// result.
inline Decoded buffer_decode(const uint8_t *stream, size_t size, size_t capacity) {
    auto *work = static_cast<QuillpackDecodeWork *>(std::malloc(QUILLPACK_DECODE_WORK_SIZE));
    auto *dst = static_cast<unsigned char *>(std::malloc(capacity + 1));
    FUZZ_CHECK(work != nullptr && dst != nullptr);
    Decoded d;
    size_t made = 0, used = 0;
    d.result = quillpack_decompress_buffer(dst, capacity, &made, stream, size, &used, work);
    FUZZ_CHECK(made <= capacity);
    if (d.result == QUILLPACK_DST_TOO_SMALL) FUZZ_CHECK(made == capacity);
    d.in_used = used;
    d.out_total = quillpack_decode_out_total(work);
    d.mode = quillpack_decode_mode(work);
    d.dict_bits = dict_bits_of(quillpack_decode_dict_size(work));
    d.out.assign(dst, dst + made);
    std::free(dst);
    std::free(work);
    return d;
}

// Decodes stream[0..size) through quillpack_decode_push, in pieces of input
// and of output room whose sizes come from the two patterns (0 means 1), on
// a work area of the exact size; the result is that of
// quillpack_decode_stream for the same bytes, with a failed write where the
// output passes out_cap.
inline Decoded push_decode(const uint8_t *stream, size_t size, ReadPattern in_pattern, ReadPattern out_pattern,
                           size_t out_cap) {
    auto *work = static_cast<QuillpackDecodeWork *>(std::malloc(QUILLPACK_DECODE_WORK_SIZE));
    FUZZ_CHECK(work != nullptr);
    quillpack_decode_begin(work);
    Decoded d;
    size_t fed = 0;
    const unsigned char *in = stream;
    size_t in_left = 0;
    unsigned char room[QUILLPACK_DECODE_OUT_SIZE];
    for (;;) {
        if (in_left == 0 && fed < size) {
            in = stream + fed;
            in_left = in_pattern.deliver(QUILLPACK_DECODE_IN_SIZE, size - fed);
            fed += in_left;
        }
        const size_t room_size = out_pattern.deliver(QUILLPACK_DECODE_OUT_SIZE, QUILLPACK_DECODE_OUT_SIZE);
        unsigned char *out = room;
        size_t out_left = room_size;
        uint32_t r = quillpack_decode_push(work, &in, &in_left, &out, &out_left);
        FUZZ_CHECK(out >= room && out <= room + room_size && out_left == room_size - static_cast<size_t>(out - room));
        d.out.insert(d.out.end(), room, out);
        if (d.out.size() > out_cap) {
            // quillpack_decode_stream's writer refuses the write that passes
            // the cap: keep what it would have taken.
            r = QUILLPACK_WRITE_FAILED;
        } else if (r == QUILLPACK_OUTPUT_FULL || (r == QUILLPACK_NEED_INPUT && fed < size)) {
            continue;
        } else if (r == QUILLPACK_NEED_INPUT) {
            // Everything decoded is out already, so the end call has
            // nothing to hand out.
            unsigned char *none = room;
            size_t none_left = 0;
            r = quillpack_decode_end(work, &none, &none_left);
        }
        if (r == QUILLPACK_OK && fed < size) r = QUILLPACK_TRAILING_DATA;
        FUZZ_CHECK(r != QUILLPACK_TRAILING_DATA || in_left + size - fed > 0);
        d.result = r;
        break;
    }
    d.in_used = quillpack_decode_in_used(work);
    d.out_total = quillpack_decode_out_total(work);
    d.mode = quillpack_decode_mode(work);
    d.dict_bits = dict_bits_of(quillpack_decode_dict_size(work));
    d.delivered = fed;
    std::free(work);
    return d;
}

}  // namespace fuzz

#endif
