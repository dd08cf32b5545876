// Parallel containers against the one-thread container functions: the same
// frames, results, counts and written data, for every thread count and for
// reads and writes divided at random.
#include <cstring>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "inputs.h"
#include "quillpack/parallel.h"

using namespace ptest;

namespace {

// Small chunks give the test inputs many chunk boundaries. Chunk sizes such as 2 * CHUNK are used
// as well, and CHUNK + 1 is refused.
constexpr uint32_t CHUNK = QUILLPACK_CONTAINER_CHUNK_MIN;

// Makes the reference frame that most tests compare with. The output buffer first gets the
// worst-case size for this input and chunk size, then is cut to the bytes produced, so that frames
// compare as whole vectors.
Bytes one_thread_frame(const Bytes &in, uint32_t mode, uint32_t dict, uint32_t chunk) {
    // A vector of 64-bit words gives the writer memory aligned for its contents. The extra word
    // covers the remainder of the division: 100 bytes would need 13 words, not 12.
    std::vector<uint64_t> work(quillpack_container_writer_size(chunk) / 8 + 1);
    Bytes out(quillpack_container_compress_bound(in.size(), chunk));
    size_t n = 0;
    EXPECT_EQ(quillpack_container_compress_buffer(out.data(), out.size(), &n, in.data(), in.size(),
                                                  mode, dict, chunk,
                                                  quillpack_container_writer_init(work.data(),
                                                                                  work.size() * 8)),
              QUILLPACK_OK);
    out.resize(n);
    return out;
}

// Gathers everything a caller can observe from a decompression, so that one comparison covers the
// result, the counts and the written data together. The defaulted operator also takes in any field
// added later.
struct Outcome {
    uint32_t result;
    uint64_t in_used, out_total;
    uint32_t chunk;
    Bytes data;
    bool operator==(const Outcome &) const = default;
};

// Lets a failed comparison print readable values. The data appears only as its length, so two
// outcomes that print alike differ in their bytes.
std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    return os << "result " << o.result << " in_used " << o.in_used << " out_total " << o.out_total
              << " chunk " << o.chunk << " data " << o.data.size();
}

// The chunk argument sizes the reader and must be at least the chunk size of the frame. The
// default suits frames of CHUNK and 2 * CHUNK; OneDecoderForManyFrames passes 1 MiB for its
// largest frame.
Outcome one_thread_decompress(const Bytes &frame, uint32_t chunk = 2 * CHUNK) {
    std::vector<uint64_t> work(quillpack_container_reader_size(chunk) / 8);
    Io io;
    io.in = &frame;
    QuillpackContainerReader *reader = quillpack_container_reader_init(work.data(), work.size() * 8);
    const uint32_t r = quillpack_container_decompress(read_in, write_out, reader, &io);
    // The counts stay in the reader after the call, failed or not, so they can be gathered here
    // for damaged frames too.
    return {r, quillpack_container_reader_counts(reader).in_used, quillpack_container_reader_counts(reader).out_total,
            quillpack_container_reader_counts(reader).chunk_number, io.out};
}

// The counterpart of one_thread_decompress, with the counts taken from the report. With cut set,
// reads and writes are divided at random, and the thread count as seed makes a failure repeatable.
Outcome parallel_decompress(const Bytes &frame, uint32_t threads, bool cut) {
    Io io;
    io.in = &frame;
    io.cut = cut;
    io.rng.seed(threads);
    QuillpackParallelOptions o{};
    o.threads = threads;
    QuillpackParallelReport rep{};
    const uint32_t r = quillpack_parallel_container_decompress(read_in, write_out, &io, &o, &rep);
    return {r, rep.in_used, rep.out_total, rep.chunk_number, io.out};
}

// Built on first use and shared by reference, so callers that want to damage or shorten it work on
// copies. It holds 350000 bytes of five kinds of data.
const Bytes &mixed() {
    static const Bytes b = concat({text(150000, 1), random_bytes(70000, 2), Bytes(40000, 0),
                                   binary(60000, 3), periodic(30000, 516, 4)});
    return b;
}

