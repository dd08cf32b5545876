// The checked container: round trips through every interface, the growth
// bound, concatenated frames, detection of every single-byte change and of
// every truncation, the header check, CRC combining, a frame assembled by
// hand from the format document, and the push interface against the
// buffer functions.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "harness.h"
#include "quillpack/container.h"

using namespace qtest;

namespace {

// The smallest chunk size the container accepts, 65536 bytes. The tests use it almost throughout
// so that input of a few hundred kilobytes spans several chunks. Sizes such as KiB64 - 1, KiB64
// and KiB64 + 1 then fall on either side of a chunk boundary.
constexpr uint32_t KiB64 = QUILLPACK_CONTAINER_CHUNK_MIN;

// A work area: 8-byte aligned bytes.
struct Area {
    std::vector<uint64_t> words;
    // Rounds up to whole 64-bit words, so size() can exceed the request by up to 7 bytes. The
    // default fill is a non-zero pattern, so code that relied on a zeroed work area would show
    // itself.
    explicit Area(size_t size, uint8_t fill = 0xA5) : words((size + 7) / 8) {
        // Covers only the requested bytes; the rest of the last word keeps the zero the vector
        // gave it.
        std::memset(words.data(), fill, size);
    }
    void *get() { return words.data(); }
    size_t size() const { return words.size() * 8; }
    // Each call runs the init function over the area again, so a test that needs the handle later
    // keeps the pointer instead of calling twice. The result is null when the init function
    // refuses the area.
    QuillpackContainerWriter *writer() { return quillpack_container_writer_init(get(), size()); }
    QuillpackContainerReader *reader() { return quillpack_container_reader_init(get(), size()); }
};
// The size function gives 0 for a chunk size it refuses, which would make an empty area here.
Area writer_area(uint32_t chunk) { return Area(quillpack_container_writer_size(chunk)); }
Area reader_area(uint32_t chunk) { return Area(quillpack_container_reader_size(chunk)); }

uint32_t crc_of(const uint8_t *p, size_t n) {
    // The accumulate function takes length and starting value by address. Starting from all ones
    // and complementing the result is the usual CRC-32 convention, and it gives 0 for empty input,
    // which the combining tests rely on.
    const uint32_t len = static_cast<uint32_t>(n), start = 0xFFFFFFFF;
    return ~crc32_accumulate(p, &len, &start);
}
uint32_t crc_of(const Bytes &b) { return crc_of(b.data(), b.size()); }

// The reference encoder: other tests compare the pull, push and hand-made frames with its bytes.
// The destination has the size of the bound, so a refusal for lack of room would mean that the
// bound is wrong.
Bytes pack(const Bytes &input, uint32_t mode, uint32_t dict, uint32_t chunk) {
    Area area = writer_area(chunk);
    Bytes out(quillpack_container_compress_bound(input.size(), chunk));
    size_t size = 0;
    const uint32_t r = quillpack_container_compress_buffer(out.data(), out.size(), &size,
                                                           input.data(), input.size(), mode, dict,
                                                           chunk, area.writer());
    // A fatal assertion returns without a value and cannot be used in a function that returns one,
    // so this helper and those below use the non-fatal form and carry on.
    EXPECT_EQ(r, QUILLPACK_OK) << quillpack_result_text(r);
    out.resize(size);
    return out;
}

// What a buffer or push decode gave: the last result, the data put out and the number of input
// bytes taken. When unpack stops at its counting pass, data is empty.
struct Unpacked {
    uint32_t result;
    Bytes data;
    size_t used;
};

// Counts first, then decodes into a buffer one byte larger than needed.
Unpacked unpack(const Bytes &frames, uint32_t chunk = 1u << 20) {
    Area area = reader_area(chunk);
    // One handle serves both passes, so unpack also checks that a reader can be used again after a
    // complete decode.
    QuillpackContainerReader *reader = area.reader();
    size_t counted = 0, used = 0;
    const uint32_t counting = quillpack_container_decompress_buffer(
        nullptr, 0, &counted, frames.data(), frames.size(), &used, reader);
    // Trailing garbage does not end the decode here: the frames before it are whole, and the tests
    // still compare their data. Other errors return with the position from the counting pass.
    if (counting != QUILLPACK_OK && counting != QUILLPACK_TRAILING_GARBAGE)
        return {counting, {}, used};
    // Without the extra byte, frames that hold no data could give a null pointer and a capacity of
    // 0, the very arguments that ask for counting.
    Unpacked u{0, Bytes(counted + 1), 0};
    size_t size = 0;
    u.result = quillpack_container_decompress_buffer(u.data.data(), u.data.size(), &size,
                                                     frames.data(), frames.size(), &u.used,
                                                     reader);
    u.data.resize(size);
    return u;
}

// The pull interfaces over byte vectors.
struct PullIo {
    explicit PullIo(const Bytes *input) : in(input) {}
    // Not owned: the vector must outlive the PullIo, and pos is the offset of the next unread byte
    // in it.
    const Bytes *in;
    size_t pos = 0;
    // Decides how many bytes one read delivers, given the bytes asked for and the bytes left, so
    // that tests can feed short reads.
    Split split = whole_reads();
    Bytes out;
    size_t write_limit = SIZE_MAX;  // writes fail past this many bytes
    // Set when a read arrives after one that already reported the end. The pull helpers expect it
    // to stay false, so the library must remember the end of its source.
    bool read_after_end = false;
    bool ended = false;
};

// Returns the bytes delivered, with 0 meaning the end of input. The ended flag is tested before it
// is set, so the first read that finds nothing is allowed and only a later one is recorded.
uint32_t pull_read(unsigned char *buffer, uint32_t *size, void *param) {
    auto *io = static_cast<PullIo *>(param);
    if (io->ended) io->read_after_end = true;
    const size_t left = io->in->size() - io->pos;
    if (left == 0) {
        io->ended = true;
        return 0;
    }
    // The split has to stay within both the buffer and the remaining input, since the copy below
    // has no check of its own.
    const uint32_t n = io->split(*size, left);
    std::memcpy(buffer, io->in->data() + io->pos, n);
    io->pos += n;
    return n;
}

uint32_t pull_write(unsigned char *buffer, uint32_t *size, void *param) {
    auto *io = static_cast<PullIo *>(param);
    // The library must not call the writer with nothing to write.
    EXPECT_GT(*size, 0u);
    // Failure is signalled by returning less than was asked. Nothing of the refused piece is kept,
    // so out holds exactly the writes that were accepted. With a limit of 65537, a second write of
    // 65536 bytes is refused whole and out stays at 65536.
    if (io->out.size() + *size > io->write_limit) return *size - 1;
    io->out.insert(io->out.end(), buffer, buffer + *size);
    return *size;
}

struct Pulled {
    uint32_t result;
    Bytes data;
    size_t read_to;  // where the input stands afterwards
    // Counted from 1; a frame damaged in its trailer gives 0.
    uint32_t chunk;
    // The reader's own count of bytes taken, kept beside read_to so that a test can tell bytes
    // used from bytes fetched from the source.
    uint64_t in_used;
};

// Decodes one frame through the callbacks. The counts are read from the handle after the call, on
// failure too, which is how tests learn the number of the chunk that failed.
Pulled pull_decompress(const Bytes &frame, Split split = whole_reads(), uint32_t chunk = KiB64) {
    Area area = reader_area(chunk);
    PullIo io(&frame);
    io.split = std::move(split);
    QuillpackContainerReader *reader = area.reader();
    const uint32_t r = quillpack_container_decompress(pull_read, pull_write, reader, &io);
    EXPECT_FALSE(io.read_after_end);
    return {r, io.out, io.pos, quillpack_container_reader_counts(reader).chunk_number,
            quillpack_container_reader_counts(reader).in_used};
}

Bytes pull_compress(const Bytes &input, uint32_t mode, uint32_t dict, uint32_t chunk,
                    Split split = whole_reads()) {
    Area area = writer_area(chunk);
    PullIo io(&input);
    io.split = std::move(split);
    QuillpackContainerWriter *writer = area.writer();
    EXPECT_EQ(quillpack_container_compress(pull_read, pull_write, writer, &io, mode, dict, chunk),
              QUILLPACK_OK);
    EXPECT_FALSE(io.read_after_end);
    // The writer's own totals must agree with what really passed through the callbacks.
    EXPECT_EQ(quillpack_container_writer_counts(writer).in_used, input.size());
    EXPECT_EQ(quillpack_container_writer_counts(writer).out_total, io.out.size());
    return io.out;
}

// Push calls with input and output divided at random; pieces of 0 and 1
// bytes are frequent.
size_t piece(std::mt19937 &rng, size_t left) {
    const uint32_t kind = rng() % 8;
    // Kinds 0 to 2 stand for themselves, 3 to 5 draw 0 to 299 and 6 and 7 draw up to 199999. Three
    // calls in eight thus offer at most 2 bytes, while the larger kinds keep the number of calls
    // down. A draw of 250 with 40 left gives 40, so a piece never runs past its buffer.
    size_t n = kind < 3 ? kind : kind < 6 ? rng() % 300 : rng() % 200000;
    return std::min(n, left);
}

// Drives the push writer with random pieces and checks the contract on each call: pointers and
// counts move together, and a result tells the truth about what ran out. The seed fixes the
// sequence, so a failure can be repeated.
Bytes push_compress(const Bytes &input, uint32_t mode, uint32_t dict, uint32_t chunk,
                    uint32_t seed) {
    std::mt19937 rng(seed);
    Area area = writer_area(chunk);
    QuillpackContainerWriter *writer = area.writer();
    EXPECT_EQ(quillpack_container_compress_begin(writer, mode, dict, chunk), QUILLPACK_OK);
    Bytes out, room(200000);
    size_t pos = 0;
    for (int calls = 0;; ++calls) {
        // This is also the loop's limit: once the count is reached the expectation fails, and the
        // failure check at the bottom leaves the loop.
        EXPECT_LT(calls, 10000000);
        const size_t give = piece(rng, input.size() - pos);
        // Once all input is in, the end call, or pushes without input
        // (which after the end call go on as the end call).
        const bool finish = pos == input.size() && rng() % 2;
        const size_t cap = piece(rng, room.size());
        const unsigned char *in = input.data() + pos;
        size_t in_left = give;
        // A call without room passes a null destination, which the writer has to accept and leave
        // as it is.
        unsigned char *dst = cap ? room.data() : nullptr;
        size_t out_left = cap;
        const uint32_t r =
            finish ? quillpack_container_compress_end(writer, &dst, &out_left)
                   : quillpack_container_compress_push(writer, &in, &in_left, &dst, &out_left);
        const size_t used = give - in_left, written = cap - out_left;
        EXPECT_EQ(in, input.data() + pos + used);
        EXPECT_EQ(dst, (cap ? room.data() : nullptr) + written);
        if (finish) {
            EXPECT_EQ(used, 0u);
        }
        pos += used;
        out.insert(out.end(), room.begin(), room.begin() + written);
        if (r == QUILLPACK_OK) break;
        // Input may be asked for only when all of the offered piece was taken, and the output may
        // be called full only when every byte of room was written. A result given too early would
        // make a caller loop without progress or leave gaps.
        if (r == QUILLPACK_NEED_INPUT) EXPECT_EQ(used, give);
        else if (r == QUILLPACK_OUTPUT_FULL) EXPECT_EQ(written, cap);
        else ADD_FAILURE() << quillpack_result_text(r);
        // Looks at the whole running test, so a failure from an earlier helper also ends this
        // loop.
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_EQ(pos, input.size());
    return out;
}

// Decodes a run of frames with random pieces. The field used doubles as the read position, and
// each completed frame is followed by a new begin call on the same handle.
Unpacked push_decompress(const Bytes &frames, uint32_t seed, uint32_t chunk = 1u << 20) {
    std::mt19937 rng(seed);
    Area area = reader_area(chunk);
    QuillpackContainerReader *reader = area.reader();
    EXPECT_EQ(quillpack_container_decompress_begin(reader), QUILLPACK_OK);
    // Starts as a request for input so that the result has a value before the first push.
    Unpacked u{QUILLPACK_NEED_INPUT, {}, 0};
    Bytes room(200000);
    for (int calls = 0; calls < 10000000; ++calls) {
        const size_t give = piece(rng, frames.size() - u.used);
        const size_t cap = piece(rng, room.size());
        const unsigned char *in = frames.data() + u.used;
        size_t in_left = give;
        unsigned char *out = room.data();
        size_t out_left = cap;
        u.result = quillpack_container_decompress_push(reader, &in, &in_left, &out, &out_left);
        const size_t used = give - in_left;
        EXPECT_EQ(in, frames.data() + u.used + used);
        u.used += used;
        u.data.insert(u.data.end(), room.data(), out);
        if (u.result == QUILLPACK_OUTPUT_FULL || u.result == QUILLPACK_NEED_INPUT) {
            // Input that has run out is not enough to stop: the reader may still hold data. The
            // loop goes on with empty pieces while the output is full, and ends once the reader
            // asks for more input that does not exist.
            if (u.used == frames.size() && u.result == QUILLPACK_NEED_INPUT) break;
            continue;
        }
        // This result differs from OK in that the piece reached past the end of the frame, so some
        // of it must be left over for the next one.
        if (u.result == QUILLPACK_TRAILING_DATA) {
            EXPECT_GT(in_left, 0u);
        }
        if (u.result == QUILLPACK_OK || u.result == QUILLPACK_TRAILING_DATA) {
            // A frame is complete: whatever follows begins the next one.
            if (u.used == frames.size()) break;
            EXPECT_EQ(quillpack_container_decompress_begin(reader), QUILLPACK_OK);
            continue;
        }
        break;  // an error
    }
    // The end call settles what the loop could not: a reader still waiting for input becomes a
    // truncation, while a complete frame stays OK. Errors keep their own result, and so does a
    // loop that ran out of calls with the output full.
    if (u.result == QUILLPACK_NEED_INPUT || u.result == QUILLPACK_OK ||
        u.result == QUILLPACK_TRAILING_DATA) {
        unsigned char *out = room.data();
        size_t out_left = 0;  // everything is out already
        u.result = quillpack_container_decompress_end(reader, &out, &out_left);
    }
    return u;
}

// Text-like data that compresses, with a random stretch that does not.
Bytes mixed_input(size_t n, uint32_t seed) {
    Bytes b;
    const char *words[] = {"container ", "chunk ", "check ", "sum ", "frame ", "\n"};
    std::mt19937 rng(seed);
    while (b.size() < n) {
        // One step in 400 inserts up to 599 random bytes. The words average 5.5 bytes, so 400
        // steps give about 2200 bytes of text to 300 random ones, little enough that the round
        // trip test can demand a frame below half the input.
        if (rng() % 400 == 0) {
            const Bytes r = random_bytes(rng() % 600, rng());
            b.insert(b.end(), r.begin(), r.end());
        } else {
            const char *w = words[rng() % 6];
            b.insert(b.end(), w, w + std::strlen(w));
        }
    }
    // The last word or random stretch usually overshoots, so the cut makes the length exactly n.
    b.resize(n);
    return b;
}

size_t stored_size_of(size_t n, uint32_t chunk) {
    // 25 is the 12-byte header plus the 13-byte trailer, and each chunk, a short last one
    // included, adds 5 bytes of header and 4 of CRC. For 196685 bytes in chunks of 65536 there are
    // 4 chunks: 25 + 196685 + 36 = 196746.
    return 25 + n + 9 * ((n + chunk - 1) / chunk);
}

// ----------------------------------------------------------------- tests

TEST(Container, RoundTripsInAllSettingsAtChunkBoundaries) {
    for (uint32_t mode : {MODE_BINARY, MODE_ASCII, MODE_BINARY | QUILLPACK_FAST, MODE_ASCII | QUILLPACK_FAST})
        for (uint32_t dict : DICTS)
            for (size_t n : {size_t{0}, size_t{1}, size_t{KiB64 - 1}, size_t{KiB64},
                             size_t{KiB64 + 1}, size_t{3 * KiB64 + 5}}) {
                SCOPED_TRACE(testing::Message() << mode << " " << dict << " " << n);
                // The seed follows the settings, so the data differ between combinations but stay
                // the same from run to run.
                const Bytes input = mixed_input(n, static_cast<uint32_t>(n + mode + dict));
                const Bytes frame = pack(input, mode, dict, KiB64);
                EXPECT_EQ(frame.at(5), mode & ~QUILLPACK_FAST) << "the frame holds the mode alone";
                EXPECT_LE(frame.size(), quillpack_container_compress_bound(n, KiB64));
                // Skips the inputs of 0 and 1 bytes, whose frames are larger than they are because
                // of the fixed 25 bytes.
                if (n > 1000) {
                    EXPECT_LT(frame.size(), n / 2);
                }
                // The frame must depend only on data and settings, not on how the reads happened
                // to divide the input.
                EXPECT_EQ(pull_compress(input, mode, dict, KiB64, random_reads(7)), frame);
                const Unpacked u = unpack(frame);
                EXPECT_EQ(u.result, QUILLPACK_OK);
                EXPECT_EQ(u.data, input);
                EXPECT_EQ(u.used, frame.size());
                const Pulled p = pull_decompress(frame, random_reads(9));
                EXPECT_EQ(p.result, QUILLPACK_OK);
                EXPECT_EQ(p.data, input);
                EXPECT_EQ(p.read_to, frame.size());
            }
}

TEST(Container, LargestChunkSize) {
    constexpr uint32_t big = QUILLPACK_CONTAINER_CHUNK_MAX;
    // One byte past the largest chunk forces a second chunk that holds a single byte.
    for (size_t n : {size_t{1}, size_t{big} + 1}) {
        Bytes input(n, 'q');
        // Breaks the run of equal bytes at every 4099th position with a slowly changing value: 1
        // at 4099, 2 at 8198. The input compresses well, yet its parts are not all alike.
        for (size_t i = 0; i < n; i += 4099) input[i] = static_cast<uint8_t>(i >> 12);
        const Bytes frame = pack(input, MODE_BINARY, 4096, big);
        // The reader's area must fit the chunk size in the frame, so it is passed here in place of
        // the default.
        const Unpacked u = unpack(frame, big);
        EXPECT_EQ(u.result, QUILLPACK_OK);
        EXPECT_TRUE(u.data == input);
        QuillpackContainerHeader h;
        ASSERT_EQ(quillpack_container_read_header(frame.data(), frame.size(), &h),
                  QUILLPACK_OK);
        EXPECT_EQ(h.chunk_size, big);
    }
}

TEST(Container, IncompressibleDataGrowsOnlyByTheBound) {
    const Bytes random = random_bytes(3 * KiB64 + 77, 5);
    Bytes high = random_bytes(KiB64 + 3, 6);
    // Seven random bits are left in each byte, and the data must still be stored in every mode,
    // not only in ASCII.
    for (auto &b : high) b |= 0x80;  // the ASCII code's longest literals
    for (const Bytes *input : {&random, static_cast<const Bytes *>(&high)})
        for (uint32_t mode : MODES)
            for (uint32_t dict : DICTS) {
                const Bytes frame = pack(*input, mode, dict, KiB64);
                // Equality, not just a limit: every chunk must fall back to stored form, and the
                // next line shows that the bound is reached exactly and could not be lower.
                EXPECT_EQ(frame.size(), stored_size_of(input->size(), KiB64));
                EXPECT_EQ(frame.size(), quillpack_container_compress_bound(input->size(), KiB64));
                EXPECT_EQ(unpack(frame).data, *input);
            }
}

TEST(Container, BoundAndWorkSizes) {
    // Empty input has no chunk at all, only header and trailer. Below, one byte past a full chunk
    // costs a second 9 bytes.
    EXPECT_EQ(quillpack_container_compress_bound(0, KiB64), 25u);
    EXPECT_EQ(quillpack_container_compress_bound(KiB64, KiB64), 25u + KiB64 + 9);
    EXPECT_EQ(quillpack_container_compress_bound(KiB64 + 1, KiB64), 25u + KiB64 + 1 + 18);
    // Adding 25 to this size would wrap round to 4, so 0 is the answer for a bound that does not
    // fit, and callers must check for it.
    EXPECT_EQ(quillpack_container_compress_bound(SIZE_MAX - 20, KiB64), 0u);
    // Refused are sizes below the minimum, above the maximum and those in between that are not a
    // power of two, such as 3 MiB. All three size functions have to agree on this.
    for (uint32_t bad : {0u, 1u, KiB64 / 2, KiB64 + 1, 3u << 20, QUILLPACK_CONTAINER_CHUNK_MAX * 2u}) {
        EXPECT_EQ(quillpack_container_compress_bound(10, bad), 0u);
        EXPECT_EQ(quillpack_container_reader_size(bad), 0u);
        EXPECT_EQ(quillpack_container_writer_size(bad), 0u);
    }
    EXPECT_EQ(quillpack_container_reader_size(1u << 20),
              QUILLPACK_CONTAINER_READER_SIZE(1u << 20));
    // Pins the sizes as plain numbers, so a change to the layout of a work area shows up here.
    // They exceed two chunks of 1 MiB by 69632 bytes for the reader and 49152 for the writer.
    EXPECT_EQ(quillpack_container_reader_size(1u << 20), 2166784u);
    EXPECT_EQ(quillpack_container_writer_size(1u << 20), 2146304u);
}

TEST(Container, RefusedArguments) {
    Area area = writer_area(KiB64);
    Bytes out(100);
    size_t size;
    // The rows also fix which error wins when several apply: mode 7 with dictionary 1000 reports
    // the dictionary, and only with a valid dictionary does the mode get named. The last row has a
    // valid chunk size that is too large for this area.
    struct Case {
        uint32_t mode, dict, chunk;
        size_t work;
        uint32_t result;
    } cases[] = {
        {MODE_BINARY, 1000, KiB64, area.size(), QUILLPACK_BAD_DICT_SIZE},
        {7, 1000, KiB64, area.size(), QUILLPACK_BAD_DICT_SIZE},
        {7, 2048, KiB64, area.size(), QUILLPACK_BAD_MODE},
        {MODE_ASCII, 2048, KiB64 + 1, area.size(), QUILLPACK_BAD_CHUNK_SIZE},
        {MODE_ASCII, 2048, KiB64, area.size() - 8, QUILLPACK_WORK_TOO_SMALL},
        {MODE_ASCII, 2048, KiB64 * 2, area.size(), QUILLPACK_WORK_TOO_SMALL},
    };
    for (const Case &c : cases) {
        // The same memory is set up again for each row, so no row depends on the state left by the
        // one before.
        QuillpackContainerWriter *writer = quillpack_container_writer_init(area.get(), c.work);
        if (writer == nullptr) {
            // An area below the smallest chunk's size is refused at once.
            EXPECT_EQ(c.result, QUILLPACK_WORK_TOO_SMALL);
            continue;
        }
        // The three entry points, buffer, pull and push, must refuse the same arguments with the
        // same result.
        EXPECT_EQ(quillpack_container_compress_buffer(out.data(), out.size(), &size, out.data(), 1,
                                                      c.mode, c.dict, c.chunk, writer),
                  c.result);
        PullIo io(&out);
        EXPECT_EQ(quillpack_container_compress(pull_read, pull_write, writer, &io, c.mode, c.dict,
                                               c.chunk),
                  c.result);
        // The refusal comes before any callback, so the caller's source and sink are untouched.
        EXPECT_EQ(io.pos, 0u);
        EXPECT_TRUE(io.out.empty());
        EXPECT_EQ(quillpack_container_compress_begin(writer, c.mode, c.dict, c.chunk), c.result);
    }
    // Areas too small for the smallest chunk, or misaligned, give no handle.
    EXPECT_EQ(quillpack_container_writer_init(area.get(), quillpack_container_writer_size(KiB64) - 1),
              nullptr);
    EXPECT_EQ(quillpack_container_reader_init(area.get(), quillpack_container_reader_size(KiB64) - 1),
              nullptr);
    auto *odd = static_cast<unsigned char *>(area.get()) + 4;
    EXPECT_EQ(quillpack_container_writer_init(odd, area.size() - 8), nullptr);
    Area big = reader_area(KiB64);
    EXPECT_EQ(quillpack_container_reader_init(static_cast<unsigned char *>(big.get()) + 4,
                                              big.size() - 8),
              nullptr);
}

TEST(Container, DestinationTooSmallByOneAndCountingDecode) {
    const Bytes input = mixed_input(2 * KiB64 + 9, 3);
    const Bytes frame = pack(input, MODE_ASCII, 2048, KiB64);
    Area w = writer_area(KiB64);
    // One byte short of the finished frame, so an encoder that checks its room only before the
    // last piece would be caught.
    Bytes out(frame.size() - 1);
    size_t size = 0;
    EXPECT_EQ(quillpack_container_compress_buffer(out.data(), out.size(), &size, input.data(),
                                                  input.size(), MODE_ASCII, 2048, KiB64, w.writer()),
              QUILLPACK_DST_TOO_SMALL);
    Area r = reader_area(KiB64);
    QuillpackContainerReader *reader = r.reader();
    Bytes data(input.size() - 1);
    size_t used = 0;
    EXPECT_EQ(quillpack_container_decompress_buffer(data.data(), data.size(), &size, frame.data(),
                                                    frame.size(), &used, reader),
              QUILLPACK_DST_TOO_SMALL);
    // Null with capacity 0 asks for the size only, and the reader that has just failed is used
    // again for it.
    EXPECT_EQ(quillpack_container_decompress_buffer(nullptr, 0, &size, frame.data(), frame.size(),
                                                    &used, reader),
              QUILLPACK_OK);
    EXPECT_EQ(size, input.size());
    EXPECT_EQ(used, frame.size());
}

TEST(Container, WriteFailures) {
    const Bytes input = mixed_input(2 * KiB64 + 9, 4);
    const Bytes frame = pack(input, MODE_BINARY, 1024, KiB64);
    // The limits refuse the first write, fall on either side of the 12-byte header and cut the
    // last byte of the frame, so failure is tried at the start, between the parts and in the
    // trailer.
    for (size_t limit : {size_t{0}, size_t{11}, size_t{12}, frame.size() - 1}) {
        Area w = writer_area(KiB64);
        PullIo io(&input);
        io.write_limit = limit;
        EXPECT_EQ(quillpack_container_compress(pull_read, pull_write, w.writer(), &io, MODE_BINARY,
                                               1024, KiB64),
                  QUILLPACK_WRITE_FAILED);
    }
    Area r = reader_area(KiB64);
    PullIo io(&frame);
    // The first chunk fits and the second does not. The reader must name chunk 2, and the output
    // must hold chunk 1 alone.
    io.write_limit = KiB64 + 1;
    QuillpackContainerReader *reader = r.reader();
    EXPECT_EQ(quillpack_container_decompress(pull_read, pull_write, reader, &io),
              QUILLPACK_WRITE_FAILED);
    EXPECT_EQ(quillpack_container_reader_counts(reader).chunk_number, 2u);
    EXPECT_EQ(io.out.size(), KiB64);
}

TEST(Container, ConcatenatedFrames) {
    const Bytes a = mixed_input(KiB64 + 100, 1), b = random_bytes(300, 2), c = mixed_input(5000, 3);
    // The four frames differ in mode, dictionary and chunk size, and the second holds no data, so
    // a reader that carried settings or totals over from one frame to the next would fail. The
    // largest chunk, 1 MiB, just fits the default area of unpack.
    Bytes frames = pack(a, MODE_ASCII, 4096, KiB64);
    const size_t first = frames.size();
    for (const Bytes &f : {pack({}, MODE_BINARY, 1024, KiB64), pack(b, MODE_BINARY, 2048, 1u << 20),
                           pack(c, MODE_ASCII, 1024, KiB64 * 4)})
        frames.insert(frames.end(), f.begin(), f.end());
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), c.begin(), c.end());

