// Test support: drives compress_stream and quillpack_decode_stream over byte vectors,
// records every call the library makes, and reads a stream back as tokens.
#ifndef QUILLPACK_TEST_HARNESS_H
#define QUILLPACK_TEST_HARNESS_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "codes.h"
#include "decode_state.h"
#include "quillpack/compress.h"
#include "quillpack/internal.h"

namespace qtest {

using Bytes = std::vector<uint8_t>;

inline Bytes bytes_of(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Parses pairs of hex digits; a space is skipped one at a time, so "00 04" and "0004" both give
// the bytes 0 and 4. The pairs must stay aligned: a pair that starts with a non-hex character
// makes std::stoul throw.
inline Bytes from_hex(const std::string &hex) {
    Bytes out;
    for (size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') { ++i; continue; }
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Writes the form the expected streams are written in: upper case, one space between bytes, none
// at either end. The bytes 0, 4 give "00 04", and an empty vector gives an empty string.
inline std::string to_hex(const Bytes &b) {
    std::string s;
    // Room for a space, two digits and the terminating null.
    char buf[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        s += buf;
    }
    return s;
}

// How a read function divides its deliveries: given the count asked and the
// bytes left, how many to deliver (at least 1 while bytes remain).
using Split = std::function<uint32_t(uint32_t asked, size_t left)>;
inline Split whole_reads() { return [](uint32_t asked, size_t left) { return static_cast<uint32_t>(std::min<size_t>(asked, left)); }; }
// Ignores how many bytes are left, so callers have to handle the end of input before they ask for
// a split.
inline Split one_byte_reads() { return [](uint32_t, size_t) { return 1u; }; }
// The generator sits behind a shared_ptr because std::function copies its callable; copies of one
// Split then continue a single sequence instead of each replaying it from the seed.
inline Split random_reads(uint32_t seed) {
    auto rng = std::make_shared<std::mt19937>(seed);
    return [rng](uint32_t asked, size_t left) {
        const uint32_t cap = static_cast<uint32_t>(std::min<size_t>(asked, left));
        // The range is valid only while cap is at least 1, hence the callers' check for remaining
        // bytes first.
        std::uniform_int_distribution<uint32_t> pick(1, cap);
        // Mostly small pieces, sometimes the rest of the block.
        return (*rng)() % 4 == 0 ? cap : std::min(cap, pick(*rng) % 97 + 1);
    };
}

struct Call {
    bool is_read;
    uint32_t count;  // read: asked; write: handed over
};

// State behind the void pointer given to compress_stream. It borrows input and work, so both must
// outlive the call.
struct Recorder {
    const Bytes *input = nullptr;
    size_t pos = 0;
    Split split = whole_reads();
    Bytes output;
    std::vector<Call> calls;
    bool count_pointer_was_out_pos = false;
    const CompressWork *work = nullptr;
};

inline uint32_t record_read(unsigned char *buffer, uint32_t *size, void *param) {
    auto *r = static_cast<Recorder *>(param);
    // The asked count is saved before *size is overwritten below. The call that finds no input
    // left is recorded too.
    r->calls.push_back({true, *size});
    const size_t left = r->input->size() - r->pos;
    if (left == 0) return 0;
    const uint32_t n = r->split(*size, left);
    std::memcpy(buffer, r->input->data() + r->pos, n);
    r->pos += n;
    *size = 12345;  // the library must not read the count back
    return n;
}

inline uint32_t record_write(unsigned char *buffer, uint32_t *size, void *param) {
    auto *r = static_cast<Recorder *>(param);
    r->calls.push_back({false, *size});
    // Overwritten on each write, so after the run it describes the last write only. It stays false
    // when no work area was set or nothing was written.
    r->count_pointer_was_out_pos = r->work && size == &r->work->out_pos;
    r->output.insert(r->output.end(), buffer, buffer + *size);
    return 0;  // ignored by the compressor
}

struct Compressed {
    uint32_t result;
    Bytes stream;
    std::vector<Call> calls;
    bool final_count_is_out_pos;
};

// A work area that can be filled with a byte pattern before a call.
struct WorkArea {
    std::unique_ptr<CompressWork> work = std::make_unique<CompressWork>();
    // Covers the whole structure, so bytes the compressor reads before writing them hold a known
    // value. That value can change the stream: "abcXabcYabc" has 9F near its end over zeros and BF
    // over 0x58.
    explicit WorkArea(uint8_t fill = 0) { std::memset(work.get(), fill, sizeof *work); }
    CompressWork *get() { return work.get(); }
};

inline Compressed compress(const Bytes &input, uint32_t mode, uint32_t dict, CompressWork *work,
                           Split split = whole_reads()) {
    Recorder r;
    r.input = &input;
    r.split = std::move(split);
    r.work = work;
    const uint32_t mode_given = mode, dict_given = dict;
    // compress_stream keeps its two modes; the fast level has the internal entry.
    const auto entry = mode & QUILLPACK_FAST ? quillpack_internal_compress_stream : compress_stream;
    const uint32_t result = entry(record_read, record_write, work, &r, &mode, &dict);
    EXPECT_EQ(mode, mode_given) << "the mode is only read";
    EXPECT_EQ(dict, dict_given) << "the dictionary size is only read";
    return {result, r.output, r.calls, r.count_pointer_was_out_pos};
}

// On a fresh work area filled with `fill`.
inline Compressed compress_over(const Bytes &input, uint32_t mode, uint32_t dict, uint8_t fill,
                                Split split = whole_reads()) {
    WorkArea area(fill);
    return compress(input, mode, dict, area.get(), std::move(split));
}

// On a fresh, zero-filled work area.
inline Compressed compress(const Bytes &input, uint32_t mode, uint32_t dict, Split split = whole_reads()) {
    return compress_over(input, mode, dict, 0, std::move(split));
}

struct Decoded {
    uint32_t result;
    Bytes data;
    uint64_t in_used;
    uint64_t out_total;
    uint32_t mode, dict_size;
    uint32_t largest_write;  // the most bytes handed over by one write call
};

// The token loop's builds this CPU runs, the portable one first.
inline std::vector<uint32_t> decode_cpus() {
    std::vector<uint32_t> cpus{quillpack::DECODE_CPU_PORTABLE};
    if (quillpack::decode_cpu_runs(quillpack::DECODE_CPU_BMI2)) cpus.push_back(quillpack::DECODE_CPU_BMI2);
    return cpus;
}

// quillpack_decode_stream on one build of the token loop.
inline Decoded decode_on(uint32_t cpu, const Bytes &stream, Split split) {
    struct Ctx {
        const Bytes *in;
        size_t pos;
        Split split;
        Bytes out;
        uint32_t largest;
    } ctx{&stream, 0, std::move(split), {}, 0};
    auto rd = [](unsigned char *buf, uint32_t *size, void *p) -> uint32_t {
        auto *c = static_cast<Ctx *>(p);
        const size_t left = c->in->size() - c->pos;
        if (left == 0) return 0;
        const uint32_t n = c->split(*size, left);
        std::memcpy(buf, c->in->data() + c->pos, n);
        c->pos += n;
        return n;
    };
    auto wr = [](unsigned char *buf, uint32_t *size, void *p) -> uint32_t {
        auto *c = static_cast<Ctx *>(p);
        c->largest = std::max(c->largest, *size);
        c->out.insert(c->out.end(), buf, buf + *size);
        return *size;
    };
    auto work = std::make_unique<QuillpackDecodeWork>();
    std::memset(work.get(), 0xCD, sizeof *work);
    const uint32_t result = quillpack::decode_stream_on(cpu, rd, wr, work.get(), &ctx);
    return {result,
            ctx.out,
            quillpack_decode_in_used(work.get()),
            quillpack_decode_out_total(work.get()),
            quillpack_decode_mode(work.get()),
            quillpack_decode_dict_size(work.get()),
            ctx.largest};
}

// quillpack_decompress_buffer on one build, into exactly `capacity` bytes
// (no buffer when `counting`), so that a write past them is caught.
inline Decoded decode_buffer_on(uint32_t cpu, const Bytes &stream, size_t capacity, bool counting = false) {
    auto work = std::make_unique<QuillpackDecodeWork>();
    std::memset(work.get(), 0xCD, sizeof *work);
    auto dst = std::make_unique<unsigned char[]>(capacity + 1);
    size_t made = 0, used = 0;
    const uint32_t result = quillpack::decompress_buffer_on(cpu, counting ? nullptr : dst.get(), capacity, &made,
                                                            stream.data(), stream.size(), &used, work.get());
    return {result, counting ? Bytes(made) : Bytes(dst.get(), dst.get() + made), used,
            quillpack_decode_out_total(work.get()), quillpack_decode_mode(work.get()),
            quillpack_decode_dict_size(work.get()), 0};
}

inline void expect_same_decode(const Decoded &got, const Decoded &want, const std::string &how) {
    EXPECT_EQ(got.result, want.result) << how;
    EXPECT_TRUE(got.data == want.data) << how;
    EXPECT_EQ(got.in_used, want.in_used) << how;
    EXPECT_EQ(got.out_total, want.out_total) << how;
    EXPECT_EQ(got.mode, want.mode) << how;
    EXPECT_EQ(got.dict_size, want.dict_size) << how;
}

// Decodes with quillpack_decode_stream on the portable build, and checks
// that every other build and the buffer decoder (in place, with room to
// spare, exactly enough room, one byte too few, and counting) give the
// same.
inline Decoded decode(const Bytes &stream, Split split = whole_reads()) {
    const Decoded d = decode_on(quillpack::DECODE_CPU_PORTABLE, stream, split);
    const bool complete = d.result == QUILLPACK_OK || d.result == QUILLPACK_TRAILING_DATA;
    for (const uint32_t cpu : decode_cpus()) {
        const std::string on = " (build " + std::to_string(cpu) + ")";
        if (cpu != quillpack::DECODE_CPU_PORTABLE) expect_same_decode(decode_on(cpu, stream, split), d, "stream" + on);
        expect_same_decode(decode_buffer_on(cpu, stream, d.data.size() + 5000), d, "buffer with room" + on);
        const Decoded counted = decode_buffer_on(cpu, stream, 0, true);
        EXPECT_EQ(counted.result, d.result) << "counting buffer" << on;
        EXPECT_EQ(counted.data.size(), d.data.size()) << "counting buffer" << on;
        EXPECT_EQ(counted.in_used, d.in_used) << "counting buffer" << on;
        if (!complete) continue;
        expect_same_decode(decode_buffer_on(cpu, stream, d.data.size()), d, "buffer of the exact size" + on);
        if (d.data.empty()) continue;
        const Decoded small = decode_buffer_on(cpu, stream, d.data.size() - 1);
        EXPECT_EQ(small.result, QUILLPACK_DST_TOO_SMALL) << on;
        EXPECT_TRUE(small.data == Bytes(d.data.begin(), d.data.end() - 1)) << "buffer one byte short" << on;
    }
    return d;
}

// A stream read back as tokens, independently of the library's decoder.
struct Token {
    // Zero works as the literal mark because no match has that length; by_offset and describe both
    // test it.
    uint32_t length;    // 0 for a literal
    uint32_t value;     // the literal's byte, or the match's distance
    bool operator==(const Token &) const = default;
};
inline Token lit(uint8_t b) { return {0, b}; }
inline Token match(uint32_t length, uint32_t distance) { return {length, distance}; }

// A match of 516 at distance 2 followed by the byte 0x80 prints as "M(516,2) L(128) ".
inline std::string describe(const std::vector<Token> &tokens) {
    std::string s;
    for (const Token &t : tokens)
        s += t.length ? "M(" + std::to_string(t.length) + "," + std::to_string(t.value) + ") "
                      : "L(" + std::to_string(t.value) + ") ";
    return s;
}

// Bits are taken from the lowest bit of each byte upwards. In 00 04 82 02 FE 01 the body starts 0,
// then 1 0 0 0 0 0 1 0: a literal flag and the byte 0x41, 'A'.
class TokenReader {
public:
    explicit TokenReader(const Bytes &s) : s_(s) {}
    std::vector<Token> read_all() {
        using namespace quillpack;
        std::vector<Token> out;
        const uint32_t mode = s_.at(0), dict_bits = s_.at(1);
        // Skips the two header bytes, and lets read_all be called again from the start.
        bit_ = 16;
        for (;;) {
            if (bit() == 0) {
                if (mode == MODE_BINARY) {
                    out.push_back(lit(static_cast<uint8_t>(plain(8))));
                } else {
                    out.push_back(lit(static_cast<uint8_t>(prefix(ASCII_CODE_BITS, ASCII_CODES))));
                }
                continue;
            }
            const uint32_t g = prefix(LENGTH_CODE_BITS, LENGTH_CODES);
            const uint32_t length = LENGTH_BASE[g] + plain(LENGTH_EXTRA_BITS[g]);
            // The end mark is coded as a length and has no distance after it, so this test must
            // come before the distance is read.
            if (length == END_LENGTH) break;
            const uint32_t high = prefix(DISTANCE_CODE_BITS, DISTANCE_CODES);
            // Length 2 always uses 2 low bits, whatever the dictionary. Distances are stored less
            // one: 256 is 255, high part 63 and low part 3.
            const uint32_t low_bits = length == 2 ? 2 : dict_bits;
            out.push_back(match(length, ((high << low_bits) | plain(low_bits)) + 1));
        }
        return out;
    }

private:
    uint32_t bit() {
        // Bounds-checked access: a stream that stops before its end mark throws instead of reading
        // past the vector.
        const uint32_t b = (s_.at(bit_ / 8) >> (bit_ % 8)) & 1;
        ++bit_;
        return b;
    }
    uint32_t plain(uint32_t n) {
        uint32_t v = 0;
        // The first bit read is the lowest, the opposite of the order in prefix.
        for (uint32_t i = 0; i < n; ++i) v |= bit() << i;
        return v;
    }
    // Reads a code most significant bit first and finds the symbol whose
    // stored (reversed) code and length it matches.
    template <typename Lengths, typename Codes>
    uint32_t prefix(const Lengths &lengths, const Codes &codes) {
        uint32_t code = 0;
        for (uint32_t len = 1; len <= 16; ++len) {
            // Stream bits 1, 1, 0 build binary 110, which matches a 3-bit symbol stored as 011.
            code = (code << 1) | bit();
            for (size_t s = 0; s < lengths.size(); ++s)
                if (lengths[s] == len && quillpack::reverse_bits(codes[s], len) == code)
                    return static_cast<uint32_t>(s);
        }
        throw std::runtime_error("no code matches");
    }
    // A reference, so the stream must outlive the reader.
    const Bytes &s_;
    size_t bit_ = 0;
};

inline std::vector<Token> tokens_of(const Bytes &stream) { return TokenReader(stream).read_all(); }

// Takes the remainder of raw mt19937 output, which the standard fixes, so a seed gives the same
// bytes everywhere. The alphabet must be 1 to 256; results lie below it.
inline Bytes random_bytes(size_t n, uint32_t seed, uint32_t alphabet = 256) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &x : b) x = static_cast<uint8_t>(rng() % alphabet);
    return b;
}

// Text-like bytes: words of a small vocabulary, CR LF among them.
inline Bytes text_of(size_t n, uint32_t seed) {
    const char *words[] = {"the ", "quill ", "pack ", "stream ", "of ", "bytes ", "\r\n", "dictionary "};
    std::mt19937 rng(seed);
    Bytes text;
    while (text.size() < n) {
        const char *w = words[rng() % 8];
        text.insert(text.end(), w, w + std::strlen(w));
    }
    // Cuts the last word to reach exactly n bytes, which can leave a CR without its LF.
    text.resize(n);
    return text;
}

// A frame written from the layout in docs/container-format.md, without the
// library's writer: little-endian fields, CRC-32 as the document gives it.
// Each chunk is a type byte and its stored bytes; `data` is what the
// trailer's size and CRC describe.
inline void le(Bytes &b, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline Bytes hand_frame(uint8_t mode, uint8_t dict_bits, uint8_t chunk_log,
                        const std::vector<std::pair<uint8_t, Bytes>> &chunks, const Bytes &data) {
    Bytes f = {0x89, 0x51, 0x50, 0x4B, 1, mode, dict_bits, chunk_log};
    le(f, quillpack_crc32(0, f.data(), f.size()), 4);
    for (const auto &[type, stored] : chunks) {
        const size_t start = f.size();
        f.push_back(type);
        le(f, stored.size(), 4);
        f.insert(f.end(), stored.begin(), stored.end());
        le(f, quillpack_crc32(0, f.data() + start, f.size() - start), 4);
    }
    f.push_back(0);
    le(f, data.size(), 8);
    le(f, quillpack_crc32(0, data.data(), data.size()), 4);
    return f;
}

inline constexpr uint32_t MODES[] = {MODE_BINARY, MODE_ASCII};
inline constexpr uint32_t DICTS[] = {1024, 2048, 4096};

}  // namespace qtest

#endif
