// The checked container: round trips through every interface, the growth
// bound, concatenated frames, detection of every single-byte change and of
// every truncation, the header check, CRC combining, a frame assembled by
// hand from the format document, and the push interface against the
// buffer functions.
#include <gtest/gtest.h>

#include <cstring>

#include "harness.h"

using namespace qtest;

namespace {

constexpr uint32_t KiB64 = QUILLPACK_CONTAINER_CHUNK_MIN;

// A work area: 8-byte aligned bytes.
struct Area {
    std::vector<uint64_t> words;
    explicit Area(size_t size, uint8_t fill = 0xA5) : words((size + 7) / 8) {
        std::memset(words.data(), fill, size);
    }
    void *get() { return words.data(); }
    size_t size() const { return words.size() * 8; }
};
Area writer_area(uint32_t chunk) { return Area(quillpack_container_write_work_size(chunk)); }
Area reader_area(uint32_t chunk) { return Area(quillpack_container_read_work_size(chunk)); }

uint32_t crc_of(const uint8_t *p, size_t n) {
    const uint32_t len = static_cast<uint32_t>(n), start = 0xFFFFFFFF;
    return ~crc32_accumulate(p, &len, &start);
}
uint32_t crc_of(const Bytes &b) { return crc_of(b.data(), b.size()); }

Bytes pack(const Bytes &input, uint32_t mode, uint32_t dict, uint32_t chunk) {
    Area area = writer_area(chunk);
    Bytes out(quillpack_container_compress_bound(input.size(), chunk));
    size_t size = 0;
    const uint32_t r = quillpack_container_compress_buffer(out.data(), out.size(), &size,
                                                           input.data(), input.size(), mode, dict,
                                                           chunk, area.get(), area.size());
    EXPECT_EQ(r, QUILLPACK_CONTAINER_OK) << quillpack_container_result_text(r);
    out.resize(size);
    return out;
}

struct Unpacked {
    uint32_t result;
    Bytes data;
    size_t used;
};

// Counts first, then decodes into a buffer one byte larger than needed.
Unpacked unpack(const Bytes &frames, uint32_t chunk = 1u << 20) {
    Area area = reader_area(chunk);
    size_t counted = 0, used = 0;
    const uint32_t counting = quillpack_container_decompress_buffer(
        nullptr, 0, &counted, frames.data(), frames.size(), &used, area.get(), area.size());
    if (counting != QUILLPACK_CONTAINER_OK && counting != QUILLPACK_CONTAINER_TRAILING_DATA)
        return {counting, {}, used};
    Unpacked u{0, Bytes(counted + 1), 0};
    size_t size = 0;
    u.result = quillpack_container_decompress_buffer(u.data.data(), u.data.size(), &size,
                                                     frames.data(), frames.size(), &u.used,
                                                     area.get(), area.size());
    u.data.resize(size);
    return u;
}

// The pull interfaces over byte vectors.
struct PullIo {
    explicit PullIo(const Bytes *input) : in(input) {}
    const Bytes *in;
    size_t pos = 0;
    Split split = whole_reads();
    Bytes out;
    size_t write_limit = SIZE_MAX;  // writes fail past this many bytes
    bool read_after_end = false;
    bool ended = false;
};

uint32_t pull_read(unsigned char *buffer, uint32_t *size, void *param) {
    auto *io = static_cast<PullIo *>(param);
    if (io->ended) io->read_after_end = true;
    const size_t left = io->in->size() - io->pos;
    if (left == 0) {
        io->ended = true;
        return 0;
    }
    const uint32_t n = io->split(*size, left);
    std::memcpy(buffer, io->in->data() + io->pos, n);
    io->pos += n;
    return n;
}

uint32_t pull_write(unsigned char *buffer, uint32_t *size, void *param) {
    auto *io = static_cast<PullIo *>(param);
    EXPECT_GT(*size, 0u);
    if (io->out.size() + *size > io->write_limit) return *size - 1;
    io->out.insert(io->out.end(), buffer, buffer + *size);
    return *size;
}

struct Pulled {
    uint32_t result;
    Bytes data;
    size_t read_to;  // where the input stands afterwards
    uint32_t chunk;
    uint64_t in_used;
};

Pulled pull_decompress(const Bytes &frame, Split split = whole_reads(), uint32_t chunk = KiB64) {
    Area area = reader_area(chunk);
    PullIo io(&frame);
    io.split = std::move(split);
    const uint32_t r = quillpack_container_decompress(pull_read, pull_write, area.get(),
                                                      area.size(), &io);
    EXPECT_FALSE(io.read_after_end);
    return {r, io.out, io.pos, quillpack_container_chunk_number(area.get()),
            quillpack_container_in_used(area.get())};
}

Bytes pull_compress(const Bytes &input, uint32_t mode, uint32_t dict, uint32_t chunk,
                    Split split = whole_reads()) {
    Area area = writer_area(chunk);
    PullIo io(&input);
    io.split = std::move(split);
    EXPECT_EQ(quillpack_container_compress(pull_read, pull_write, area.get(), area.size(), &io,
                                           mode, dict, chunk),
              QUILLPACK_CONTAINER_OK);
    EXPECT_FALSE(io.read_after_end);
    EXPECT_EQ(quillpack_container_in_used(area.get()), input.size());
    EXPECT_EQ(quillpack_container_out_total(area.get()), io.out.size());
    return io.out;
}

// Push calls with input and output divided at random; pieces of 0 and 1
// bytes are frequent.
size_t piece(std::mt19937 &rng, size_t left) {
    const uint32_t kind = rng() % 8;
    size_t n = kind < 3 ? kind : kind < 6 ? rng() % 300 : rng() % 200000;
    return std::min(n, left);
}

Bytes push_compress(const Bytes &input, uint32_t mode, uint32_t dict, uint32_t chunk,
                    uint32_t seed) {
    std::mt19937 rng(seed);
    Area area = writer_area(chunk);
    EXPECT_EQ(quillpack_container_encoder_init(area.get(), area.size(), mode, dict, chunk),
              QUILLPACK_CONTAINER_OK);
    Bytes out, room(200000);
    size_t pos = 0;
    for (int calls = 0;; ++calls) {
        EXPECT_LT(calls, 10000000);
        const size_t give = piece(rng, input.size() - pos);
        const bool finish = pos + give == input.size() && rng() % 2;
        const size_t cap = piece(rng, room.size());
        size_t used = 0, written = 0;
        const uint32_t r = quillpack_container_encode(area.get(), input.data() + pos, give, &used,
                                                      cap ? room.data() : nullptr, cap, &written,
                                                      finish);
        EXPECT_LE(used, give);
        EXPECT_LE(written, cap);
        pos += used;
        out.insert(out.end(), room.begin(), room.begin() + written);
        if (r == QUILLPACK_CONTAINER_OK) break;
        if (r == QUILLPACK_CONTAINER_NEED_INPUT) EXPECT_EQ(used, give);
        else if (r == QUILLPACK_CONTAINER_OUTPUT_FULL) EXPECT_EQ(written, cap);
        else ADD_FAILURE() << quillpack_container_result_text(r);
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_EQ(pos, input.size());
    return out;
}

Unpacked push_decompress(const Bytes &frames, uint32_t seed, uint32_t chunk = 1u << 20) {
    std::mt19937 rng(seed);
    Area area = reader_area(chunk);
    EXPECT_EQ(quillpack_container_decoder_init(area.get(), area.size()), QUILLPACK_CONTAINER_OK);
    Unpacked u{QUILLPACK_CONTAINER_NEED_INPUT, {}, 0};
    Bytes room(200000);
    for (int calls = 0; calls < 10000000; ++calls) {
        const size_t give = piece(rng, frames.size() - u.used);
        const size_t cap = piece(rng, room.size());
        size_t used = 0, written = 0;
        u.result = quillpack_container_decode(area.get(), frames.data() + u.used, give, &used,
                                              room.data(), cap, &written);
        u.used += used;
        u.data.insert(u.data.end(), room.begin(), room.begin() + written);
        if (u.result == QUILLPACK_CONTAINER_OUTPUT_FULL) continue;
        if (u.result == QUILLPACK_CONTAINER_NEED_INPUT || u.result == QUILLPACK_CONTAINER_OK) {
            if (u.used == frames.size()) break;
            continue;
        }
        break;  // an error
    }
    if (u.result == QUILLPACK_CONTAINER_NEED_INPUT || u.result == QUILLPACK_CONTAINER_OK)
        u.result = quillpack_container_decoder_end(area.get());  // the input has ended
    return u;
}

// Text-like data that compresses, with a random stretch that does not.
Bytes mixed_input(size_t n, uint32_t seed) {
    Bytes b;
    const char *words[] = {"container ", "chunk ", "check ", "sum ", "frame ", "\n"};
    std::mt19937 rng(seed);
    while (b.size() < n) {
        if (rng() % 400 == 0) {
            const Bytes r = random_bytes(rng() % 600, rng());
            b.insert(b.end(), r.begin(), r.end());
        } else {
            const char *w = words[rng() % 6];
            b.insert(b.end(), w, w + std::strlen(w));
        }
    }
    b.resize(n);
    return b;
}

size_t stored_size_of(size_t n, uint32_t chunk) {
    return 25 + n + 9 * ((n + chunk - 1) / chunk);
}

// ----------------------------------------------------------------- tests

TEST(Container, RoundTripsInAllSettingsAtChunkBoundaries) {
    for (uint32_t mode : {MODE_BINARY, MODE_ASCII, MODE_BINARY | QUILLPACK_FAST, MODE_ASCII | QUILLPACK_FAST})
        for (uint32_t dict : DICTS)
            for (size_t n : {size_t{0}, size_t{1}, size_t{KiB64 - 1}, size_t{KiB64},
                             size_t{KiB64 + 1}, size_t{3 * KiB64 + 5}}) {
                SCOPED_TRACE(testing::Message() << mode << " " << dict << " " << n);
                const Bytes input = mixed_input(n, static_cast<uint32_t>(n + mode + dict));
                const Bytes frame = pack(input, mode, dict, KiB64);
                EXPECT_EQ(frame.at(5), mode & ~QUILLPACK_FAST) << "the frame holds the mode alone";
                EXPECT_LE(frame.size(), quillpack_container_compress_bound(n, KiB64));
                if (n > 1000) {
                    EXPECT_LT(frame.size(), n / 2);
                }
                EXPECT_EQ(pull_compress(input, mode, dict, KiB64, random_reads(7)), frame);
                const Unpacked u = unpack(frame);
                EXPECT_EQ(u.result, QUILLPACK_CONTAINER_OK);
                EXPECT_EQ(u.data, input);
                EXPECT_EQ(u.used, frame.size());
                const Pulled p = pull_decompress(frame, random_reads(9));
                EXPECT_EQ(p.result, QUILLPACK_CONTAINER_OK);
                EXPECT_EQ(p.data, input);
                EXPECT_EQ(p.read_to, frame.size());
            }
}

TEST(Container, LargestChunkSize) {
    constexpr uint32_t big = QUILLPACK_CONTAINER_CHUNK_MAX;
    for (size_t n : {size_t{1}, size_t{big} + 1}) {
        Bytes input(n, 'q');
        for (size_t i = 0; i < n; i += 4099) input[i] = static_cast<uint8_t>(i >> 12);
        const Bytes frame = pack(input, MODE_BINARY, 4096, big);
        const Unpacked u = unpack(frame, big);
        EXPECT_EQ(u.result, QUILLPACK_CONTAINER_OK);
        EXPECT_TRUE(u.data == input);
        QuillpackContainerHeader h;
        ASSERT_EQ(quillpack_container_read_header(frame.data(), frame.size(), &h),
                  QUILLPACK_CONTAINER_OK);
        EXPECT_EQ(h.chunk_size, big);
    }
}

TEST(Container, IncompressibleDataGrowsOnlyByTheBound) {
    const Bytes random = random_bytes(3 * KiB64 + 77, 5);
    Bytes high = random_bytes(KiB64 + 3, 6);
    for (auto &b : high) b |= 0x80;  // the ASCII code's longest literals
    for (const Bytes *input : {&random, static_cast<const Bytes *>(&high)})
        for (uint32_t mode : MODES)
            for (uint32_t dict : DICTS) {
                const Bytes frame = pack(*input, mode, dict, KiB64);
                EXPECT_EQ(frame.size(), stored_size_of(input->size(), KiB64));
                EXPECT_EQ(frame.size(), quillpack_container_compress_bound(input->size(), KiB64));
                EXPECT_EQ(unpack(frame).data, *input);
            }
}

TEST(Container, BoundAndWorkSizes) {
    EXPECT_EQ(quillpack_container_compress_bound(0, KiB64), 25u);
    EXPECT_EQ(quillpack_container_compress_bound(KiB64, KiB64), 25u + KiB64 + 9);
    EXPECT_EQ(quillpack_container_compress_bound(KiB64 + 1, KiB64), 25u + KiB64 + 1 + 18);
    EXPECT_EQ(quillpack_container_compress_bound(SIZE_MAX - 20, KiB64), 0u);
    for (uint32_t bad : {0u, 1u, KiB64 / 2, KiB64 + 1, 3u << 20, QUILLPACK_CONTAINER_CHUNK_MAX * 2u}) {
        EXPECT_EQ(quillpack_container_compress_bound(10, bad), 0u);
        EXPECT_EQ(quillpack_container_read_work_size(bad), 0u);
        EXPECT_EQ(quillpack_container_write_work_size(bad), 0u);
    }
    EXPECT_EQ(quillpack_container_read_work_size(1u << 20),
              QUILLPACK_CONTAINER_READ_WORK_SIZE(1u << 20));
    EXPECT_EQ(quillpack_container_read_work_size(1u << 20), 2166784u);
    EXPECT_EQ(quillpack_container_write_work_size(1u << 20), 2146304u);
}

TEST(Container, RefusedArguments) {
    Area area = writer_area(KiB64);
    Bytes out(100);
    size_t size;
    struct Case {
        uint32_t mode, dict, chunk;
        size_t work;
        uint32_t result;
    } cases[] = {
        {MODE_BINARY, 1000, KiB64, area.size(), QUILLPACK_CONTAINER_BAD_DICT_SIZE},
        {7, 1000, KiB64, area.size(), QUILLPACK_CONTAINER_BAD_DICT_SIZE},
        {7, 2048, KiB64, area.size(), QUILLPACK_CONTAINER_BAD_MODE},
        {MODE_ASCII, 2048, KiB64 + 1, area.size(), QUILLPACK_CONTAINER_BAD_CHUNK_SIZE},
        {MODE_ASCII, 2048, KiB64, area.size() - 8, QUILLPACK_CONTAINER_WORK_TOO_SMALL},
        {MODE_ASCII, 2048, KiB64 * 2, area.size(), QUILLPACK_CONTAINER_WORK_TOO_SMALL},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(quillpack_container_compress_buffer(out.data(), out.size(), &size, out.data(), 1,
                                                      c.mode, c.dict, c.chunk, area.get(), c.work),
                  c.result);
        PullIo io(&out);
        EXPECT_EQ(quillpack_container_compress(pull_read, pull_write, area.get(), c.work, &io,
                                               c.mode, c.dict, c.chunk),
                  c.result);
        EXPECT_EQ(io.pos, 0u);
        EXPECT_TRUE(io.out.empty());
    }
    EXPECT_EQ(quillpack_container_decoder_init(area.get(), quillpack_container_read_work_size(KiB64) - 1),
              QUILLPACK_CONTAINER_WORK_TOO_SMALL);
}

TEST(Container, DestinationTooSmallByOneAndCountingDecode) {
    const Bytes input = mixed_input(2 * KiB64 + 9, 3);
    const Bytes frame = pack(input, MODE_ASCII, 2048, KiB64);
    Area w = writer_area(KiB64);
    Bytes out(frame.size() - 1);
    size_t size = 0;
    EXPECT_EQ(quillpack_container_compress_buffer(out.data(), out.size(), &size, input.data(),
                                                  input.size(), MODE_ASCII, 2048, KiB64, w.get(),
                                                  w.size()),
              QUILLPACK_CONTAINER_DST_TOO_SMALL);
    Area r = reader_area(KiB64);
    Bytes data(input.size() - 1);
    size_t used = 0;
    EXPECT_EQ(quillpack_container_decompress_buffer(data.data(), data.size(), &size, frame.data(),
                                                    frame.size(), &used, r.get(), r.size()),
              QUILLPACK_CONTAINER_DST_TOO_SMALL);
    EXPECT_EQ(quillpack_container_decompress_buffer(nullptr, 0, &size, frame.data(), frame.size(),
                                                    &used, r.get(), r.size()),
              QUILLPACK_CONTAINER_OK);
    EXPECT_EQ(size, input.size());
    EXPECT_EQ(used, frame.size());
}

TEST(Container, WriteFailures) {
    const Bytes input = mixed_input(2 * KiB64 + 9, 4);
    const Bytes frame = pack(input, MODE_BINARY, 1024, KiB64);
    for (size_t limit : {size_t{0}, size_t{11}, size_t{12}, frame.size() - 1}) {
        Area w = writer_area(KiB64);
        PullIo io(&input);
        io.write_limit = limit;
        EXPECT_EQ(quillpack_container_compress(pull_read, pull_write, w.get(), w.size(), &io,
                                               MODE_BINARY, 1024, KiB64),
                  QUILLPACK_CONTAINER_WRITE_FAILED);
    }
    Area r = reader_area(KiB64);
    PullIo io(&frame);
    io.write_limit = KiB64 + 1;
    EXPECT_EQ(quillpack_container_decompress(pull_read, pull_write, r.get(), r.size(), &io),
              QUILLPACK_CONTAINER_WRITE_FAILED);
    EXPECT_EQ(quillpack_container_chunk_number(r.get()), 2u);
    EXPECT_EQ(io.out.size(), KiB64);
}

TEST(Container, ConcatenatedFrames) {
    const Bytes a = mixed_input(KiB64 + 100, 1), b = random_bytes(300, 2), c = mixed_input(5000, 3);
    Bytes frames = pack(a, MODE_ASCII, 4096, KiB64);
    const size_t first = frames.size();
    for (const Bytes &f : {pack({}, MODE_BINARY, 1024, KiB64), pack(b, MODE_BINARY, 2048, 1u << 20),
                           pack(c, MODE_ASCII, 1024, KiB64 * 4)})
        frames.insert(frames.end(), f.begin(), f.end());
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), c.begin(), c.end());