    const Unpacked u = unpack(frames);
    EXPECT_EQ(u.result, QUILLPACK_OK);
    EXPECT_EQ(u.data, all);
    for (uint32_t seed : {1u, 2u, 3u}) {
        const Unpacked p = push_decompress(frames, seed);
        EXPECT_EQ(p.result, QUILLPACK_OK);
        EXPECT_EQ(p.data, all);
    }
    // The pull reader stops exactly at the end of the first frame.
    const Pulled p = pull_decompress(frames, one_byte_reads());
    EXPECT_EQ(p.result, QUILLPACK_OK);
    EXPECT_EQ(p.data, a);
    // Both the source position and the reader's count must stop at the boundary. Reading ahead
    // would swallow bytes that belong to whatever follows the frame.
    EXPECT_EQ(p.read_to, first);
    EXPECT_EQ(p.in_used, first);

    // Zero bytes after the last frame are padding; other bytes that do not
    // begin a frame (a bare stream included) damage the input, though the
    // frames' data are complete; part of a magic is a cut frame.
    struct Tail {
        Bytes bytes;
        uint32_t result;
    } tails[] = {{{0x00}, QUILLPACK_OK},
                 {Bytes(700, 0), QUILLPACK_OK},
                 {{0x00, 0x00, 0x01}, QUILLPACK_TRAILING_GARBAGE},
                 {{0x00, 0x05, 0x11}, QUILLPACK_TRAILING_GARBAGE},
                 {{'x'}, QUILLPACK_TRAILING_GARBAGE},
                 {{0x89, 'Q', 'P', 'X'}, QUILLPACK_TRAILING_GARBAGE},
                 {{0x89}, QUILLPACK_TRUNCATED},
                 {{0x89, 'Q', 'P'}, QUILLPACK_TRUNCATED},
                 {{0x89, 'Q', 'P', 'K', 1}, QUILLPACK_TRUNCATED}};
    for (const Tail &t : tails) {
        Bytes longer = frames;
        longer.insert(longer.end(), t.bytes.begin(), t.bytes.end());
        const Unpacked v = unpack(longer);
        EXPECT_EQ(v.result, t.result) << to_hex(t.bytes);
        // A truncation ends unpack at its counting pass, so there is no data to compare.
        if (t.result != QUILLPACK_TRUNCATED) {
            EXPECT_EQ(v.data, all);
        }
        // Padding counts as taken, but garbage or a cut frame does not: the position then stays at
        // the end of the last whole frame, so a caller can tell where the good input stopped.
        EXPECT_EQ(v.used, t.result == QUILLPACK_OK ? longer.size() : frames.size());
    }
    // Nothing at all is a missing frame, not an empty success. The same kind of foreign bytes that
    // are garbage after a frame are, in first place, simply not a container.
    EXPECT_EQ(unpack({}).result, QUILLPACK_TRUNCATED);
    EXPECT_EQ(unpack({0x00, 0x04, 0x01}).result, QUILLPACK_NOT_A_CONTAINER);
}