TEST(ParallelContainer, SameFrameForEveryThreadCount) {
    const Bytes &in = mixed();
    for (uint32_t mode : {MODE_BINARY, MODE_ASCII, MODE_BINARY | QUILLPACK_FAST, MODE_ASCII | QUILLPACK_FAST})
        for (uint32_t dict : {1024u, 2048u, 4096u}) {
            const Bytes expected = one_thread_frame(in, mode, dict, CHUNK);
            // The fast bit is masked off so that it does not affect the choice of step. Binary
            // modes try all counts from 0 to 16, while ASCII modes try 0, 5, 10 and 15.
            for (uint32_t threads = 0; threads <= 16; threads += ((mode & ~QUILLPACK_FAST) == MODE_BINARY ? 1 : 5)) {
                QuillpackParallelOptions o{};
                o.threads = threads;
                Bytes out(quillpack_container_compress_bound(in.size(), CHUNK));
                size_t n = 0;
                ASSERT_EQ(quillpack_parallel_container_compress_buffer(
                              out.data(), out.size(), &n, in.data(), in.size(), mode, dict, CHUNK,
                              &o, nullptr),
                          QUILLPACK_OK);
                out.resize(n);
                ASSERT_TRUE(out == expected) << threads;
            }
        }
}

TEST(ParallelContainer, StreamingFormsWithDividedReadsAndWrites) {
    // The sizes sit on the edges of chunking: no chunk, a chunk of one byte, exactly one full
    // chunk, and one byte more, which opens a second chunk. The last takes the whole mixed input.
    for (size_t size : {size_t{0}, size_t{1}, size_t{CHUNK}, size_t{CHUNK + 1}, mixed().size()}) {
        const Bytes in(mixed().begin(), mixed().begin() + size);
        const Bytes expected = one_thread_frame(in, MODE_ASCII, 4096, CHUNK);
        for (uint32_t threads : {1u, 3u, 16u}) {
            Io io;
            io.in = &in;
            io.cut = true;
            io.rng.seed(threads);
            QuillpackParallelOptions o{};
            o.threads = threads;
            QuillpackParallelReport rep{};
            ASSERT_EQ(quillpack_parallel_container_compress(read_in, write_out, &io, MODE_ASCII,
                                                            4096, CHUNK, &o, &rep),
                      QUILLPACK_OK);
            ASSERT_TRUE(io.out == expected) << size << " " << threads;
            EXPECT_EQ(rep.in_used, size);
            EXPECT_EQ(rep.out_total, expected.size());
            // Reads the one-thread frame, which the check above has shown to equal the parallel
            // one, so this covers the way back for both writers.
            const Outcome back = parallel_decompress(expected, threads, true);
            ASSERT_EQ(back, one_thread_decompress(expected));
            ASSERT_TRUE(back.data == in);
        }
    }
}