    const Unpacked u = unpack(frames);
    EXPECT_EQ(u.result, QUILLPACK_CONTAINER_OK);
    EXPECT_EQ(u.data, all);
    for (uint32_t seed : {1u, 2u, 3u}) {
        const Unpacked p = push_decompress(frames, seed);
        EXPECT_EQ(p.result, QUILLPACK_CONTAINER_OK);
        EXPECT_EQ(p.data, all);
    }
    // The pull reader stops exactly at the end of the first frame.
    const Pulled p = pull_decompress(frames, one_byte_reads());
    EXPECT_EQ(p.result, QUILLPACK_CONTAINER_OK);
    EXPECT_EQ(p.data, a);
    EXPECT_EQ(p.read_to, first);
    EXPECT_EQ(p.in_used, first);

    // Bytes that do not begin a frame end the data; part of a magic is a
    // cut frame.
    struct Tail {
        Bytes bytes;
        uint32_t result;
    } tails[] = {{{0x00, 0x05, 0x11}, QUILLPACK_CONTAINER_TRAILING_DATA},
                 {{'x'}, QUILLPACK_CONTAINER_TRAILING_DATA},
                 {{0x89, 'Q', 'P', 'X'}, QUILLPACK_CONTAINER_TRAILING_DATA},
                 {{0x89}, QUILLPACK_CONTAINER_TRUNCATED},
                 {{0x89, 'Q', 'P'}, QUILLPACK_CONTAINER_TRUNCATED},
                 {{0x89, 'Q', 'P', 'K', 1}, QUILLPACK_CONTAINER_TRUNCATED}};
    for (const Tail &t : tails) {
        Bytes longer = frames;
        longer.insert(longer.end(), t.bytes.begin(), t.bytes.end());
        const Unpacked v = unpack(longer);
        EXPECT_EQ(v.result, t.result) << to_hex(t.bytes);
        if (t.result == QUILLPACK_CONTAINER_TRAILING_DATA) {
            EXPECT_EQ(v.data, all);
        }
        EXPECT_EQ(v.used, frames.size());
    }
    EXPECT_EQ(unpack({}).result, QUILLPACK_CONTAINER_TRUNCATED);
    EXPECT_EQ(unpack({0x00, 0x04, 0x01}).result, QUILLPACK_CONTAINER_NOT_A_CONTAINER);
}