// One push call: the counts it took and wrote.
struct Pushed {
    uint32_t result;
    size_t used, written;
};
// Offers all remaining input and the whole of room in one call, so the result shows where the
// reader stops of its own accord.
Pushed push_once(QuillpackContainerReader *reader, const Bytes &src, size_t pos, Bytes &room) {
    const unsigned char *in = src.data() + pos;
    size_t in_left = src.size() - pos;
    unsigned char *out = room.data();
    size_t out_left = room.size();
    const uint32_t r = quillpack_container_decompress_push(reader, &in, &in_left, &out, &out_left);
    return {r, src.size() - pos - in_left, room.size() - out_left};
}

TEST(Container, PushDecoderMovesToALargerArea) {
    const Bytes a = mixed_input(1000, 1), b = mixed_input(KiB64 * 3, 2);
    Bytes frames = pack(a, MODE_ASCII, 4096, KiB64);
    const Bytes second = pack(b, MODE_ASCII, 4096, KiB64 * 2);
    frames.insert(frames.end(), second.begin(), second.end());

    Area small = reader_area(KiB64);
    QuillpackContainerReader *reader = small.reader();
    ASSERT_EQ(quillpack_container_decompress_begin(reader), QUILLPACK_OK);
    // Large enough for the 3 chunks of b, so running out of room cannot be what stops the reader.
    Bytes out(4 * KiB64);
    Pushed p = push_once(reader, frames, 0, out);
    EXPECT_EQ(p.result, QUILLPACK_TRAILING_DATA);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + p.written), a);
    size_t pos = p.used;
    // With no larger area asked for, the size needed is 0 and a move is refused, which leaves the
    // handle usable for the next begin call.
    EXPECT_EQ(quillpack_container_reader_needed(reader), 0u);
    EXPECT_EQ(quillpack_container_reader_move(out.data(), out.size(), reader), nullptr);
    ASSERT_EQ(quillpack_container_decompress_begin(reader), QUILLPACK_OK);
    p = push_once(reader, frames, pos, out);
    EXPECT_EQ(p.result, QUILLPACK_WORK_TOO_SMALL);
    // The 12 header bytes count as taken although the call failed. The reader keeps the settings,
    // so the caller must go on after the header and not send it again.
    EXPECT_EQ(p.used, 12u);
    pos += p.used;
    const size_t needed = quillpack_container_reader_needed(reader);
    EXPECT_EQ(needed, quillpack_container_reader_size(KiB64 * 2));
    Area big(needed);
    // A refused move must leave the old handle waiting, since the next line moves it with the
    // right size.
    EXPECT_EQ(quillpack_container_reader_move(big.get(), needed - 1, reader), nullptr);
    QuillpackContainerReader *moved = quillpack_container_reader_move(big.get(), needed, reader);
    ASSERT_NE(moved, nullptr);
    // Goes on without a begin call, which would drop the header already read.
    p = push_once(moved, frames, pos, out);
    EXPECT_EQ(p.result, QUILLPACK_OK);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + p.written), b);
    EXPECT_EQ(pos + p.used, frames.size());
    // Once the frame is done nothing is pending, so a further move is refused again.
    EXPECT_EQ(quillpack_container_reader_move(big.get(), needed, moved), nullptr);
}

