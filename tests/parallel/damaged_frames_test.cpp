// One table of damaged and hostile frames, the chunk rules that no CRC can
// catch among them, through every reader of frames: the one-thread pull,
// push and buffer readers and the parallel pull and buffer readers at
// several thread counts.  Each gives the table's result and names its
// chunk; the streaming ones write the same data before the failure, whole
// chunks that passed their checks.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "harness.h"
#include "quillpack/parallel.h"

using namespace qtest;

namespace {

// Builds a table of frames, one good and the rest damaged by hand, and runs each row through five
// readers. Each reader wrapper returns an Outcome of result, chunk number and written bytes, so
// one test body can compare them. The one-thread pull reader's bytes are the yardstick for the
// others. The one-thread wrappers take the chunk number from the reader's counts, the parallel
// ones from the report the call fills in.
constexpr uint32_t KiB64 = QUILLPACK_CONTAINER_CHUNK_MIN;

struct Case {
    std::string name;
    Bytes frame;
    uint32_t result;
    uint32_t chunk;  // the chunk the result names (after OK: chunks read)
};

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Rows are made in two ways: by altering or cutting the good frame, which leaves its CRCs stale,
// or by building a new frame with hand_frame, whose CRCs fit the bad field. The second way gets
// past the CRC checks to the rule behind them.
std::vector<Case> table() {
    // A chunk before the last must hold exactly KiB64 bytes, so full can stand anywhere, while the
    // 10 bytes of part are valid only at the end.
    const Bytes full = random_bytes(KiB64, 1), part = random_bytes(10, 2);
    const Bytes words = text_of(KiB64, 3), three = bytes_of("abc");
    // The 1024 here has to agree with the 4 passed to hand_frame as the dictionary setting. A row
    // below packs the same words with 2048 under that 4 and expects QUILLPACK_BAD_CHUNK_STREAM.
    const Bytes packed = compress(words, MODE_BINARY, 1024).stream;
    const Bytes all = joined({full, words, part});
    // Stored, compressed and a short stored chunk.
    const Bytes good = hand_frame(0, 4, 16, {{2, full}, {1, packed}, {2, part}}, all);
    // Flips bits in a copy, so each row carries one damaged byte and good stays whole for the
    // next. The value matters for chunk 2's type byte: 1 ^ 0x03 is 2, itself a valid type, so only
    // the CRC can tell. A change to the magic or version is reported as such, ahead of the header
    // CRC it also upsets.
    auto changed = [&](size_t at, uint8_t x) {
        Bytes f = good;
        f[at] ^= x;
        return f;
    };
    // Keeps the first n bytes. The header takes 12, so cut(7) ends inside it and cut(12) right
    // before the first chunk record.
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<long>(n)); };
    // 12 bytes of header, then chunk 1's record: a type byte, 4 bytes of size, KiB64 stored bytes
    // and a 4-byte CRC, which makes the 9. Chunk 2's own bytes therefore begin at chunk2 + 5, and
    // a cut at chunk2 + 3 leaves its type and two bytes of its size.
    const size_t chunk2 = 12 + 9 + KiB64;  // where chunk 2's record begins
    // A short chunk whose successor is cut: the short one is named first.
    Bytes short_then_cut = hand_frame(0, 4, 16, {{2, part}, {2, full}}, joined({part, full}));
    // Ends at 12 + 9 + 10 + 3 = 34 bytes, three into the second record. The expected result is the
    // size mismatch of chunk 1, not truncation in chunk 2; with a complete second record of a bad
    // type, chunk 2 is named instead.
    short_then_cut.resize(12 + 9 + part.size() + 3);
    // Chunk 0 stands for a failure in the header or the trailer, where no single chunk is to
    // blame. The last argument of hand_frame is the data the trailer describes: swapping full and
    // part there keeps the total size right and spoils only the total CRC.
    std::vector<Case> t = {
        {"good", good, QUILLPACK_OK, 3},
        {"magic", changed(1, 0x20), QUILLPACK_NOT_A_CONTAINER, 0},
        {"a bare stream, shorter than a header", compress(three, MODE_BINARY, 1024).stream,
         QUILLPACK_NOT_A_CONTAINER, 0},
        {"version", changed(4, 0x03), QUILLPACK_BAD_VERSION, 0},
        {"header CRC", changed(9, 0x01), QUILLPACK_HEADER_CRC_MISMATCH, 0},
        {"chunk size", hand_frame(0, 4, 27, {{2, part}}, part), QUILLPACK_BAD_SETTINGS, 0},
        {"mode", hand_frame(2, 4, 16, {{2, part}}, part), QUILLPACK_BAD_SETTINGS, 0},
        {"dictionary", hand_frame(0, 7, 16, {{2, part}}, part), QUILLPACK_BAD_SETTINGS, 0},
        {"chunk type", hand_frame(0, 4, 16, {{2, full}, {3, three}}, joined({full, three})),
         QUILLPACK_BAD_CHUNK_TYPE, 2},
        {"stored size 0", hand_frame(0, 4, 16, {{2, {}}}, {}), QUILLPACK_BAD_STORED_SIZE, 1},
        {"stored size over the chunk size", hand_frame(0, 4, 16, {{2, joined({full, part})}}, {}),
         QUILLPACK_BAD_STORED_SIZE, 1},
        {"chunk CRC", changed(chunk2 + 5 + packed.size() / 2, 0x10), QUILLPACK_CRC_MISMATCH, 2},
        {"type byte under the CRC", changed(chunk2, 0x03), QUILLPACK_CRC_MISMATCH, 2},
        // The rules no CRC catches: every field below has a correct CRC.
        {"stream in other settings",
         hand_frame(0, 4, 16, {{2, full}, {1, compress(words, MODE_BINARY, 2048).stream}},
                    joined({full, words})),
         QUILLPACK_BAD_CHUNK_STREAM, 2},
        {"stream in the other mode",
         hand_frame(0, 4, 16, {{1, compress(three, MODE_ASCII, 1024).stream}}, three),
         QUILLPACK_BAD_CHUNK_STREAM, 1},
        {"not a stream", hand_frame(0, 4, 16, {{1, three}}, three), QUILLPACK_BAD_CHUNK_STREAM, 1},
        {"bytes after the stream",
         hand_frame(0, 4, 16, {{1, joined({compress(three, MODE_BINARY, 1024).stream, {0}})}}, three),
         QUILLPACK_BAD_CHUNK_STREAM, 1},
        {"stream of nothing", hand_frame(0, 4, 16, {{1, compress({}, MODE_BINARY, 1024).stream}}, {}),
         QUILLPACK_CHUNK_SIZE_MISMATCH, 1},
        {"more than a chunk",
         hand_frame(0, 4, 16, {{1, compress(Bytes(KiB64 + 1, 'a'), MODE_BINARY, 1024).stream}},
                    Bytes(KiB64 + 1, 'a')),
         QUILLPACK_CHUNK_SIZE_MISMATCH, 1},
        {"short chunk not the last", hand_frame(0, 4, 16, {{2, part}, {2, full}}, joined({part, full})),
         QUILLPACK_CHUNK_SIZE_MISMATCH, 1},
        {"short chunk, then a bad type",
         hand_frame(0, 4, 16, {{2, part}, {3, full}}, joined({part, full})),
         QUILLPACK_BAD_CHUNK_TYPE, 2},
        {"short chunk, then a cut one", short_then_cut, QUILLPACK_CHUNK_SIZE_MISMATCH, 1},
        {"total size", hand_frame(0, 4, 16, {{2, full}, {2, part}}, joined({full, part, three})),
         QUILLPACK_TOTAL_SIZE_MISMATCH, 0},
        {"total CRC", hand_frame(0, 4, 16, {{2, full}, {2, part}}, joined({part, full})),
         QUILLPACK_TOTAL_CRC_MISMATCH, 0},
        {"no chunk but a size", hand_frame(0, 4, 16, {}, three), QUILLPACK_TOTAL_SIZE_MISMATCH, 0},
        {"cut in the header", cut(7), QUILLPACK_TRUNCATED, 0},
        {"cut after the header", cut(12), QUILLPACK_TRUNCATED, 0},
        {"cut in chunk 2's size", cut(chunk2 + 3), QUILLPACK_TRUNCATED, 2},
        {"cut in chunk 2's bytes", cut(chunk2 + 100), QUILLPACK_TRUNCATED, 2},
        {"cut in the trailer", cut(good.size() - 5), QUILLPACK_TRUNCATED, 0},
    };
    return t;
}