TEST(Container, PushDecoderMovesToALargerArea) {
    const Bytes a = mixed_input(1000, 1), b = mixed_input(KiB64 * 3, 2);
    Bytes frames = pack(a, MODE_ASCII, 4096, KiB64);
    const Bytes second = pack(b, MODE_ASCII, 4096, KiB64 * 2);
    frames.insert(frames.end(), second.begin(), second.end());

    Area small = reader_area(KiB64);
    ASSERT_EQ(quillpack_container_decoder_init(small.get(), small.size()), QUILLPACK_CONTAINER_OK);
    Bytes out(4 * KiB64);
    size_t used = 0, written = 0, pos = 0;
    EXPECT_EQ(quillpack_container_decode(small.get(), frames.data(), frames.size(), &used,
                                         out.data(), out.size(), &written),
              QUILLPACK_CONTAINER_OK);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + written), a);
    pos += used;
    EXPECT_EQ(quillpack_container_decoder_needed(small.get()), 0u);
    EXPECT_EQ(quillpack_container_decode(small.get(), frames.data() + pos, frames.size() - pos,
                                         &used, out.data(), out.size(), &written),
              QUILLPACK_CONTAINER_WORK_TOO_SMALL);
    EXPECT_EQ(used, 12u);
    pos += used;
    const size_t needed = quillpack_container_decoder_needed(small.get());
    EXPECT_EQ(needed, quillpack_container_read_work_size(KiB64 * 2));
    Area big(needed);
    EXPECT_EQ(quillpack_container_decoder_move(big.get(), needed - 1, small.get()),
              QUILLPACK_CONTAINER_WORK_TOO_SMALL);
    ASSERT_EQ(quillpack_container_decoder_move(big.get(), needed, small.get()),
              QUILLPACK_CONTAINER_OK);
    EXPECT_EQ(quillpack_container_decode(big.get(), frames.data() + pos, frames.size() - pos,
                                         &used, out.data(), out.size(), &written),
              QUILLPACK_CONTAINER_OK);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + written), b);
    EXPECT_EQ(pos + used, frames.size());
    EXPECT_EQ(quillpack_container_decoder_move(big.get(), needed, big.get()),
              QUILLPACK_CONTAINER_BAD_STATE);
}