TEST(Container, PushGivesTheBytesOfTheBufferFunctions) {
    uint32_t seed = 100;
    for (uint32_t mode : {MODE_BINARY, MODE_ASCII, MODE_BINARY | QUILLPACK_FAST, MODE_ASCII | QUILLPACK_FAST})
        for (uint32_t dict : DICTS)
            for (size_t n : {size_t{0}, size_t{1}, size_t{KiB64}, size_t{2 * KiB64 + 333}}) {
                SCOPED_TRACE(testing::Message() << mode << " " << dict << " " << n);
                // Data and both push runs draw separate seeds, so the pieces differ from case to
                // case while the whole test stays repeatable.
                const Bytes input = mixed_input(n, ++seed);
                const Bytes frame = pack(input, mode, dict, KiB64);
                EXPECT_EQ(push_compress(input, mode, dict, KiB64, ++seed), frame);
                const Unpacked u = push_decompress(frame, ++seed);
                EXPECT_EQ(u.result, QUILLPACK_OK);
                EXPECT_EQ(u.data, input);
                EXPECT_EQ(u.used, frame.size());
            }
}

TEST(Container, PushWithOneBytePieces) {
    const Bytes input = mixed_input(KiB64 + 50, 8);
    const Bytes frame = pack(input, MODE_BINARY, 2048, KiB64);
    Area w = writer_area(KiB64);
    QuillpackContainerWriter *writer = w.writer();
    ASSERT_EQ(quillpack_container_compress_begin(writer, MODE_BINARY, 2048, KiB64), QUILLPACK_OK);
    Bytes out;
    size_t pos = 0;
    uint32_t r;
    do {
        unsigned char byte;
        unsigned char *dst = &byte;
        size_t room = 1;
        const unsigned char *in = input.data() + pos;
        // The comparison gives 1 while input is left and 0 after that, so the number offered
        // doubles as the flag in the position update below.
        size_t in_left = pos < input.size();
        r = pos < input.size() ? quillpack_container_compress_push(writer, &in, &in_left, &dst, &room)
                               : quillpack_container_compress_end(writer, &dst, &room);
        pos += (pos < input.size()) - in_left;
        // The room of one byte is used up only if the call wrote it, so this tells whether byte
        // holds output.
        if (room == 0) out.push_back(byte);
    } while (r != QUILLPACK_OK);
    EXPECT_EQ(out, frame);
    unsigned char *none = nullptr;
    size_t none_left = 0;
    // Calling end on a finished frame is harmless, even without a destination, and gives OK again.
    EXPECT_EQ(quillpack_container_compress_end(writer, &none, &none_left), QUILLPACK_OK);

    Area rd = reader_area(KiB64);
    QuillpackContainerReader *reader = rd.reader();
    ASSERT_EQ(quillpack_container_decompress_begin(reader), QUILLPACK_OK);
    Bytes data;
    pos = 0;
    do {
        unsigned char byte;
        unsigned char *dst = &byte;
        size_t room = 1;
        const unsigned char *in = frame.data() + pos;
        size_t in_left = pos < frame.size();
        r = quillpack_container_decompress_push(reader, &in, &in_left, &dst, &room);
        pos += (pos < frame.size()) - in_left;
        if (room == 0) data.push_back(byte);
    } while (r == QUILLPACK_NEED_INPUT || r == QUILLPACK_OUTPUT_FULL);
    EXPECT_EQ(r, QUILLPACK_OK);
    EXPECT_EQ(data, input);
    const unsigned char *no_input = nullptr;
    // The one zero serves as both the input and the output count. That works only because a
    // finished reader has nothing to take or write.
    EXPECT_EQ(quillpack_container_decompress_push(reader, &no_input, &none_left, &none, &none_left),
              QUILLPACK_OK);
    EXPECT_EQ(quillpack_container_decompress_end(reader, &none, &none_left), QUILLPACK_OK);
    // A handle that has not begun does nothing.
    Area fresh(rd.size(), 0);
    QuillpackContainerReader *idle = fresh.reader();
    const unsigned char *in = frame.data();
    size_t in_left = 1;
    EXPECT_EQ(quillpack_container_decompress_push(idle, &in, &in_left, &none, &none_left),
              QUILLPACK_BAD_STATE);
    // A handle that was set up but never begun has to leave the offered input to the caller.
    EXPECT_EQ(in_left, 1u);
    Area fresh_writer(w.size(), 0);
    EXPECT_EQ(quillpack_container_compress_end(fresh_writer.writer(), &none, &none_left),
              QUILLPACK_BAD_STATE);
}