// A frame of five chunks with a short one in the middle, made from pieces.
Bytes frame_with_short_chunk() {
    // The vector starts at the size of the header, which is filled in place; the chunk records and
    // then the trailer are appended behind it.
    Bytes f(QUILLPACK_CONTAINER_HEADER_SIZE);
    quillpack_container_write_header(f.data(), MODE_BINARY, 2048, CHUNK);
    auto work = std::make_unique<CompressWork>();
    const Bytes data = text(5 * CHUNK, 5);
    uint32_t crc = 0;
    uint64_t total = 0;
    for (size_t i = 0, at = 0; i < 5; ++i) {
        // The third chunk holds 1000 bytes, so the frame carries 4 * CHUNK + 1000 bytes in all.
        // The source text is 5 * CHUNK long, so no chunk reads past its end.
        const size_t len = i == 2 ? 1000 : CHUNK;
        Bytes rec(len + QUILLPACK_CONTAINER_CHUNK_OVERHEAD);
        size_t n = 0;
        quillpack_container_write_chunk(rec.data(), rec.size(), &n, data.data() + at, len,
                                        MODE_BINARY, 2048, work.get());
        f.insert(f.end(), rec.begin(), rec.begin() + n);
        // The length and the start value need variables because crc32_accumulate takes both by
        // address.
        const uint32_t l = static_cast<uint32_t>(len), start = 0xFFFFFFFFu;
        // Each chunk's checksum starts from all ones and is inverted at the end, which makes it
        // complete by itself. The combine step then joins it to the checksum of everything before,
        // using the chunk's length, so the trailer gets one value for all the data.
        crc = quillpack_crc32_combine(crc, ~crc32_accumulate(data.data() + at, &l, &start), len);
        total += len;
        at += len;
    }
    Bytes t(QUILLPACK_CONTAINER_TRAILER_SIZE);
    quillpack_container_write_trailer(t.data(), total, crc);
    f.insert(f.end(), t.begin(), t.end());
    return f;
}

