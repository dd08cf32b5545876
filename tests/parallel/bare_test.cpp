// The parallel bare stream against compress_stream on the same work area.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "bare.h"
#include "inputs.h"
#include "quillpack/parallel.h"
#include "quillpack/internal.h"

using namespace ptest;

namespace {

// The mode may also carry the QUILLPACK_FAST bit, which one_pass uses to choose its entry
// function. Settings are passed by value, so a test can change its copy.
struct Setting {
    uint32_t mode, dict;
};
// FromAReadFunction picks entries by index: 0 is binary with 1024, 1 is binary with 2048 and 5 is
// ASCII with 4096. Reordering the table changes what that test covers.
constexpr Setting SETTINGS[] = {{MODE_BINARY, 1024}, {MODE_BINARY, 2048}, {MODE_BINARY, 4096},
                                {MODE_ASCII, 1024},  {MODE_ASCII, 2048},  {MODE_ASCII, 4096}};

// A work area whose bytes are not zero, so that the last block's bytes
// past the input show in the stream.
std::unique_ptr<CompressWork> dirty_work() {
    // make_unique clears the object, so without the fill below every area would begin with zeros.
    // Since each area gets the same fill, two of them can be compared byte for byte after use.
    auto w = std::make_unique<CompressWork>();
    std::memset(w.get(), 0x58, sizeof *w);
    return w;
}

// Gives the reference stream and leaves its final window in the caller's work area, where
// expect_same reads it. The check is EXPECT rather than ASSERT because an ASSERT can only return
// from a void function.
Bytes one_pass(const Bytes &in, CompressWork *w, Setting s) {
    Io io;
    io.in = &in;
    // compress_stream keeps its two modes; the fast level has the internal entry.
    const auto entry = s.mode & QUILLPACK_FAST ? quillpack_internal_compress_stream : compress_stream;
    EXPECT_EQ(entry(read_in, write_out, w, &io, &s.mode, &s.dict), COMPRESS_OK);
    return io.out;
}

// Compresses from memory, so io.in stays unset and Io only collects the output. The reported total
// must match the bytes that reached write_out, which checks the report on every call made through
// this helper.
Bytes parallel(const Bytes &in, CompressWork *w, Setting s, uint32_t threads, uint32_t segment) {
    Io io;
    QuillpackParallelOptions o{};
    o.threads = threads;
    o.segment_size = segment;
    QuillpackParallelReport rep{};
    EXPECT_EQ(quillpack_parallel_compress_stream(write_out, &io, in.data(), in.size(), w, s.mode,
                                                 s.dict, &o, &rep),
              COMPRESS_OK);
    EXPECT_EQ(rep.out_total, io.out.size());
    return io.out;
}

// Same stream, and the same window left for the next call.
void expect_same(const Bytes &in, Setting s, uint32_t threads, uint32_t segment) {
    // Each side has its own area. With a shared one, the second run would start from the window
    // left by the first, and the comparison of windows at the end would compare an area with
    // itself.
    auto ref = dirty_work(), par = dirty_work();
    const Bytes expected = one_pass(in, ref.get(), s);
    const Bytes got = parallel(in, par.get(), s, threads, segment);
    // A failed ASSERT here leaves only this helper, so the loops of the calling test go on with
    // their next combination. The sizes are compared first because they say more on failure than a
    // plain mismatch does.
    ASSERT_EQ(got.size(), expected.size()) << "threads " << threads << " mode " << s.mode
                                           << " dict " << s.dict << " size " << in.size();
    ASSERT_TRUE(got == expected) << "threads " << threads << " mode " << s.mode << " dict "
                                 << s.dict << " size " << in.size();
    // The streams can agree while the windows differ. That would surface only in a later call on
    // the same area, the situation ReusedWorkArea sets up.
    ASSERT_EQ(std::memcmp(ref->window, par->window, sizeof ref->window), 0);
}

// The smallest segment puts the most boundaries into an input of a given length, so modest inputs
// already split into several segments.
constexpr uint32_t SEG = QUILLPACK_PARALLEL_SEGMENT_MIN;

// Names repeat, for instance for each period and each length, so a failure is identified by the
// name together with the size that expect_same prints.
struct Case {
    const char *name;
    Bytes data;
};

// Builds 34 inputs: five plain ones, two for each of seven periods, four that start or end in a
// repeating stretch, and eleven lengths. The first two are too short to be split at all.
std::vector<Case> cases() {
    std::vector<Case> c;
    c.push_back({"empty", {}});
    c.push_back({"one byte", {0x41}});
    c.push_back({"text", text(200000, 1)});
    c.push_back({"binary", binary(150001, 2)});
    c.push_back({"random", random_bytes(100000, 3)});
    for (size_t p : {1, 2, 515, 516, 517, 4095, 4096}) {
        c.push_back({"periodic inside text",
                     concat({text(40000, 4), periodic(120000, p, 5), text(30000, 6)})});
        c.push_back({"periodic only", periodic(90000, p, 7)});
    }
    // The input stops while a run is still going, so the end of the data and not a differing byte
    // ends the last repetition.
    c.push_back({"ends inside a run", concat({text(70000, 8), Bytes(50000, 0)})});
    c.push_back({"ends inside a short run", concat({text(70000, 8), Bytes(300, 'a')})});
    c.push_back({"begins periodic, longer than a segment",
                 concat({periodic(3 * SEG + 100, 3, 9), text(80000, 10)})});
    c.push_back({"begins with zeros", concat({Bytes(5 * SEG, 0), binary(60000, 11)})});
    // Lengths around the smallest parallel input, segment and block
    // boundaries, and a full block's scan end (3580 bytes into a block).
    for (size_t n : std::initializer_list<size_t>{8 * 4096 - 1, 8 * 4096, 8 * 4096 + 1, 16 * 4096 + 3579, 16 * 4096 + 3580,
                     16 * 4096 + 3581, 20 * 4096 - 516, 20 * 4096, 24 * 4096 + 4095,
                     3 * SEG - 1, 3 * SEG + 1})
        c.push_back({"length", text(n, static_cast<uint32_t>(n))});
    return c;
}

// Runs 34 inputs with 6 settings and 3 thread counts, 612 comparisons in all. Sixteen threads is
// more than the shorter inputs have segments for.
TEST(ParallelBare, SameStreamAsOnePass) {
    for (const Case &c : cases())
        for (Setting s : SETTINGS)
            for (uint32_t threads : {2u, 3u, 16u}) {
                // The trace adds the case name to failures reported inside expect_same, which
                // knows only the data.
                SCOPED_TRACE(c.name);
                expect_same(c.data, s, threads, SEG);
            }
}

// One input of 210000 bytes passes through all kinds of data, and only the thread count varies.
// One thread is included, so the parallel entry must also match when no splitting is asked for.
TEST(ParallelBare, EveryThreadCount) {
    const Bytes in = concat({text(60000, 12), periodic(30000, 516, 13), binary(50000, 14),
                             random_bytes(20000, 15), Bytes(20000, 0), text(30000, 16)});
    for (Setting s : SETTINGS)
        for (uint32_t threads = 1; threads <= 16; ++threads) expect_same(in, s, threads, SEG);
}

TEST(ParallelBare, FastLevelGivesTheOnePassStreamForEveryThreadCount) {
    const Bytes in = concat({text(60000, 12), periodic(30000, 516, 13), binary(50000, 14),
                             random_bytes(20000, 15), Bytes(20000, 0), text(30000, 16)});
    for (Setting s : SETTINGS) {
        // The loop variable is a copy, so the flag does not reach SETTINGS. With the bit set,
        // one_pass goes to the internal entry, while the parallel functions take the same mode
        // value directly.
        s.mode |= QUILLPACK_FAST;
        auto w = dirty_work();
        const Bytes expected = one_pass(in, w.get(), s);
        for (uint32_t threads : {1u, 2u, 5u, 16u}) {
            // The area is not refilled between runs. The reference began with the 0x58 fill and
            // these runs begin with whatever the last call left, so the fast stream must come out
            // the same from either state.
            ASSERT_TRUE(parallel(in, w.get(), s, threads, SEG) == expected) << threads;
            Io io;
            io.in = &in;
            QuillpackParallelOptions o{};
            o.threads = threads;
            // The reading form gets its input through io.in, so each pass needs a fresh Io that
            // starts at the beginning. Here the segment size stays 0, whereas the call from memory
            // passes SEG.
            ASSERT_EQ(quillpack_parallel_compress_read(read_in, write_out, &io, w.get(), s.mode, s.dict, &o,
                                                       nullptr),
                      COMPRESS_OK);
            ASSERT_TRUE(io.out == expected) << threads;
        }
    }
}

TEST(ParallelBare, FastSegmentsJoinIntoTheOnePassStream) {
    // Around whole segments and whole read windows (two segments a thread),
    // with runs and periods across the segment boundaries.
    constexpr size_t S = 1u << 20;  // the fast parse's segment (FAST_SEGMENT)
    // The pieces add up to 3.25 S, or 3407872 bytes. Of the sizes below only 4 * S needs a second
    // copy of the body; the others are a single copy cut short.
    const Bytes body = concat({text(S / 2, 21), periodic(S / 2, 3, 22), binary(S / 2, 23),
                               Bytes(S / 2, 0), random_bytes(S / 4, 24), text(S, 25)});
    for (size_t n : {S + 1, 2 * S, 4 * S, 3 * S + 12345}) {
        Bytes in;
        while (in.size() < n) in.insert(in.end(), body.begin(), body.end());
        // The loop above appends whole bodies and so overshoots; the cut gives exactly n bytes.
        // For n = S + 1 that leaves one byte beyond a whole segment.
        in.resize(n);
        for (Setting s : {Setting{MODE_BINARY | QUILLPACK_FAST, 4096}, Setting{MODE_ASCII | QUILLPACK_FAST, 1024}}) {
            auto w = dirty_work();
            const Bytes expected = one_pass(in, w.get(), s);
            for (uint32_t threads : {2u, 3u, 16u}) {
                ASSERT_TRUE(parallel(in, w.get(), s, threads, SEG) == expected) << n << " " << threads;
                Io io;
                io.in = &in;
                QuillpackParallelOptions o{};
                o.threads = threads;
                ASSERT_EQ(quillpack_parallel_compress_read(read_in, write_out, &io, w.get(), s.mode, s.dict,
                                                           &o, nullptr),
                          COMPRESS_OK);
                ASSERT_TRUE(io.out == expected) << n << " " << threads;
            }
        }
    }
}

// The stream must not depend on where the input is divided. A segment size of 0 is accepted too,
// and so is a thread count of 0 in the last call, so the values the library picks for itself are
// held to the same stream.
TEST(ParallelBare, SegmentSizes) {
    const Bytes in = concat({text(300000, 17), binary(200000, 18)});
    for (uint32_t segment : {SEG, SEG + 4096, 65536u, 0u}) expect_same(in, {MODE_ASCII, 4096}, 4, segment);
    const Bytes large = text(2500000, 19);
    expect_same(large, {MODE_BINARY, 2048}, 0, 0);
}

// With segments starting inside periodic stretches and a short run-on,
// the calling thread catches up through stretches where parses do not
// meet, and joins later segments from there.
TEST(ParallelBare, CatchUp) {
    // The pieces total 250000 bytes. The two periodic stretches and the closing zeros are each at
    // least 50000 bytes long, and the ordinary data between them gives separate parses a place to
    // meet again.
    const Bytes in = concat({text(30000, 24), periodic(70000, 2, 25), binary(20000, 26),
                             periodic(50000, 517, 27), text(20000, 28), Bytes(60000, 0)});
    for (Setting s : SETTINGS)
        for (auto tuning : {quillpack::parallel::Tuning{false, 1}, quillpack::parallel::Tuning{false, 4},
                            quillpack::parallel::Tuning{true, 1}})
            for (uint32_t threads : {2u, 7u}) {
                auto ref = dirty_work(), par = dirty_work();
                const Bytes expected = one_pass(in, ref.get(), s);
                Io io;
                QuillpackParallelOptions o{threads, SEG, nullptr, nullptr, 0};
                QuillpackParallelReport rep{};
                // Calls the internal function because the public one takes no Tuning. Each tuning
                // may change how the work is shared out, but never the stream or the final window.
                ASSERT_EQ(quillpack::parallel::compress_bare(write_out, &io, in.data(), in.size(),
                                                             par.get(), s.mode, s.dict, o, rep,
                                                             tuning),
                          COMPRESS_OK);
                ASSERT_TRUE(io.out == expected) << s.mode << " " << s.dict << " " << threads;
                ASSERT_EQ(std::memcmp(ref->window, par->window, sizeof ref->window), 0);
            }
}

// From a read function that divides its deliveries at random: the input
// goes through several windows (4 x threads x segment), with periodic
// stretches and ends that fall across them.
TEST(ParallelBare, FromAReadFunction) {
    // The whole input is 633333 bytes and the sizes below take prefixes of it. For example, 300000
    // ends inside the zeros, which cover bytes 150000 to 349999, and 143361 ends inside the first
    // text.
    const Bytes in = concat({text(150000, 29), Bytes(200000, 0), binary(100000, 30),
                             periodic(90000, 4095, 31), random_bytes(60000, 32), text(33333, 33)});
    for (size_t size : {in.size(), size_t{300000}, size_t{128 * 1024 + 4096 * 3 + 1}, size_t{5000}})
        for (Setting s : {SETTINGS[0], SETTINGS[5], SETTINGS[1]})
            for (uint32_t threads : {1u, 2u, 3u, 9u})
                for (auto tuning : {quillpack::parallel::Tuning{}, quillpack::parallel::Tuning{false, 1}}) {
                    const Bytes part(in.begin(), in.begin() + size);
                    auto ref = dirty_work(), par = dirty_work();
                    const Bytes expected = one_pass(part, ref.get(), s);
                    // The read and write functions receive the same parameter pointer, so the Io
                    // and the random generator have to travel in one object. Seeding with the
                    // thread count makes the same cuts come back on every run.
                    struct Cut {
                        Io io;
                        std::mt19937 rng;
                    } cut{{}, std::mt19937(threads)};
                    cut.io.in = &part;
                    auto rd = [](unsigned char *b, uint32_t *n, void *p) -> uint32_t {
                        auto *c = static_cast<Cut *>(p);
                        // Asks for between 1 and *n bytes, so a request for data never turns into
                        // a request for none. A request of 0 or 1 passes unchanged, which also
                        // keeps the remainder from dividing by zero.
                        uint32_t want = *n > 1 ? 1 + c->rng() % *n : *n;
                        return read_in(b, &want, &c->io);
                    };
                    auto wr = [](unsigned char *b, uint32_t *n, void *p) -> uint32_t {
                        return write_out(b, n, &static_cast<Cut *>(p)->io);
                    };
                    QuillpackParallelOptions o{threads, SEG, nullptr, nullptr, 0};
                    QuillpackParallelReport rep{};
                    ASSERT_EQ(quillpack::parallel::compress_bare_read(rd, wr, &cut, par.get(), s.mode,
                                                                      s.dict, o, rep, tuning),
                              COMPRESS_OK);
                    ASSERT_TRUE(cut.io.out == expected) << size << " " << threads;
                    // However the deliveries were cut, the report must count each input byte
                    // exactly once.
                    ASSERT_EQ(rep.in_used, size);
                    ASSERT_EQ(std::memcmp(ref->window, par->window, sizeof ref->window), 0);
                }
}

// A six-way run reuses one work area without clearing it: every call sees
// the window the one before left.
TEST(ParallelBare, ReusedWorkArea) {
    const Bytes in = concat({text(90000, 20), Bytes(3000, 0)});
    auto ref = dirty_work(), par = dirty_work();
    for (Setting s : SETTINGS) {
        // Cuts 1000, 2000 or 4000 bytes from the 93000 for the three dictionary sizes. The zeros
        // at the end shrink to 2000, then 1000, then vanish, so successive calls differ in length
        // and in how they end.
        const Bytes shorter(in.begin(), in.end() - 1000 * s.dict / 1024);
        // Each area sees only its own kind of call. From the second setting on, equal streams
        // therefore also depend on the earlier calls having left equal windows.
        ASSERT_EQ(parallel(shorter, par.get(), s, 5, SEG), one_pass(shorter, ref.get(), s));
    }
}

TEST(ParallelBare, RefusedArguments) {
    const Bytes in = text(100000, 21);
    auto w = dirty_work();
    Io io;
    QuillpackParallelOptions o{};
    EXPECT_EQ(quillpack_parallel_compress_stream(write_out, &io, in.data(), in.size(), w.get(),
                                                 MODE_BINARY, 1000, &o, nullptr),
              COMPRESS_BAD_DICT_SIZE);
    // Mode 7 and dictionary 1000 are both refused values. The expected result fixes the order of
    // the checks: the dictionary error is reported ahead of the mode error.
    EXPECT_EQ(quillpack_parallel_compress_stream(write_out, &io, in.data(), in.size(), w.get(), 7,
                                                 1000, &o, nullptr),
              COMPRESS_BAD_DICT_SIZE);
    EXPECT_EQ(quillpack_parallel_compress_stream(write_out, &io, in.data(), in.size(), w.get(), 2,
                                                 2048, &o, nullptr),
              COMPRESS_BAD_MODE);
    // SEG + 1 is above the minimum and still refused, while SegmentSizes shows SEG + 4096
    // accepted. The other two values lie below the minimum.
    for (uint32_t bad : {4096u, SEG + 1, SEG - 4096}) {
        o.segment_size = bad;
        EXPECT_EQ(quillpack_parallel_compress_stream(write_out, &io, in.data(), in.size(), w.get(),
                                                     MODE_BINARY, 2048, &o, nullptr),
                  QUILLPACK_BAD_SEGMENT_SIZE);
    }
    // All the refused calls share this Io, so one check at the end shows that none of them wrote
    // anything.
    EXPECT_TRUE(io.out.empty());
}

// The error of the write function must come back as the result with one thread as well as with
// several. Each round takes a new Io, because the failure point counts from its start.
TEST(ParallelBare, WriteFailure) {
    const Bytes in = text(400000, 22);
    for (uint32_t threads : {1u, 4u}) {
        auto w = dirty_work();
        Io io;
        io.fail_after = 1000;
        QuillpackParallelOptions o{threads, SEG, nullptr, nullptr, 0};
        EXPECT_EQ(quillpack_parallel_compress_stream(write_out, &io, in.data(), in.size(), w.get(),
                                                     MODE_BINARY, 2048, &o, nullptr),
                  QUILLPACK_WRITE_FAILED);
    }
}

TEST(ParallelBare, ProgressInInputOrder) {
    const Bytes in = text(300000, 23);
    auto w = dirty_work();
    Io io;
    std::vector<uint64_t> seen;
    // The lambda captures nothing, so it converts to a plain function pointer, and the vector
    // reaches it through the parameter. It appends without a lock, so the test depends on progress
    // calls that do not overlap.
    QuillpackParallelOptions o{4, SEG,
                               [](uint64_t done, void *p) {
                                   static_cast<std::vector<uint64_t> *>(p)->push_back(done);
                               },
                               &seen, 0};
    ASSERT_EQ(quillpack_parallel_compress_stream(write_out, &io, in.data(), in.size(), w.get(),
                                                 MODE_ASCII, 4096, &o, nullptr),
              COMPRESS_OK);
    // This has to stop the test, since back() on an empty vector is undefined. The order check
    // allows equal neighbours, so a repeated value passes but a step backwards does not.
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), in.size());
}

