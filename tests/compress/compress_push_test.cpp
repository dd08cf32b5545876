// Push compressor: the same stream as compress_stream on a zero-filled work
// area, however input and output are divided, and its calling rules.
#include <gtest/gtest.h>

#include "harness.h"

using namespace qtest;

namespace {

// Owns a push compressor on the heap, filled with a nonzero pattern by default, so begin has to
// set every field it relies on.
struct PushArea {
    std::unique_ptr<QuillpackCompressPush> push = std::make_unique<QuillpackCompressPush>();
    explicit PushArea(uint8_t fill = 0x5A) { std::memset(push.get(), fill, sizeof *push); }
    QuillpackCompressPush *get() { return push.get(); }
};

// How pieces are cut: the next input piece or output room, given the rng.
using Piece = std::function<size_t(std::mt19937 &)>;
// Ignores the generator, so the same size comes back on each call.
Piece fixed(size_t n) { return [n](std::mt19937 &) { return n; }; }
Piece random_piece(size_t max) {
    return [max](std::mt19937 &rng) {
        // A quarter of the pieces are one byte, a quarter 0 to 2 bytes and half 1 to max. Size 0
        // matters: push_all then passes a null pointer with a zero count.
        switch (rng() % 4) {
        case 0: return size_t{1};
        case 1: return size_t{rng() % 3};  // 0, 1 or 2
        default: return size_t{rng() % max + 1};
        }
    };
}

struct Pushed {
    Bytes stream;
    uint64_t in_total;
    uint64_t out_total;
};

// Pushes input in pieces, taking output into rooms of varying size, then
// ends the stream, checking the results each call must give.
Pushed push_all(QuillpackCompressPush *push, const Bytes &input, uint32_t mode, uint32_t dict, Piece in_piece,
                Piece out_piece, uint32_t seed) {
    std::mt19937 rng(seed);
    EXPECT_EQ(quillpack_compress_begin(push, mode, dict), COMPRESS_OK);
    Bytes stream;
    // One call: room of the next size, a guard byte behind it.
    auto take_output = [&](auto &&call) {
        // Each call gets a fresh buffer of exactly this room, so the compressor cannot rely on an
        // earlier output address staying valid.
        const size_t room = out_piece(rng);
        Bytes dst(room + 1, 0xEE);
        unsigned char *out = room ? dst.data() : nullptr;
        size_t out_left = room;
        const uint32_t r = call(&out, &out_left);
        const size_t got = room - out_left;
        EXPECT_EQ(dst[room], 0xEE) << "wrote past the room";
        // The pointer must move by as much as the count shrinks, and must stay null when there was
        // no room.
        EXPECT_EQ(out, room ? dst.data() + got : nullptr);
        stream.insert(stream.end(), dst.begin(), dst.begin() + static_cast<ptrdiff_t>(got));
        // The result may claim a full output only when the whole room was used.
        if (r == QUILLPACK_OUTPUT_FULL) {
            EXPECT_EQ(out_left, 0u);
        }
        return r;
    };
    size_t pos = 0;
    // The guard ends the loop after ten million calls if the compressor stops making progress; the
    // stream comparison in the caller then fails.
    for (int guard = 0; pos < input.size() && guard < 10000000; ++guard) {
        // Capping at what is left lets fixed(SIZE_MAX) mean everything at once.
        const size_t piece = std::min(in_piece(rng), input.size() - pos);
        const unsigned char *in = piece ? input.data() + pos : nullptr;
        size_t in_left = piece;
        const uint32_t r = take_output([&](unsigned char **out, size_t *out_left) {
            return quillpack_compress_push(push, &in, &in_left, out, out_left);
        });
        EXPECT_EQ(in, piece ? input.data() + pos + (piece - in_left) : nullptr);
        // Only bytes really taken count; the rest is offered again at the start of the next piece.
        pos += piece - in_left;
        if (r != QUILLPACK_OUTPUT_FULL) {
            EXPECT_EQ(r, QUILLPACK_NEED_INPUT);
            EXPECT_EQ(in_left, 0u) << "all input taken unless the output is full";
            if (r != QUILLPACK_NEED_INPUT) break;
        }
    }
    // Starting as full makes the loop call end at least once. It then repeats for as long as
    // output is still waiting, including after rooms of size 0.
    uint32_t r = QUILLPACK_OUTPUT_FULL;
    for (int guard = 0; r == QUILLPACK_OUTPUT_FULL && guard < 10000000; ++guard)
        r = take_output([&](unsigned char **out, size_t *out_left) { return quillpack_compress_end(push, out, out_left); });
    EXPECT_EQ(r, COMPRESS_OK);
    return {stream, quillpack_compress_in_total(push), quillpack_compress_out_total(push)};
}

TEST(Push, SameStreamAsCompressStreamHoweverDivided) {
    std::vector<Bytes> inputs;
    for (size_t n : {0u, 1u, 515u, 4095u, 4096u, 4097u, 4612u, 8192u, 20000u}) {
        inputs.push_back(random_bytes(n, static_cast<uint32_t>(n), 4));
        inputs.push_back(text_of(n, static_cast<uint32_t>(n)));
    }
    inputs.push_back(random_bytes(30000, 5));
    uint32_t seed = 1;
    // One area serves all runs, so each begin meets the leftovers of a finished stream with other
    // settings.
    auto area = std::make_unique<PushArea>();  // reused: begin starts afresh
    for (const Bytes &input : inputs) {
        for (uint32_t mode : {MODE_BINARY, MODE_ASCII, MODE_BINARY | QUILLPACK_FAST, MODE_ASCII | QUILLPACK_FAST}) {
            for (uint32_t dict : DICTS) {
                SCOPED_TRACE(std::to_string(input.size()) + " " + std::to_string(mode) + " " + std::to_string(dict));
                const Bytes want = compress(input, mode, dict).stream;
                struct Division {
                    Piece in, out;
                };
                // The same input goes through each division; since the expected stream is the
                // same, any dependence on where the pieces are cut shows up.
                const Division divisions[] = {
                    {fixed(SIZE_MAX), fixed(1 << 20)},          // all at once
                    {random_piece(9000), random_piece(5000)},   // mostly large
                    {random_piece(300), random_piece(100)},     // mostly small
                    {fixed(4096), fixed(2048)},                 // the compressor's own sizes
                };
                for (const Division &d : divisions) {
                    // Raising the seed gives each run other cuts, yet the order of runs is fixed,
                    // so a failure repeats.
                    const Pushed p = push_all(area->get(), input, mode, dict, d.in, d.out, ++seed);
                    ASSERT_EQ(p.stream, want);
                    EXPECT_EQ(p.in_total, input.size());
                    EXPECT_EQ(p.out_total, want.size());
                }
            }
        }
    }
}

TEST(Push, OneBytePiecesBothWays) {
    for (const Bytes &input : {text_of(9000, 11), random_bytes(5000, 12)}) {
        for (uint32_t mode : MODES) {
            for (uint32_t dict : DICTS) {
                PushArea area;
                // Single bytes both ways make the compressor stop and resume around nearly every
                // byte of the stream.
                const Pushed p = push_all(area.get(), input, mode, dict, fixed(1), fixed(1), 3);
                ASSERT_EQ(p.stream, compress(input, mode, dict).stream) << mode << " " << dict;
            }
        }
    }
}

TEST(Push, CallingRules) {
    PushArea area(0);
    unsigned char buf[64];
    const unsigned char input[3] = {'A', 'B', 'C'};
    const unsigned char *in = input;
    unsigned char *out = buf;
    size_t in_left = 3, out_left = sizeof buf;
    EXPECT_EQ(quillpack_compress_push(area.get(), &in, &in_left, &out, &out_left), QUILLPACK_BAD_STATE)
        << "a cleared area is not started";
    EXPECT_EQ(quillpack_compress_end(area.get(), &out, &out_left), QUILLPACK_BAD_STATE);
    // Refused calls must leave the counts alone, so the caller can offer the same bytes again.
    EXPECT_EQ(in_left, 3u);
    EXPECT_EQ(out_left, sizeof buf);
    EXPECT_EQ(quillpack_compress_begin(area.get(), MODE_BINARY, 1000), COMPRESS_BAD_DICT_SIZE);
    // Both settings are wrong here; the dictionary size is reported first, as in the buffer call.
    EXPECT_EQ(quillpack_compress_begin(area.get(), 5, 1000), COMPRESS_BAD_DICT_SIZE);
    EXPECT_EQ(quillpack_compress_begin(area.get(), 5, 4096), COMPRESS_BAD_MODE);
    EXPECT_EQ(quillpack_compress_push(area.get(), &in, &in_left, &out, &out_left), QUILLPACK_BAD_STATE)
        << "a refused begin leaves it not started";
    EXPECT_EQ(quillpack_compress_in_total(area.get()), 0u);

    ASSERT_EQ(quillpack_compress_begin(area.get(), MODE_BINARY, 1024), COMPRESS_OK);
    // No room at all: the input is taken, the output waits.
    unsigned char *none = nullptr;
    // A null output with zero room is allowed. The two bytes fit in the compressor's own storage,
    // so push asks for more input instead of reporting a full output.
    size_t no_room = 0;
    in_left = 2;
    EXPECT_EQ(quillpack_compress_push(area.get(), &in, &in_left, &none, &no_room), QUILLPACK_NEED_INPUT);
    EXPECT_EQ(in, input + 2);
    EXPECT_EQ(quillpack_compress_end(area.get(), &none, &no_room), QUILLPACK_OUTPUT_FULL);
    // Room for 3 of the 7 stream bytes; end stays unfinished and later calls carry on from the
    // fourth byte.
    out_left = 3;
    EXPECT_EQ(quillpack_compress_end(area.get(), &out, &out_left), QUILLPACK_OUTPUT_FULL);
    EXPECT_EQ(out, buf + 3);
    // Once end has been called, the byte C must be refused without being taken, and no waiting
    // output may go out either, although there is room for a byte.
    in_left = 1;
    out_left = 1;
    EXPECT_EQ(quillpack_compress_push(area.get(), &in, &in_left, &out, &out_left), QUILLPACK_INPUT_AFTER_END);
    EXPECT_EQ(in_left, 1u);
    EXPECT_EQ(out, buf + 3) << "nothing written";
    in_left = 0;
    // The 3 bytes already written are taken off, since out still points just behind them.
    out_left = sizeof buf - 3;
    EXPECT_EQ(quillpack_compress_push(area.get(), &in, &in_left, &out, &out_left), COMPRESS_OK)
        << "without input, push after end acts as end";
    // After header 00 04 come two 9-bit literals, each a 0 flag and the byte from its lowest bit,
    // then the 16-bit end code. That is 34 bits, so 5 bytes: A and its flag fill 82 and spill one
    // bit into 08.
    EXPECT_EQ(to_hex(Bytes(buf, out)), "00 04 82 08 05 FC 03");  // "AB"
    EXPECT_EQ(quillpack_compress_end(area.get(), &out, &out_left), COMPRESS_OK);
    EXPECT_EQ(out, buf + 7) << "a finished stream gives nothing more";
    // Only A and B count; the refused C does not appear in the total.
    EXPECT_EQ(quillpack_compress_in_total(area.get()), 2u);
    EXPECT_EQ(quillpack_compress_out_total(area.get()), 7u);
}

}  // namespace