struct Outcome {
    uint32_t result;
    uint32_t chunk;
    Bytes data;  // written before the result (pull and push readers)
};

std::string shown(const Outcome &o) {
    return std::string(quillpack_result_text(o.result)) + ", chunk " + std::to_string(o.chunk);
}

// Owns the memory a one-thread reader lives in, so it must outlive the pointer reader() returns.
// Words of uint64_t give the memory 8-byte alignment, and the size is turned back into bytes for
// the init call.
struct Area {
    std::vector<uint64_t> words = std::vector<uint64_t>(quillpack_container_reader_size(KiB64) / 8);
    QuillpackContainerReader *reader() {
        return quillpack_container_reader_init(words.data(), words.size() * 8);
    }
};

// State shared by the two callbacks: io_read uses in, pos, cut and rng, io_write only out. The
// input is held by pointer and must outlive this.
struct Io {
    explicit Io(const Bytes *input) : in(input) {}
    const Bytes *in;
    size_t pos = 0;
    Bytes out;
    std::mt19937 rng{7};
    bool cut = false;
};
uint32_t io_read(unsigned char *buffer, uint32_t *size, void *param) {
    auto *io = static_cast<Io *>(param);
    size_t n = std::min<size_t>(*size, io->in->size() - io->pos);
    // Gives 1 to n bytes, so a short delivery is not mistaken for the end of the input, where 0 is
    // returned. The n > 1 test also keeps the modulo away from zero.
    if (io->cut && n > 1) n = 1 + io->rng() % n;
    std::memcpy(buffer, io->in->data() + io->pos, n);
    io->pos += n;
    return static_cast<uint32_t>(n);
}
uint32_t io_write(unsigned char *buffer, uint32_t *size, void *param) {
    auto *io = static_cast<Io *>(param);
    io->out.insert(io->out.end(), buffer, buffer + *size);
    return *size;
}