TEST(Container, PushGivesTheBytesOfTheBufferFunctions) {
    uint32_t seed = 100;
    for (uint32_t mode : {MODE_BINARY, MODE_ASCII, MODE_BINARY | QUILLPACK_FAST, MODE_ASCII | QUILLPACK_FAST})
        for (uint32_t dict : DICTS)
            for (size_t n : {size_t{0}, size_t{1}, size_t{KiB64}, size_t{2 * KiB64 + 333}}) {
                SCOPED_TRACE(testing::Message() << mode << " " << dict << " " << n);
                const Bytes input = mixed_input(n, ++seed);
                const Bytes frame = pack(input, mode, dict, KiB64);
                EXPECT_EQ(push_compress(input, mode, dict, KiB64, ++seed), frame);
                const Unpacked u = push_decompress(frame, ++seed);
                EXPECT_EQ(u.result, QUILLPACK_CONTAINER_OK);
                EXPECT_EQ(u.data, input);
                EXPECT_EQ(u.used, frame.size());
            }
}

TEST(Container, PushWithOneBytePieces) {
    const Bytes input = mixed_input(KiB64 + 50, 8);
    const Bytes frame = pack(input, MODE_BINARY, 2048, KiB64);
    Area w = writer_area(KiB64);
    ASSERT_EQ(quillpack_container_encoder_init(w.get(), w.size(), MODE_BINARY, 2048, KiB64),
              QUILLPACK_CONTAINER_OK);
    Bytes out;
    size_t pos = 0;
    uint32_t r;
    do {
        unsigned char byte;
        size_t used, written;
        const bool last = pos + 1 >= input.size();
        r = quillpack_container_encode(w.get(), input.data() + pos, pos < input.size(), &used,
                                       &byte, 1, &written, last);
        pos += used;
        if (written) out.push_back(byte);
    } while (r != QUILLPACK_CONTAINER_OK);
    EXPECT_EQ(out, frame);
    size_t used, written;
    EXPECT_EQ(quillpack_container_encode(w.get(), nullptr, 0, &used, nullptr, 0, &written, 1),
              QUILLPACK_CONTAINER_OK);

    Area rd = reader_area(KiB64);
    ASSERT_EQ(quillpack_container_decoder_init(rd.get(), rd.size()), QUILLPACK_CONTAINER_OK);
    Bytes data;
    pos = 0;
    do {
        unsigned char byte;
        r = quillpack_container_decode(rd.get(), frame.data() + pos, pos < frame.size(), &used,
                                       &byte, 1, &written);
        pos += used;
        if (written) data.push_back(byte);
    } while (r == QUILLPACK_CONTAINER_NEED_INPUT || r == QUILLPACK_CONTAINER_OUTPUT_FULL);
    EXPECT_EQ(r, QUILLPACK_CONTAINER_OK);
    EXPECT_EQ(data, input);
    EXPECT_EQ(quillpack_container_decode(rd.get(), nullptr, 0, &used, nullptr, 0, &written),
              QUILLPACK_CONTAINER_OK);
    Area fresh(rd.size(), 0);
    EXPECT_EQ(quillpack_container_decode(fresh.get(), frame.data(), 1, &used, nullptr, 0, &written),
              QUILLPACK_CONTAINER_BAD_STATE);
}