// Damaged frames: the same result, chunk number, counts and data written
// (never data of a chunk that failed) as the one-thread reader.
TEST(ParallelContainer, DamagedFramesGiveTheOneThreadOutcome) {
    const Bytes good = one_thread_frame(mixed(), MODE_BINARY, 1024, CHUNK);
    std::vector<Bytes> frames;
    std::mt19937 rng(7);
    for (int i = 0; i < 24; ++i) {  // one flipped byte anywhere
        Bytes f = good;
        // The mask lies between 1 and 255 and so is never zero, which means the chosen byte always
        // changes. The fixed seed produces the same 24 damaged frames on every run.
        f[rng() % f.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        frames.push_back(f);
    }
    // These are truncated frames, from no bytes at all to a frame that lacks only its last byte.
    for (size_t cut : {size_t{0}, size_t{5}, size_t{12}, size_t{13}, size_t{16}, size_t{30000},
                       good.size() - 14, good.size() - 13, good.size() - 1})
        frames.emplace_back(good.begin(), good.begin() + cut);
    Bytes bad_type = good;
    bad_type[12] = 7;
    frames.push_back(bad_type);
    Bytes short_chunk = frame_with_short_chunk();
    // The frame goes in once undamaged, since a short chunk in the middle is a case of its own.
    // push_back copies it, so the change on the next line affects only the second entry.
    frames.push_back(short_chunk);
    short_chunk[short_chunk.size() - 14] = 9;  // bad end mark becomes a bad type
    frames.push_back(short_chunk);
    Bytes total = good;
    total[total.size() - 5] ^= 1;  // trailer's size
    frames.push_back(total);

    // One reader serves all the one-thread buffer calls in this test, so its counts always belong
    // to the last call that set it up. That is why the chunk number below is compared only under a
    // condition.
    std::vector<uint64_t> work(quillpack_container_reader_size(2 * CHUNK) / 8);
    QuillpackContainerReader *reader = quillpack_container_reader_init(work.data(), work.size() * 8);
    for (const Bytes &f : frames) {
        const Outcome expected = one_thread_decompress(f);
        for (uint32_t threads : {1u, 2u, 5u, 16u}) {
            ASSERT_EQ(parallel_decompress(f, threads, false), expected) << threads;
            ASSERT_EQ(parallel_decompress(f, threads, true), expected) << threads;
        }
        // The buffer forms, with room for all, for less, and counting.
        for (size_t room : {mixed().size() + 10, size_t{3 * CHUNK + 5}, size_t{0}}) {
            // The spare byte keeps the vectors from being empty when room is 0. The calls are
            // still told the true room, and get a null destination in that case.
            Bytes one(room + 1), par(room + 1);
            // The parallel call's outputs start at 1 and the others at 0, so a parallel call that
            // leaves them untouched is noticed even where the right answer is 0.
            size_t n1 = 0, u1 = 0, n2 = 1, u2 = 1;
            const uint32_t r1 = quillpack_container_decompress_buffer(
                room ? one.data() : nullptr, room, &n1, f.data(), f.size(), &u1, reader);
            QuillpackParallelOptions o{};
            o.threads = 6;
            QuillpackParallelReport rep{};
            const uint32_t r2 = quillpack_parallel_container_decompress_buffer(
                room ? par.data() : nullptr, room, &n2, f.data(), f.size(), &u2, &o, &rep);
            ASSERT_EQ(r2, r1) << room;
            ASSERT_EQ(n2, n1);
            ASSERT_EQ(u2, u1);
            // (The one-thread call sets up its work area only for input
            // that begins a frame.)
            if (!f.empty() && r1 != QUILLPACK_NOT_A_CONTAINER) {
                ASSERT_EQ(rep.chunk_number, quillpack_container_reader_counts(reader).chunk_number);
            }
            // With no room there is no data to look at. Otherwise only the first n1 bytes are
            // compared, a count the checks above have shown to be the same for both calls.
            if (room) {
                ASSERT_EQ(std::memcmp(one.data(), par.data(), n1), 0);
            }
        }
    }
}

TEST(ParallelContainer, BufferDecompressionOfSeveralFrames) {
    const Bytes a = one_thread_frame(text(100000, 8), MODE_ASCII, 2048, CHUNK);
    // The second frame differs from the first in mode, dictionary and chunk size, so settings kept
    // from one frame to the next would show. The reader below is sized for the larger chunks.
    const Bytes b = one_thread_frame(random_bytes(70000, 9), MODE_BINARY, 4096, 2 * CHUNK);
    std::vector<uint64_t> work(quillpack_container_reader_size(2 * CHUNK) / 8);
    QuillpackContainerReader *reader = quillpack_container_reader_init(work.data(), work.size() * 8);
    // Besides two whole frames, the inputs cover stray bytes after the last frame, a second frame
    // that lacks its last byte, an empty input and two very short ones.
    const std::vector<Bytes> inputs = {concat({a, b}), concat({a, b, Bytes{1, 2, 3}}),
                                       concat({a, Bytes(b.begin(), b.end() - 1)}), Bytes{},
                                       Bytes{0x89, 'Q'}, Bytes{1, 2, 3, 4}};
    for (const Bytes &in : inputs)
        for (size_t room : {size_t{170000}, size_t{120000}, size_t{0}}) {
            Bytes one(room + 1), par(room + 1);
            unsigned char *d1 = room ? one.data() : nullptr, *d2 = room ? par.data() : nullptr;
            // The starting values differ between the two calls, so the comparisons below fail
            // unless the outputs are really set.
            size_t n1 = 9, u1 = 9, n2 = 7, u2 = 7;
            const uint32_t r1 = quillpack_container_decompress_buffer(
                d1, room, &n1, in.data(), in.size(), &u1, reader);
            QuillpackParallelOptions o{};
            o.threads = 4;
            const uint32_t r2 = quillpack_parallel_container_decompress_buffer(
                d2, room, &n2, in.data(), in.size(), &u2, &o, nullptr);
            ASSERT_EQ(r2, r1) << in.size() << " " << room;
            ASSERT_EQ(n2, n1);
            ASSERT_EQ(u2, u1);
            if (room) {
                ASSERT_EQ(std::memcmp(one.data(), par.data(), n1), 0);
            }
        }
}

TEST(ParallelContainer, RefusedSettingsAndFailedWrites) {
    const Bytes in = text(300000, 10);
    Io io;
    io.in = &in;
    EXPECT_EQ(quillpack_parallel_container_compress(read_in, write_out, &io, MODE_BINARY, 1000,
                                                    CHUNK, nullptr, nullptr),
              QUILLPACK_BAD_DICT_SIZE);
    EXPECT_EQ(quillpack_parallel_container_compress(read_in, write_out, &io, 3, 1024, CHUNK,
                                                    nullptr, nullptr),
              QUILLPACK_BAD_MODE);
    EXPECT_EQ(quillpack_parallel_container_compress(read_in, write_out, &io, 0, 1024, CHUNK + 1,
                                                    nullptr, nullptr),
              QUILLPACK_BAD_CHUNK_SIZE);
    // The three refusals above share this Io. Its untouched position and empty output show that
    // settings are checked before the first read or write.
    EXPECT_EQ(io.pos, 0u);
    EXPECT_TRUE(io.out.empty());
    // The limits place the failure at the very first write, within the first few dozen bytes, and
    // well into the compressed data.
    for (size_t fail_after : {size_t{0}, size_t{12}, size_t{30}, size_t{30000}}) {
        Io w;
        w.in = &in;
        w.fail_after = fail_after;
        QuillpackParallelOptions o{};
        o.threads = 4;
        QuillpackParallelReport rep{};
        EXPECT_EQ(quillpack_parallel_container_compress(read_in, write_out, &w, 0, 1024, CHUNK, &o,
                                                        &rep),
                  QUILLPACK_WRITE_FAILED);
        // The reported total must count only the bytes that the write function took, not output
        // that was prepared and then refused.
        EXPECT_EQ(rep.out_total, w.out.size());
    }
    Bytes small(100);
    size_t n = 0;
    // A destination of 100 bytes cannot hold a frame for this text, and the call must say so
    // instead of writing past the end.
    EXPECT_EQ(quillpack_parallel_container_compress_buffer(small.data(), small.size(), &n,
                                                           in.data(), in.size(), 0, 1024, CHUNK,
                                                           nullptr, nullptr),
              QUILLPACK_DST_TOO_SMALL);
}

// One thread asked compresses on the calling thread, chunk by chunk, into
// the one-thread frame.
TEST(ParallelContainer, OneThreadCompressesOnTheCallingThread) {
    // Five bytes short of three chunks, so the last chunk is partly filled yet still counts in
    // chunk_number.
    const Bytes in = text(3 * CHUNK - 5, 11);
    Io io;
    io.in = &in;
    QuillpackParallelOptions o{};
    o.threads = 1;
    QuillpackParallelReport rep{};
    ASSERT_EQ(quillpack_parallel_container_compress(read_in, write_out, &io, MODE_ASCII, 4096, CHUNK,
                                                    &o, &rep),
              QUILLPACK_OK);
    EXPECT_TRUE(io.out == one_thread_frame(in, MODE_ASCII, 4096, CHUNK));
    // The report counts workers that were started and leaves out the calling thread, so asking for
    // one thread gives 0 here.
    EXPECT_EQ(rep.threads, 0u);
    EXPECT_EQ(rep.chunk_number, 3u);
    EXPECT_EQ(rep.out_total, io.out.size());
}

// A call starts the workers it has chunks for: none for an empty input,
// one for a single chunk (whole or short), never more than the chunks.
TEST(ParallelContainer, StartsNoMoreWorkersThanChunks) {
    // Pairs an input size with its number of chunks, rounded up: CHUNK + 1 bytes need 2 and an
    // empty input needs 0.
    struct Size {
        size_t bytes;
        uint32_t chunks;
    };
    for (const Size c : {Size{0, 0}, Size{1000, 1}, Size{CHUNK, 1}, Size{CHUNK + 1, 2},
                         Size{3 * CHUNK - 5, 3}}) {
        const Bytes in = text(c.bytes, 7);
        const Bytes expected = one_thread_frame(in, MODE_ASCII, 4096, CHUNK);
        QuillpackParallelOptions o{};
        o.threads = 16;
        // Sixteen threads are asked for, so the chunk count is the tighter bound for each size
        // here. With no chunks it demands zero workers, and otherwise at least one must have
        // started.
        auto check = [&](const char *form, const QuillpackParallelReport &rep) {
            EXPECT_LE(rep.threads, c.chunks) << form << " " << c.bytes;
            if (c.chunks) {
                EXPECT_GE(rep.threads, 1u) << form << " " << c.bytes;
            }
        };
        QuillpackParallelReport rep{};
        Io io;
        io.in = &in;
        ASSERT_EQ(quillpack_parallel_container_compress(read_in, write_out, &io, MODE_ASCII, 4096,
                                                        CHUNK, &o, &rep),
                  QUILLPACK_OK);
        ASSERT_TRUE(io.out == expected) << c.bytes;
        check("compress", rep);

        Bytes out(quillpack_container_compress_bound(in.size(), CHUNK));
        size_t n = 0;
        // The report is cleared before each call, so a worker count left by the previous form
        // cannot satisfy the check.
        rep = {};
        ASSERT_EQ(quillpack_parallel_container_compress_buffer(out.data(), out.size(), &n,
                                                               in.data(), in.size(), MODE_ASCII,
                                                               4096, CHUNK, &o, &rep),
                  QUILLPACK_OK);
        out.resize(n);
        ASSERT_TRUE(out == expected) << c.bytes;
        check("compress_buffer", rep);

        Io back;
        back.in = &expected;
        rep = {};
        ASSERT_EQ(quillpack_parallel_container_decompress(read_in, write_out, &back, &o, &rep),
                  QUILLPACK_OK);
        ASSERT_TRUE(back.out == in) << c.bytes;
        check("decompress", rep);

        // The extra byte gives the empty input a real destination, since a null one with no room
        // is the form that only counts.
        Bytes data(in.size() + 1);
        size_t used = 0;
        rep = {};
        ASSERT_EQ(quillpack_parallel_container_decompress_buffer(data.data(), data.size(), &n,
                                                                 expected.data(), expected.size(),
                                                                 &used, &o, &rep),
                  QUILLPACK_OK);
        data.resize(n);
        ASSERT_TRUE(data == in) << c.bytes;
        check("decompress_buffer", rep);
    }
}

}  // namespace