Outcome pull(const Bytes &frame) {
    Area area;
    QuillpackContainerReader *r = area.reader();
    Io io(&frame);
    const uint32_t result = quillpack_container_decompress(io_read, io_write, r, &io);
    return {result, quillpack_container_reader_counts(r).chunk_number, io.out};
}

Outcome push(const Bytes &frame, uint32_t seed) {
    Area area;
    QuillpackContainerReader *r = area.reader();
    quillpack_container_decompress_begin(r);
    std::mt19937 rng(seed);
    Outcome o{QUILLPACK_NEED_INPUT, 0, {}};
    Bytes room(3000);
    size_t pos = 0;
    // The cap on calls stops a reader that makes no progress from hanging the test; its unfinished
    // result then fails the comparison.
    for (int calls = 0; calls < 100000 &&
                        (o.result == QUILLPACK_NEED_INPUT || o.result == QUILLPACK_OUTPUT_FULL);
         ++calls) {
        const unsigned char *in = frame.data() + pos;
        // May be 0, so pushes without input are tried too.
        size_t in_left = std::min<size_t>(frame.size() - pos, rng() % 5000);
        const size_t given = in_left;
        unsigned char *out = room.data();
        size_t out_left = 1 + rng() % room.size();
        // Once the whole frame is consumed, end is called instead of push, again and again while
        // the output is full, to drain what remains.
        const bool end = pos == frame.size();
        o.result = end ? quillpack_container_decompress_end(r, &out, &out_left)
                       : quillpack_container_decompress_push(r, &in, &in_left, &out, &out_left);
        // in_left comes back as what the reader did not take. Given 4000 with 1500 left, pos moves
        // by 2500 and the rest is offered again.
        pos += given - in_left;
        o.data.insert(o.data.end(), room.data(), out);
        if (o.result == QUILLPACK_TRAILING_DATA) o.result = QUILLPACK_OK;
    }
    o.chunk = quillpack_container_reader_counts(r).chunk_number;
    return o;
}