TEST(Container, NoInputIsTakenAfterTheEndCall) {
    const Bytes input = mixed_input(5000, 9), more = bytes_of("more");
    Area w = writer_area(KiB64);
    QuillpackContainerWriter *writer = w.writer();
    ASSERT_EQ(quillpack_container_compress_begin(writer, MODE_ASCII, 1024, KiB64), QUILLPACK_OK);
    Bytes out(20);  // the header and a little of the chunk
    const unsigned char *in = input.data();
    size_t in_left = input.size();
    unsigned char *dst = out.data();
    size_t room = out.size();
    // 5000 bytes are less than a chunk, so the writer can take them all at once whatever room
    // there is.
    EXPECT_EQ(quillpack_container_compress_push(writer, &in, &in_left, &dst, &room),
              QUILLPACK_NEED_INPUT);
    EXPECT_EQ(in_left, 0u);
    EXPECT_EQ(quillpack_container_compress_end(writer, &dst, &room), QUILLPACK_OUTPUT_FULL);
    uint32_t r;
    do {
        // The full output before this means that every byte so far has been written, so the next
        // 100 begin without a gap.
        out.resize(out.size() + 100);
        // Growing the vector may move its bytes, so the pointer is worked out afresh on each turn.
        dst = out.data() + out.size() - 100;
        room = 100;
        in = more.data();
        in_left = more.size();
        // The refusal must take no input and write nothing: dst and room go straight on to the
        // next push, and the final comparison with pack would show any stray byte.
        r = quillpack_container_compress_push(writer, &in, &in_left, &dst, &room);
        EXPECT_EQ(r, QUILLPACK_INPUT_AFTER_END);
        EXPECT_EQ(in_left, more.size());
        in_left = 0;  // without input the push goes on as the end call
        r = quillpack_container_compress_push(writer, &in, &in_left, &dst, &room);
        // Cuts the room that was not used, which leaves the exact frame after the last turn.
        out.resize(out.size() - room);
    } while (r == QUILLPACK_OUTPUT_FULL);
    EXPECT_EQ(r, QUILLPACK_OK);
    EXPECT_EQ(out, pack(input, MODE_ASCII, 1024, KiB64));
}