// Frames of every chunk size through one decoder, among them many of one
// short chunk, as appending to a log makes: the same data and results as
// the one-thread reader, one worker for the one-chunk frames, and a
// damaged frame in the middle does not spoil the ones after it.
TEST(ParallelContainer, OneDecoderForManyFrames) {
    // The thread count is fixed when the decoder is made; the calls that decompress take no
    // options of their own.
    QuillpackParallelOptions o{};
    o.threads = 8;
    QuillpackParallelDecoder *decoder = quillpack_parallel_decoder_new(&o);
    ASSERT_NE(decoder, nullptr);
    std::vector<Bytes> frames;
    // The frames hold 40 to 239 bytes of text, so each is a single short chunk. The check on i <
    // 200 in the loop below relies on these being the first 200 entries.
    for (int i = 0; i < 200; ++i) frames.push_back(one_thread_frame(text(40 + i, i), MODE_BINARY, 4096, 2 * CHUNK));
    frames.push_back(one_thread_frame(mixed(), MODE_ASCII, 2048, CHUNK));
    Bytes damaged = one_thread_frame(mixed(), MODE_BINARY, 1024, CHUNK);
    // Changes one bit in the middle of the frame. Intact frames follow it in the list, so state
    // left by the failure would show in their outcomes.
    damaged[damaged.size() / 2] ^= 4;
    frames.push_back(damaged);
    frames.push_back(one_thread_frame(mixed(), MODE_BINARY, 4096, 2 * CHUNK));
    frames.push_back(one_thread_frame(text(100, 1), MODE_BINARY, 4096, CHUNK));
    // Chunks whose data grow far past their stored size: their buffers grow.
    frames.push_back(one_thread_frame(concat({Bytes(3000000, 0), text(5000, 2), Bytes(1500000, 7)}),
                                      MODE_BINARY, 4096, 1u << 20));
    frames.push_back(one_thread_frame(mixed(), MODE_BINARY, 4096, 2 * CHUNK));
    for (size_t i = 0; i < frames.size(); ++i) {
        Io io;
        io.in = &frames[i];
        QuillpackParallelReport rep{};
        const uint32_t r = quillpack_parallel_decoder_decompress(decoder, read_in, write_out, &io, &rep);
        const Outcome got{r, rep.in_used, rep.out_total, rep.chunk_number, io.out};
        // The reference reader is made anew for every frame while the decoder carries on, so
        // anything the decoder keeps from an earlier frame appears as a difference.
        ASSERT_EQ(got, one_thread_decompress(frames[i], 1u << 20)) << "frame " << i;
        if (i < 200) {
            ASSERT_LE(rep.threads, 1u) << "frame " << i;
        }
    }
    quillpack_parallel_decoder_free(decoder);
    // Freeing a null decoder must be accepted and do nothing.
    quillpack_parallel_decoder_free(nullptr);
}