TEST(Container, NoInputIsTakenOnceFinishHasBeenGiven) {
    const Bytes input = mixed_input(5000, 9), more = bytes_of("more");
    Area w = writer_area(KiB64);
    ASSERT_EQ(quillpack_container_encoder_init(w.get(), w.size(), MODE_ASCII, 1024, KiB64),
              QUILLPACK_CONTAINER_OK);
    Bytes out(20);  // the header and a little of the chunk
    size_t used = 0, written = 0;
    EXPECT_EQ(quillpack_container_encode(w.get(), input.data(), input.size(), &used, out.data(),
                                         out.size(), &written, 1),
              QUILLPACK_CONTAINER_OUTPUT_FULL);
    EXPECT_EQ(used, input.size());
    uint32_t r;
    do {
        out.resize(out.size() + 100);
        r = quillpack_container_encode(w.get(), more.data(), more.size(), &used,
                                       out.data() + out.size() - 100, 100, &written, 0);
        EXPECT_EQ(used, 0u);
        out.resize(out.size() - 100 + written);
    } while (r == QUILLPACK_CONTAINER_OUTPUT_FULL);
    EXPECT_EQ(r, QUILLPACK_CONTAINER_OK);
    EXPECT_EQ(out, pack(input, MODE_ASCII, 1024, KiB64));
}