// A small frame of two chunks, one compressed and one stored.
Bytes small_input() {
    Bytes input = mixed_input(KiB64, 11);
    // An 11-byte text repeated over the whole first chunk shrinks it to very little, which keeps
    // the frame short enough to damage at every byte. The 40 random bytes then fall into a second
    // chunk.
    for (size_t i = 0; i < input.size(); ++i) input[i] = "quill pack "[i % 11];
    const Bytes tail = random_bytes(40, 12);
    input.insert(input.end(), tail.begin(), tail.end());
    return input;
}

// The data of the first chunks of input, none of them cut.
bool whole_chunks_of(const Bytes &data, const Bytes &input) {
    // Empty output qualifies, as does the complete input with its short last chunk. The size test
    // comes before the comparison because that walks input for the full length of data.
    return (data.size() % KiB64 == 0 || data.size() == input.size()) && data.size() <= input.size() &&
           std::equal(data.begin(), data.end(), input.begin());
}

TEST(Container, EverySingleByteChangeIsDetected) {
    const Bytes input = small_input();
    const Bytes frame = pack(input, MODE_ASCII, 4096, KiB64);
    // Keeps the number of decodes below: three changes for each byte of the frame, each tried by
    // two interfaces.
    ASSERT_LT(frame.size(), 1500u);
    // Counts back over the 13-byte trailer and the last record, 5 + 40 + 4 = 49 bytes, to reach
    // that record's type byte.
    ASSERT_EQ(frame[frame.size() - 13 - 49], QUILLPACK_CONTAINER_CHUNK_STORED);
    for (size_t at = 0; at < frame.size(); ++at)
        for (uint8_t change : {0x01, 0x80, 0xFF}) {
            Bytes damaged = frame;
            damaged[at] ^= change;
            const Pulled p = pull_decompress(damaged);
            ASSERT_NE(p.result, QUILLPACK_OK) << "byte " << at << " ^ " << int(change);
            // Only whole chunks that passed their checks were written.
            ASSERT_TRUE(whole_chunks_of(p.data, input)) << at;
            ASSERT_NE(unpack(damaged).result, QUILLPACK_OK) << at;
        }
}