// Chunks in flight are held to the memory limit whatever chunk size the
// frame gives, with the same results.
TEST(ParallelContainer, DecompressionKeepsToTheMemoryLimit) {
    constexpr uint64_t MiB = 1u << 20;
    EXPECT_EQ(quillpack_parallel_decompress_threads(16, 1u << 20, 0), 16u);
    EXPECT_EQ(quillpack_parallel_decompress_threads(16, 64u << 20, 0), 3u);  // 3 x 128 MiB
    EXPECT_EQ(quillpack_parallel_decompress_threads(16, 16u << 20, 0), 15u);
    // Each chunk in flight is charged twice its size plus a small overhead. Sixteen chunks at 128
    // MiB would already fill the 2048 MiB before the overhead, so 15 is the most that fits.
    EXPECT_EQ(quillpack_parallel_decompress_threads(32, 64u << 20, 2048 * MiB), 15u);
    // A limit too small for even one chunk still allows one thread, so decompression can always go
    // forward.
    EXPECT_EQ(quillpack_parallel_decompress_threads(4, CHUNK, 1), 1u);
    EXPECT_EQ(quillpack_parallel_decompress_threads(0, CHUNK, 0), quillpack_parallel_threads(0));

    const Bytes in = concat({mixed(), mixed()});
    const Bytes frame = one_thread_frame(in, MODE_BINARY, 4096, CHUNK);
    for (const uint64_t chunks : {1u, 2u, 5u}) {
        QuillpackParallelOptions o{};
        o.threads = 8;
        // Sets the limit to exactly the charge for this many chunks. For 2 it is 4 * CHUNK plus
        // two overheads, so at most two workers may start although eight are asked for.
        o.memory_limit = chunks * (2 * CHUNK + QUILLPACK_CONTAINER_CHUNK_OVERHEAD);
        Io io;
        io.in = &frame;
        QuillpackParallelReport rep{};
        const uint32_t r = quillpack_parallel_container_decompress(read_in, write_out, &io, &o, &rep);
        // The extra parentheses are needed because the macro would otherwise split its argument at
        // the commas inside the braces.
        EXPECT_EQ((Outcome{r, rep.in_used, rep.out_total, rep.chunk_number, io.out}),
                  one_thread_decompress(frame));
        EXPECT_LE(rep.threads, chunks);
        EXPECT_TRUE(io.out == in);
    }
}