// A small frame of two chunks, one compressed and one stored.
Bytes small_input() {
    Bytes input = mixed_input(KiB64, 11);
    for (size_t i = 0; i < input.size(); ++i) input[i] = "quill pack "[i % 11];
    const Bytes tail = random_bytes(40, 12);
    input.insert(input.end(), tail.begin(), tail.end());
    return input;
}

// The data of the first chunks of input, none of them cut.
bool whole_chunks_of(const Bytes &data, const Bytes &input) {
    return (data.size() % KiB64 == 0 || data.size() == input.size()) && data.size() <= input.size() &&
           std::equal(data.begin(), data.end(), input.begin());
}

TEST(Container, EverySingleByteChangeIsDetected) {
    const Bytes input = small_input();
    const Bytes frame = pack(input, MODE_ASCII, 4096, KiB64);
    ASSERT_LT(frame.size(), 1500u);
    ASSERT_EQ(frame[frame.size() - 13 - 49], QUILLPACK_CONTAINER_CHUNK_STORED);
    for (size_t at = 0; at < frame.size(); ++at)
        for (uint8_t change : {0x01, 0x80, 0xFF}) {
            Bytes damaged = frame;
            damaged[at] ^= change;
            const Pulled p = pull_decompress(damaged);
            ASSERT_NE(p.result, QUILLPACK_CONTAINER_OK) << "byte " << at << " ^ " << int(change);
            // Only whole chunks that passed their checks were written.
            ASSERT_TRUE(whole_chunks_of(p.data, input)) << at;
            ASSERT_NE(unpack(damaged).result, QUILLPACK_CONTAINER_OK) << at;
        }
}

TEST(Container, EveryTruncationIsDetected) {
    const Bytes input = small_input();
    const Bytes frame = pack(input, MODE_BINARY, 1024, KiB64);
    for (size_t n = 0; n < frame.size(); ++n) {
        const Bytes cut(frame.begin(), frame.begin() + n);
        const Pulled p = pull_decompress(cut);
        ASSERT_EQ(p.result, QUILLPACK_CONTAINER_TRUNCATED) << n;
        ASSERT_TRUE(whole_chunks_of(p.data, input)) << n;
        ASSERT_EQ(unpack(cut).result, QUILLPACK_CONTAINER_TRUNCATED) << n;
        const Unpacked u = push_decompress(cut, static_cast<uint32_t>(n));
        ASSERT_EQ(u.result, QUILLPACK_CONTAINER_TRUNCATED) << n;
    }
}

TEST(Container, TheFailingChunkIsNamed) {
    const Bytes input = mixed_input(4 * KiB64 + 10, 13);
    const Bytes frame = pack(input, MODE_BINARY, 4096, KiB64);
    // Find chunk 3's record by walking the chunk headers.
    size_t at = 12;
    uint32_t type, stored;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(quillpack_container_read_chunk_header(frame.data() + at, 5, KiB64, &type, &stored),
                  QUILLPACK_CONTAINER_OK);
        at += 9 + stored;
    }
    ASSERT_EQ(quillpack_container_read_chunk_header(frame.data() + at, 5, KiB64, &type, &stored),
              QUILLPACK_CONTAINER_OK);
    Bytes damaged = frame;
    damaged[at + 5 + stored / 2] ^= 0x10;
    const Pulled p = pull_decompress(damaged);
    EXPECT_EQ(p.result, QUILLPACK_CONTAINER_CRC_MISMATCH);
    EXPECT_STREQ(quillpack_container_result_text(p.result), "CRC mismatch");
    EXPECT_EQ(p.chunk, 3u);
    EXPECT_EQ(p.data, Bytes(input.begin(), input.begin() + 2 * KiB64));
    const Unpacked u = push_decompress(damaged, 5);
    EXPECT_EQ(u.result, QUILLPACK_CONTAINER_CRC_MISMATCH);
    EXPECT_EQ(u.data, p.data);

    // Trailer damage names no chunk.
    damaged = frame;
    damaged[frame.size() - 1] ^= 1;
    EXPECT_EQ(pull_decompress(damaged).result, QUILLPACK_CONTAINER_TOTAL_CRC_MISMATCH);
    EXPECT_EQ(pull_decompress(damaged).chunk, 0u);
    damaged = frame;
    damaged[frame.size() - 12] ^= 1;
    EXPECT_EQ(pull_decompress(damaged).result, QUILLPACK_CONTAINER_TOTAL_SIZE_MISMATCH);
}