// Workers only for the segments there are: none when the input is too
// short to split, never more than its segments, with either entry point.
TEST(ParallelBare, StartsNoMoreWorkersThanSegments) {
    constexpr size_t blocks_per_segment = SEG / 4096;
    for (size_t size : {size_t{1000}, size_t{SEG}, 2 * size_t{SEG}, 2 * size_t{SEG} + 5000,
                        3 * size_t{SEG} + 1}) {
        const Bytes in = text(size, 29);
        auto ref = dirty_work();
        const Bytes expected = one_pass(in, ref.get(), {MODE_ASCII, 4096});
        const size_t blocks = size / 4096;
        // With b blocks in a segment, fewer than 2b whole blocks count as no segments; otherwise
        // the count is rounded up. A size of 2 * SEG + 5000 has 2b + 1 blocks and so 3 segments,
        // while 3 * SEG + 1 has 3b blocks and also 3.
        const uint32_t segments =
            blocks < 2 * blocks_per_segment
                ? 0
                : static_cast<uint32_t>((blocks + blocks_per_segment - 1) / blocks_per_segment);
        QuillpackParallelOptions o{16, SEG, nullptr, nullptr, 0};
        for (bool from_memory : {true, false}) {
            auto w = dirty_work();
            Io io;
            // Only the reading form uses this; the form from memory ignores it, so one setup
            // serves both.
            io.in = &in;
            QuillpackParallelReport rep{};
            const uint32_t r =
                from_memory
                    ? quillpack_parallel_compress_stream(write_out, &io, in.data(), in.size(),
                                                         w.get(), MODE_ASCII, 4096, &o, &rep)
                    : quillpack_parallel_compress_read(read_in, write_out, &io, w.get(),
                                                       MODE_ASCII, 4096, &o, &rep);
            ASSERT_EQ(r, COMPRESS_OK);
            ASSERT_TRUE(io.out == expected) << size << " " << from_memory;
            // With no segments this demands exactly zero workers. The lower bound below keeps a
            // call that never starts a worker from passing on inputs that can be split.
            EXPECT_LE(rep.threads, segments) << size << " " << from_memory;
            if (segments) {
                EXPECT_GE(rep.threads, 1u) << size << " " << from_memory;
            }
        }
    }
}

}  // namespace