// An exception from the caller's read, write or progress function leaves
// every parallel call unchanged, and a decoder can be used again after it.
struct CallerError {
    // A type of its own lets EXPECT_THROW tell the caller's exception from one raised elsewhere.
    int where;
};
// Every callback receives a pointer to this object, which is why even the functions that never
// throw are wrapped: they have to find the Io inside it.
struct Thrower {
    Io io;
    int countdown;  // calls before the one that throws
    // The test comes before the decrement, so a countdown of 2 lets two calls through and throws
    // on the third. After that the value is negative and moves away from zero, so later calls
    // pass.
    static void count(Thrower *t) {
        if (t->countdown-- == 0) throw CallerError{7};
    }
    static uint32_t read(unsigned char *b, uint32_t *s, void *p) {
        // Counting comes first, so the call that throws has moved no data.
        count(static_cast<Thrower *>(p));
        return read_in(b, s, &static_cast<Thrower *>(p)->io);
    }
    static uint32_t write(unsigned char *b, uint32_t *s, void *p) {
        count(static_cast<Thrower *>(p));
        return write_out(b, s, &static_cast<Thrower *>(p)->io);
    }
    static uint32_t plain_read(unsigned char *b, uint32_t *s, void *p) {
        return read_in(b, s, &static_cast<Thrower *>(p)->io);
    }
    static uint32_t plain_write(unsigned char *b, uint32_t *s, void *p) {
        return write_out(b, s, &static_cast<Thrower *>(p)->io);
    }
    static void progress(uint64_t, void *p) { count(static_cast<Thrower *>(p)); }
};