Outcome buffer(const Bytes &frame) {
    Area area;
    QuillpackContainerReader *r = area.reader();
    // Ample room, as the table's frames hold at most three chunks, so a lack of space cannot hide
    // the expected result.
    Bytes dst(frame.size() + 3 * KiB64);
    size_t size = 0, used = 0;
    const uint32_t result = quillpack_container_decompress_buffer(dst.data(), dst.size(), &size,
                                                                  frame.data(), frame.size(), &used, r);
    dst.resize(size);
    return {result, quillpack_container_reader_counts(r).chunk_number, dst};
}

QuillpackParallelOptions threads(uint32_t n) {
    QuillpackParallelOptions o{};
    o.threads = n;
    return o;
}

Outcome parallel_pull(const Bytes &frame, uint32_t n) {
    Io io(&frame);
    io.cut = true;
    // Each thread count gets its own repeatable pattern of cuts.
    io.rng.seed(n);
    const QuillpackParallelOptions o = threads(n);
    QuillpackParallelReport report{};
    const uint32_t result =
        quillpack_parallel_container_decompress(io_read, io_write, &io, &o, &report);
    return {result, report.chunk_number, io.out};
}

Outcome parallel_buffer(const Bytes &frame, uint32_t n) {
    Bytes dst(frame.size() + 3 * KiB64);
    size_t size = 0, used = 0;
    const QuillpackParallelOptions o = threads(n);
    QuillpackParallelReport report{};
    const uint32_t result = quillpack_parallel_container_decompress_buffer(
        dst.data(), dst.size(), &size, frame.data(), frame.size(), &used, &o, &report);
    dst.resize(size);
    return {result, report.chunk_number, dst};
}

TEST(DamagedFrames, EveryReaderGivesTheResultAndNamesTheChunk) {
    for (const Case &c : table()) {
        SCOPED_TRACE(c.name);
        const Outcome one = pull(c.frame);
        EXPECT_EQ(one.result, c.result) << shown(one);
        EXPECT_EQ(one.chunk, c.chunk) << shown(one);
        for (uint32_t seed : {1u, 2u}) {
            const Outcome p = push(c.frame, seed);
            EXPECT_EQ(p.result, c.result) << "push " << shown(p);
            EXPECT_EQ(p.chunk, c.chunk) << "push " << shown(p);
            EXPECT_EQ(p.data, one.data) << "push";
        }
        const Outcome b = buffer(c.frame);
        EXPECT_EQ(b.result, c.result) << "buffer " << shown(b);
        EXPECT_EQ(b.chunk, c.chunk) << "buffer " << shown(b);
        // The buffer readers' bytes are compared only after success; the streaming readers must
        // match the pull reader after a failure as well.
        if (c.result == QUILLPACK_OK) {
            EXPECT_EQ(b.data, one.data);
        }
        // The counts run from one thread to far more than a frame has chunks.
        for (uint32_t n : {1u, 2u, 5u, 16u}) {
            const Outcome p = parallel_pull(c.frame, n);
            EXPECT_EQ(p.result, c.result) << n << " threads: " << shown(p);
            EXPECT_EQ(p.chunk, c.chunk) << n << " threads: " << shown(p);
            EXPECT_EQ(p.data, one.data) << n << " threads";
            const Outcome q = parallel_buffer(c.frame, n);
            EXPECT_EQ(q.result, c.result) << n << " threads, buffer: " << shown(q);
            EXPECT_EQ(q.chunk, c.chunk) << n << " threads, buffer: " << shown(q);
            if (c.result == QUILLPACK_OK) {
                EXPECT_EQ(q.data, one.data);
            }
        }
    }
}

}  // namespace