TEST(Container, EveryTruncationIsDetected) {
    const Bytes input = small_input();
    const Bytes frame = pack(input, MODE_BINARY, 1024, KiB64);
    // Length 0 is included. A cut just before the trailer is the subtle case: both chunks are
    // whole and their data may be written, yet the result must still be a truncation.
    for (size_t n = 0; n < frame.size(); ++n) {
        const Bytes cut(frame.begin(), frame.begin() + n);
        const Pulled p = pull_decompress(cut);
        ASSERT_EQ(p.result, QUILLPACK_TRUNCATED) << n;
        ASSERT_TRUE(whole_chunks_of(p.data, input)) << n;
        ASSERT_EQ(unpack(cut).result, QUILLPACK_TRUNCATED) << n;
        // The cut length also seeds the pieces, so the input is divided differently from one
        // length to the next.
        const Unpacked u = push_decompress(cut, static_cast<uint32_t>(n));
        ASSERT_EQ(u.result, QUILLPACK_TRUNCATED) << n;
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
                  QUILLPACK_OK);
        at += 9 + stored;
    }
    ASSERT_EQ(quillpack_container_read_chunk_header(frame.data() + at, 5, KiB64, &type, &stored),
              QUILLPACK_OK);
    Bytes damaged = frame;
    // Flips one bit in the middle of the stored data and leaves the chunk header alone, so the
    // failure has to come from the chunk's own check.
    damaged[at + 5 + stored / 2] ^= 0x10;
    const Pulled p = pull_decompress(damaged);
    EXPECT_EQ(p.result, QUILLPACK_CRC_MISMATCH);
    EXPECT_STREQ(quillpack_result_text(p.result), "CRC mismatch");
    EXPECT_EQ(p.chunk, 3u);
    // Chunks 1 and 2 are delivered and nothing of chunk 3, as data go out only after their check.
    // The push reader below must hold back in the same way.
    EXPECT_EQ(p.data, Bytes(input.begin(), input.begin() + 2 * KiB64));
    const Unpacked u = push_decompress(damaged, 5);
    EXPECT_EQ(u.result, QUILLPACK_CRC_MISMATCH);
    EXPECT_EQ(u.data, p.data);

    // Trailer damage names no chunk.
    damaged = frame;
    // The trailer ends with the CRC of all the data. The byte 12 from the end is the lowest of the
    // 8-byte total size, just after the trailer's type byte.
    damaged[frame.size() - 1] ^= 1;
    EXPECT_EQ(pull_decompress(damaged).result, QUILLPACK_TOTAL_CRC_MISMATCH);
    EXPECT_EQ(pull_decompress(damaged).chunk, 0u);
    damaged = frame;
    damaged[frame.size() - 12] ^= 1;
    EXPECT_EQ(pull_decompress(damaged).result, QUILLPACK_TOTAL_SIZE_MISMATCH);
}