TEST(ParallelContainer, CallerExceptionsReachTheCaller) {
    const Bytes in = mixed();
    const Bytes frame = one_thread_frame(in, MODE_BINARY, 4096, CHUNK);
    enum Which { READ, WRITE, PROGRESS };
    for (const Which which : {READ, WRITE, PROGRESS}) {
        for (const int countdown : {0, 2}) {
            // The options may hold the address of t, so the object stays the same for all the
            // calls below, and reset replaces only its contents.
            Thrower t{{}, countdown};
            QuillpackParallelOptions o{};
            o.threads = 4;
            if (which == PROGRESS) {
                o.progress = Thrower::progress;
                o.progress_param = &t;
            }
            // Only the function under test counts down; the others use the plain forms, so the
            // exception is known to come from that one.
            const ReadFn read = which == READ ? Thrower::read : Thrower::plain_read;
            const WriteFn write = which == WRITE ? Thrower::write : Thrower::plain_write;
            // Restores the countdown and gives a new Io, since an aborted call leaves its position
            // and partial output behind.
            auto reset = [&](const Bytes *from) {
                t.io = Io{};
                t.io.in = from;
                t.countdown = countdown;
            };
            reset(&in);
            EXPECT_THROW(quillpack_parallel_container_compress(read, write, &t, MODE_BINARY, 4096,
                                                               CHUNK, &o, nullptr),
                         CallerError);
            reset(&frame);
            EXPECT_THROW(quillpack_parallel_container_decompress(read, write, &t, &o, nullptr),
                         CallerError);
            reset(&in);
            t.countdown = 0;  // its output is one piece
            std::unique_ptr<CompressWork> work(new CompressWork{});
            // Copying the options keeps the progress function in place, so that case is tested for
            // the bare stream as well.
            QuillpackParallelOptions bare = o;
            bare.segment_size = QUILLPACK_PARALLEL_SEGMENT_MIN;
            EXPECT_THROW(quillpack_parallel_compress_read(read, write, &t, work.get(), MODE_BINARY,
                                                          4096, &bare, nullptr),
                         CallerError);
            QuillpackParallelDecoder *decoder = quillpack_parallel_decoder_new(&o);
            reset(&frame);
            // The decoder is made with the same options, progress function included, and it must
            // survive the exception for the second attempt below.
            EXPECT_THROW(quillpack_parallel_decoder_decompress(decoder, read, write, &t, nullptr),
                         CallerError);
            // The same decoder now reads the frame from the beginning. The callbacks still count,
            // but from far below zero, so the run completes and its output shows that nothing of
            // the aborted call remained.
            reset(&frame);
            t.countdown = -1000000;  // throws no more
            EXPECT_EQ(quillpack_parallel_decoder_decompress(decoder, read, write, &t, nullptr),
                      QUILLPACK_OK);
            EXPECT_TRUE(t.io.out == in);
            quillpack_parallel_decoder_free(decoder);
        }
    }
}