TEST(Container, HeaderCheck) {
    const Bytes frame = pack(mixed_input(100, 1), MODE_ASCII, 2048, 1u << 20);
    QuillpackContainerHeader h{};
    ASSERT_EQ(quillpack_container_read_header(frame.data(), 12, &h), QUILLPACK_CONTAINER_OK);
    EXPECT_EQ(h.version, 1u);
    EXPECT_EQ(h.mode, MODE_ASCII);
    EXPECT_EQ(h.dict_size, 2048u);
    EXPECT_EQ(h.chunk_size, 1u << 20);
    EXPECT_EQ(quillpack_container_read_header(frame.data(), 11, &h), QUILLPACK_CONTAINER_TRUNCATED);
    EXPECT_EQ(quillpack_container_read_header(frame.data(), 0, &h), QUILLPACK_CONTAINER_TRUNCATED);
    const uint8_t bare[] = {0, 4, 0};
    EXPECT_EQ(quillpack_container_read_header(bare, 3, &h), QUILLPACK_CONTAINER_NOT_A_CONTAINER);
    for (size_t at = 0; at < 12; ++at) {
        Bytes damaged(frame.begin(), frame.begin() + 12);
        damaged[at] ^= 0x04;
        const uint32_t expected = at < 4    ? QUILLPACK_CONTAINER_NOT_A_CONTAINER
                                  : at == 4 ? QUILLPACK_CONTAINER_BAD_VERSION
                                            : QUILLPACK_CONTAINER_HEADER_CRC_MISMATCH;
        EXPECT_EQ(quillpack_container_read_header(damaged.data(), 12, &h), expected) << at;
        damaged.insert(damaged.end(), frame.begin() + 12, frame.end());
        EXPECT_EQ(pull_decompress(damaged).result, expected) << at;
    }
    // Settings out of range behind a correct CRC.
    for (auto [at, value] : {std::pair{5, 2}, {6, 3}, {6, 7}, {7, 15}, {7, 27}}) {
        Bytes h2(frame.begin(), frame.begin() + 12);
        h2[at] = static_cast<uint8_t>(value);
        const uint32_t crc = crc_of(h2.data(), 8);
        for (int i = 0; i < 4; ++i) h2[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
        EXPECT_EQ(quillpack_container_read_header(h2.data(), 12, &h), QUILLPACK_CONTAINER_BAD_SETTINGS);
    }
}

TEST(Container, Identify) {
    struct Case {
        Bytes bytes;
        uint32_t format;
    } cases[] = {
        {{}, QUILLPACK_FORMAT_NEED_MORE},
        {{0x00}, QUILLPACK_FORMAT_NEED_MORE},
        {{0x01, 0x06}, QUILLPACK_FORMAT_BARE},
        {{0x00, 0x04, 0xFF}, QUILLPACK_FORMAT_BARE},
        {{0x00, 0x07}, QUILLPACK_FORMAT_UNKNOWN},
        {{0x02, 0x04}, QUILLPACK_FORMAT_UNKNOWN},
        {{0x89, 'Q'}, QUILLPACK_FORMAT_NEED_MORE},
        {{0x89, 'Q', 'P', 'K'}, QUILLPACK_FORMAT_CONTAINER},
        {{0x89, 'Q', 'P', 'K', 7}, QUILLPACK_FORMAT_CONTAINER},
        {{0x89, 'Q', 'X'}, QUILLPACK_FORMAT_UNKNOWN},
        {{'h', 'i'}, QUILLPACK_FORMAT_UNKNOWN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(quillpack_identify(c.bytes.data(), c.bytes.size()), c.format) << to_hex(c.bytes);
}

TEST(Container, Crc32CombineAgreesWithOnePass) {
    const Bytes data = random_bytes(70000, 17);
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) {
        const size_t cut = i < 3 ? size_t(i) : rng() % data.size();
        const uint32_t a = crc_of(data.data(), cut), b = crc_of(data.data() + cut, data.size() - cut);
        ASSERT_EQ(quillpack_crc32_combine(a, b, data.size() - cut), crc_of(data)) << cut;
    }
    EXPECT_EQ(quillpack_crc32_combine(0x12345678, 0, 0), 0x12345678u);
    EXPECT_EQ(quillpack_crc32_combine(0, crc_of(data), data.size()), crc_of(data));
    // Lengths past 32 bits: combining in two steps equals one step.
    const uint64_t big = (uint64_t{1} << 40) + 12345;
    const uint32_t z = 0x9ABCDEF0;
    EXPECT_EQ(quillpack_crc32_combine(quillpack_crc32_combine(z, 0, big), 0, big),
              quillpack_crc32_combine(z, 0, 2 * big));
}

// The frame written from the layout in docs/container-format.md, without
// the library's writer: little-endian fields, CRC-32 as the document gives
// it.
void le(Bytes &b, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes hand_frame(uint8_t mode, uint8_t dict_bits, uint8_t chunk_log,
                 const std::vector<std::pair<uint8_t, Bytes>> &chunks, const Bytes &data) {
    Bytes f = {0x89, 0x51, 0x50, 0x4B, 1, mode, dict_bits, chunk_log};
    le(f, crc_of(f), 4);
    for (const auto &[type, stored] : chunks) {
        const size_t start = f.size();
        f.push_back(type);
        le(f, stored.size(), 4);
        f.insert(f.end(), stored.begin(), stored.end());
        le(f, crc_of(f.data() + start, f.size() - start), 4);
    }
    f.push_back(0);
    le(f, data.size(), 8);
    le(f, crc_of(data), 4);
    return f;
}

TEST(Container, AFrameWrittenFromTheDocumentDecodes) {
    const Bytes hello = bytes_of("Hello, "), world = bytes_of("world world world world world!");
    const Bytes stream = compress(world, MODE_ASCII, 1024).stream;
    ASSERT_LT(stream.size(), world.size());
    const Bytes first = hand_frame(0, 4, 16, {{2, hello}}, hello);
    const Bytes second = hand_frame(1, 4, 20, {{1, stream}}, world);
    EXPECT_EQ(first, pack(hello, MODE_BINARY, 1024, KiB64));
    // The example in the document.
    EXPECT_EQ(to_hex(first), "89 51 50 4B 01 00 04 10 31 70 3E 4E 02 07 00 00 00 48 65 6C 6C 6F 2C "
                             "20 08 FD EE FD 00 07 00 00 00 00 00 00 00 05 6F 57 DE");
    EXPECT_EQ(second, pack(world, MODE_ASCII, 1024, 1u << 20));
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    const Unpacked u = unpack(both);
    EXPECT_EQ(u.result, QUILLPACK_CONTAINER_OK);
    EXPECT_EQ(u.data, bytes_of("Hello, world world world world world!"));
    EXPECT_EQ(hand_frame(0, 5, 16, {}, {}), pack({}, MODE_BINARY, 2048, KiB64));
}

TEST(Container, ChunkRulesTheChecksumsCannotCatch) {
    const Bytes full = random_bytes(KiB64, 1), part = random_bytes(10, 2);
    Bytes both = full;
    both.insert(both.end(), part.begin(), part.end());
    const Bytes three = bytes_of("abc");
    struct Case {
        Bytes frame;
        uint32_t result;
        uint32_t chunk;
    } cases[] = {
        {hand_frame(0, 4, 16, {{2, full}, {2, part}}, both), QUILLPACK_CONTAINER_OK, 2},
        // A short chunk that is not the last.
        {hand_frame(0, 4, 16, {{2, part}, {2, full}}, both), QUILLPACK_CONTAINER_CHUNK_SIZE_MISMATCH, 1},
        // A compressed chunk whose stream has other settings than the header.
        {hand_frame(0, 4, 16, {{1, compress(three, MODE_BINARY, 2048).stream}}, three),
         QUILLPACK_CONTAINER_BAD_CHUNK_STREAM, 1},
        // One that decodes to nothing, and one that is not a stream.
        {hand_frame(0, 4, 16, {{1, compress({}, MODE_BINARY, 1024).stream}}, {}),
         QUILLPACK_CONTAINER_CHUNK_SIZE_MISMATCH, 1},
        {hand_frame(0, 4, 16, {{1, three}}, three), QUILLPACK_CONTAINER_BAD_CHUNK_STREAM, 1},
        // Stored sizes and types out of range.
        {hand_frame(0, 4, 16, {{2, {}}}, {}), QUILLPACK_CONTAINER_BAD_STORED_SIZE, 1},
        {hand_frame(0, 4, 16, {{2, both}}, both), QUILLPACK_CONTAINER_BAD_STORED_SIZE, 1},
        {hand_frame(0, 4, 16, {{3, three}}, three), QUILLPACK_CONTAINER_BAD_CHUNK_TYPE, 1},
        // More data than a chunk holds.
        {hand_frame(0, 4, 16, {{1, compress(Bytes(KiB64 + 1, 'a'), MODE_BINARY, 1024).stream}},
                    Bytes(KiB64 + 1, 'a')),
         QUILLPACK_CONTAINER_CHUNK_SIZE_MISMATCH, 1},
    };
    for (const Case &c : cases) {
        const Pulled p = pull_decompress(c.frame);
        EXPECT_EQ(p.result, c.result) << quillpack_container_result_text(p.result);
        EXPECT_EQ(p.chunk, c.chunk) << quillpack_container_result_text(c.result);
        EXPECT_EQ(unpack(c.frame).result, c.result);
    }
}

TEST(Container, ChunksMadeApartJoinIntoTheSameFrame) {
    const Bytes input = mixed_input(3 * KiB64 + 1, 21);
    Bytes frame(12);
    ASSERT_EQ(quillpack_container_write_header(frame.data(), MODE_ASCII, 4096, KiB64),
              QUILLPACK_CONTAINER_OK);
    auto work = std::make_unique<CompressWork>();
    std::memset(work.get(), 0x77, sizeof *work);  // the writer clears it itself
    uint32_t crc = 0;
    for (size_t at = 0; at < input.size(); at += KiB64) {
        const size_t n = std::min<size_t>(KiB64, input.size() - at);
        Bytes record(n + 9);
        size_t size = 0;
        ASSERT_EQ(quillpack_container_write_chunk(record.data(), record.size() - 1, &size,
                                                  input.data() + at, n, MODE_ASCII, 4096, work.get()),
                  QUILLPACK_CONTAINER_DST_TOO_SMALL);
        ASSERT_EQ(quillpack_container_write_chunk(record.data(), record.size(), &size,
                                                  input.data() + at, n, MODE_ASCII, 4096, work.get()),
                  QUILLPACK_CONTAINER_OK);
        frame.insert(frame.end(), record.begin(), record.begin() + size);
        crc = quillpack_crc32_combine(crc, crc_of(input.data() + at, n), n);
    }
    Bytes trailer(13);
    quillpack_container_write_trailer(trailer.data(), input.size(), crc);
    frame.insert(frame.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(frame, pack(input, MODE_ASCII, 4096, KiB64));
}

TEST(Container, ResultTexts) {
    EXPECT_STREQ(quillpack_container_result_text(QUILLPACK_CONTAINER_OK), "OK");
    EXPECT_STREQ(quillpack_container_result_text(QUILLPACK_CONTAINER_TRUNCATED),
                 "unexpected end of input");
    EXPECT_STREQ(quillpack_container_result_text(QUILLPACK_CONTAINER_TRAILING_DATA),
                 "trailing data after the last frame");
    EXPECT_STREQ(quillpack_container_result_text(23), "Unknown error");
    EXPECT_STREQ(quillpack_container_result_text(0xFFFFFFFF), "Unknown error");
}

}  // namespace