TEST(Container, HeaderCheck) {
    const Bytes frame = pack(mixed_input(100, 1), MODE_ASCII, 2048, 1u << 20);
    QuillpackContainerHeader h{};
    // The header can be judged from its 12 bytes alone; one byte fewer is a truncation as long as
    // what is there agrees with the magic.
    ASSERT_EQ(quillpack_container_read_header(frame.data(), 12, &h), QUILLPACK_OK);
    EXPECT_EQ(h.version, 1u);
    EXPECT_EQ(h.mode, MODE_ASCII);
    EXPECT_EQ(h.dict_size, 2048u);
    EXPECT_EQ(h.chunk_size, 1u << 20);
    EXPECT_EQ(quillpack_container_read_header(frame.data(), 11, &h), QUILLPACK_TRUNCATED);
    EXPECT_EQ(quillpack_container_read_header(frame.data(), 0, &h), QUILLPACK_TRUNCATED);
    const uint8_t bare[] = {0, 4, 0};
    // Bytes that cannot begin a magic are refused as such even when fewer than 12 are given.
    EXPECT_EQ(quillpack_container_read_header(bare, 3, &h), QUILLPACK_NOT_A_CONTAINER);
    for (size_t at = 0; at < 12; ++at) {
        Bytes damaged(frame.begin(), frame.begin() + 12);
        damaged[at] ^= 0x04;
        // The order of the checks matters: magic, then version, then CRC. An unknown version is
        // thus reported as one and not as damage, even though the CRC no longer fits either.
        const uint32_t expected = at < 4    ? QUILLPACK_NOT_A_CONTAINER
                                  : at == 4 ? QUILLPACK_BAD_VERSION
                                            : QUILLPACK_HEADER_CRC_MISMATCH;
        EXPECT_EQ(quillpack_container_read_header(damaged.data(), 12, &h), expected) << at;
        damaged.insert(damaged.end(), frame.begin() + 12, frame.end());
        EXPECT_EQ(pull_decompress(damaged).result, expected) << at;
    }
    // Settings out of range behind a correct CRC.
    for (auto [at, value] : {std::pair{5, 2}, {6, 3}, {6, 7}, {7, 15}, {7, 27}}) {
        // The pairs put in a mode of 2, dictionary codes on either side of the valid ones (4
        // stands for 1024, 5 for 2048) and chunk exponents 15 and 27, where 16 stands for 65536.
        Bytes h2(frame.begin(), frame.begin() + 12);
        h2[at] = static_cast<uint8_t>(value);
        // The CRC covers the first 8 bytes and is stored with its lowest byte first. Without this
        // repair the reader would stop at the CRC and never look at the settings.
        const uint32_t crc = crc_of(h2.data(), 8);
        for (int i = 0; i < 4; ++i) h2[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
        EXPECT_EQ(quillpack_container_read_header(h2.data(), 12, &h), QUILLPACK_BAD_SETTINGS);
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
    // The answer comes as soon as the bytes allow it: two for a bare stream, whose first is 0 or
    // 1, and four for the container magic, with any version after it. A prefix that could still
    // become either one asks for more.
    for (const Case &c : cases)
        EXPECT_EQ(quillpack_identify(c.bytes.data(), c.bytes.size()), c.format) << to_hex(c.bytes);
}

TEST(Container, Crc32CombineAgreesWithOnePass) {
    const Bytes data = random_bytes(70000, 17);
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) {
        // The first three rounds cut at 0, 1 and 2 bytes, so that an empty and a tiny first part
        // are certain to be tried.
        const size_t cut = i < 3 ? size_t(i) : rng() % data.size();
        const uint32_t a = crc_of(data.data(), cut), b = crc_of(data.data() + cut, data.size() - cut);
        ASSERT_EQ(quillpack_crc32_combine(a, b, data.size() - cut), crc_of(data)) << cut;
    }
    EXPECT_EQ(quillpack_crc32_combine(0x12345678, 0, 0), 0x12345678u);
    EXPECT_EQ(quillpack_crc32_combine(0, crc_of(data), data.size()), crc_of(data));
    // Lengths past 32 bits: combining in two steps equals one step.
    const uint64_t big = (uint64_t{1} << 40) + 12345;
    const uint32_t z = 0x9ABCDEF0;
    // With 0 as the second CRC the call only carries z forward over the given length, so going
    // forward twice must equal going once over the doubled length.
    EXPECT_EQ(quillpack_crc32_combine(quillpack_crc32_combine(z, 0, big), 0, big),
              quillpack_crc32_combine(z, 0, 2 * big));
}

TEST(Container, AFrameWrittenFromTheDocumentDecodes) {
    const Bytes hello = bytes_of("Hello, "), world = bytes_of("world world world world world!");
    const Bytes stream = compress(world, MODE_ASCII, 1024).stream;
    // A chunk is stored unless compression makes it smaller, so the comparison with pack below
    // needs a text that really shrinks.
    ASSERT_LT(stream.size(), world.size());
    // Chunk type 2 is stored data and type 1 a compressed stream. In the bytes below, 02 07 00 00
    // 00 is a stored chunk of 7 bytes, followed by the text and 4 bytes of CRC; then 00 opens the
    // trailer with the total size 7 in 8 bytes and the total CRC. The two CRCs differ although the
    // data are the same, so one cannot stand in for the other.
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
    EXPECT_EQ(u.result, QUILLPACK_OK);
    EXPECT_EQ(u.data, bytes_of("Hello, world world world world world!"));
    // No data means no chunk record: the trailer follows the header directly.
    EXPECT_EQ(hand_frame(0, 5, 16, {}, {}), pack({}, MODE_BINARY, 2048, KiB64));
}

TEST(Container, ChunksMadeApartJoinIntoTheSameFrame) {
    const Bytes input = mixed_input(3 * KiB64 + 1, 21);
    Bytes frame(12);
    ASSERT_EQ(quillpack_container_write_header(frame.data(), MODE_ASCII, 4096, KiB64),
              QUILLPACK_OK);
    auto work = std::make_unique<CompressWork>();
    std::memset(work.get(), 0x77, sizeof *work);  // the writer clears it itself
    uint32_t crc = 0;
    // Each chunk is made from its own slice alone, with nothing passed on from the one before,
    // which is what lets chunks be made apart. The last slice is a single byte.
    for (size_t at = 0; at < input.size(); at += KiB64) {
        const size_t n = std::min<size_t>(KiB64, input.size() - at);
        Bytes record(n + 9);
        size_t size = 0;
        // One byte less than the worst case of n + 9 is refused even where the compressed chunk
        // would have fitted, so callers must always provide the full room.
        ASSERT_EQ(quillpack_container_write_chunk(record.data(), record.size() - 1, &size,
                                                  input.data() + at, n, MODE_ASCII, 4096, work.get()),
                  QUILLPACK_DST_TOO_SMALL);
        ASSERT_EQ(quillpack_container_write_chunk(record.data(), record.size(), &size,
                                                  input.data() + at, n, MODE_ASCII, 4096, work.get()),
                  QUILLPACK_OK);
        frame.insert(frame.end(), record.begin(), record.begin() + size);
        // The order counts: the CRC so far comes first, then that of the new slice with the
        // slice's length. Chunks may be finished in any order, but their CRCs must be joined in
        // the order of the data.
        crc = quillpack_crc32_combine(crc, crc_of(input.data() + at, n), n);
    }
    Bytes trailer(13);
    quillpack_container_write_trailer(trailer.data(), input.size(), crc);
    frame.insert(frame.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(frame, pack(input, MODE_ASCII, 4096, KiB64));
}

TEST(Container, ResultTexts) {
    EXPECT_STREQ(quillpack_result_text(QUILLPACK_OK), "OK");
    EXPECT_STREQ(quillpack_result_text(QUILLPACK_TRUNCATED), "Unexpected end of input");
    EXPECT_STREQ(quillpack_result_text(QUILLPACK_CRC_MISMATCH), "CRC mismatch");
    EXPECT_STREQ(quillpack_result_text(QUILLPACK_TOTAL_CRC_MISMATCH), "Total CRC mismatch");
    // Trailing garbage is the last result value, so the one after it has no text. A result added
    // behind it has to move this line and the loop in the next test.
    EXPECT_STREQ(quillpack_result_text(QUILLPACK_TRAILING_GARBAGE + 1), "Unknown error");
    EXPECT_STREQ(quillpack_result_text(0xFFFFFFFF), "Unknown error");
}

// One wording per result, whichever library or function returns it: every
// value up to the last has its own sentence.
TEST(Results, OneSentencePerValue) {
    std::set<std::string> seen;
    for (uint32_t r = 0; r <= QUILLPACK_TRAILING_GARBAGE; ++r) {
        const std::string text = quillpack_result_text(r);
        EXPECT_NE(text, "Unknown error") << r;
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(text[0]))) << text;
        EXPECT_NE(text.back(), '.') << text;
        // Inserting fails when the text is already in the set, which catches two results that
        // share a wording.
        EXPECT_TRUE(seen.insert(text).second) << "worded twice: " << text;
    }
    // The compressor's own result codes must have the same values, or its results would get the
    // wrong sentence from the shared text function.
    static_assert(COMPRESS_OK == QUILLPACK_OK && COMPRESS_BAD_DICT_SIZE == QUILLPACK_BAD_DICT_SIZE &&
                  COMPRESS_BAD_MODE == QUILLPACK_BAD_MODE);
}

}  // namespace
