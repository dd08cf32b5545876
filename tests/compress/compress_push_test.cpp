// Push compressor: the same stream as compress_stream on a zero-filled work
// area, however input and output are divided, and its calling rules.
#include <gtest/gtest.h>

#include "harness.h"

using namespace qtest;

namespace {

struct PushArea {
    std::unique_ptr<QuillpackCompressPush> push = std::make_unique<QuillpackCompressPush>();
    explicit PushArea(uint8_t fill = 0x5A) { std::memset(push.get(), fill, sizeof *push); }
    QuillpackCompressPush *get() { return push.get(); }
};

// How pieces are cut: the next input piece or output room, given the rng.
using Piece = std::function<size_t(std::mt19937 &)>;
Piece fixed(size_t n) { return [n](std::mt19937 &) { return n; }; }
Piece random_piece(size_t max) {
    return [max](std::mt19937 &rng) {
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

// Pushes input in pieces, taking output into rooms of varying size, and
// checks the results each call must give.
Pushed push_all(QuillpackCompressPush *push, const Bytes &input, uint32_t mode, uint32_t dict, Piece in_piece,
                Piece out_piece, uint32_t seed) {
    std::mt19937 rng(seed);
    EXPECT_EQ(quillpack_compress_push_begin(push, mode, dict), COMPRESS_OK);
    Bytes stream;
    size_t pos = 0;
    bool ended = false, input_ended = false;
    for (int guard = 0; guard < 50000000; ++guard) {
        size_t piece = std::min(in_piece(rng), input.size() - pos);
        // Once a call with end has taken all its input, the input has ended
        // whatever later calls pass; before that end may come and go.
        const uint32_t end_given = pos + piece == input.size() && (piece != 0 || rng() % 2 == 0);
        const uint32_t end = input_ended || end_given;
        const size_t room = out_piece(rng);
        Bytes dst(room + 1, 0xEE);
        size_t got = 99999, used = 99999;
        const uint32_t r = quillpack_compress_push(push, room ? dst.data() : nullptr, room, &got,
                                                   piece ? input.data() + pos : nullptr, piece, &used,
                                                   input_ended ? rng() % 2 : end_given);
        EXPECT_EQ(dst[room], 0xEE) << "wrote past dst_capacity";
        EXPECT_LE(got, room);
        EXPECT_LE(used, piece);
        stream.insert(stream.end(), dst.begin(), dst.begin() + static_cast<ptrdiff_t>(got));
        pos += used;
        input_ended = input_ended || (end_given && used == piece);
        if (r == QUILLPACK_COMPRESS_OUTPUT_FULL) {
            EXPECT_EQ(got, room);
            continue;
        }
        EXPECT_EQ(used, piece) << "all input taken unless the output is full";
        if (end) {
            EXPECT_EQ(r, COMPRESS_OK);
            ended = true;
            break;
        }
        EXPECT_EQ(r, QUILLPACK_COMPRESS_NEED_INPUT);
        if (r != QUILLPACK_COMPRESS_NEED_INPUT) break;
    }
    EXPECT_TRUE(ended);
    return {stream, quillpack_compress_push_in_total(push), quillpack_compress_push_out_total(push)};
}

Bytes text_of(size_t n, uint32_t seed) {
    const char *words[] = {"the ", "quill ", "pack ", "stream ", "of ", "bytes ", "\r\n", "dictionary "};
    std::mt19937 rng(seed);
    Bytes text;
    while (text.size() < n) {
        const char *w = words[rng() % 8];
        text.insert(text.end(), w, w + std::strlen(w));
    }
    text.resize(n);
    return text;
}

TEST(Push, SameStreamAsCompressStreamHoweverDivided) {
    std::vector<Bytes> inputs;
    for (size_t n : {0u, 1u, 515u, 4095u, 4096u, 4097u, 4612u, 8192u, 20000u}) {
        inputs.push_back(random_bytes(n, static_cast<uint32_t>(n), 4));
        inputs.push_back(text_of(n, static_cast<uint32_t>(n)));
    }
    inputs.push_back(random_bytes(30000, 5));
    uint32_t seed = 1;
    auto area = std::make_unique<PushArea>();  // reused: begin starts afresh
    for (const Bytes &input : inputs) {
        for (uint32_t mode : MODES) {
            for (uint32_t dict : DICTS) {
                SCOPED_TRACE(std::to_string(input.size()) + " " + std::to_string(mode) + " " + std::to_string(dict));
                const Bytes want = compress(input, mode, dict).stream;
                struct Division {
                    Piece in, out;
                };
                const Division divisions[] = {
                    {fixed(SIZE_MAX), fixed(1 << 20)},          // all at once
                    {random_piece(9000), random_piece(5000)},   // mostly large
                    {random_piece(300), random_piece(100)},     // mostly small
                    {fixed(4096), fixed(2048)},                 // the compressor's own sizes
                };
                for (const Division &d : divisions) {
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
                const Pushed p = push_all(area.get(), input, mode, dict, fixed(1), fixed(1), 3);
                ASSERT_EQ(p.stream, compress(input, mode, dict).stream) << mode << " " << dict;
            }
        }
    }
}

TEST(Push, CallingRules) {
    PushArea area(0);
    size_t got = 7, used = 7;
    unsigned char out[64];
    const unsigned char in[3] = {'A', 'B', 'C'};
    EXPECT_EQ(quillpack_compress_push(area.get(), out, sizeof out, &got, in, 3, &used, 1),
              QUILLPACK_COMPRESS_NOT_STARTED) << "a cleared area is not started";
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(quillpack_compress_push_begin(area.get(), MODE_BINARY, 1000), COMPRESS_BAD_DICT_SIZE);
    EXPECT_EQ(quillpack_compress_push_begin(area.get(), 5, 1000), COMPRESS_BAD_DICT_SIZE);
    EXPECT_EQ(quillpack_compress_push_begin(area.get(), 5, 4096), COMPRESS_BAD_MODE);
    EXPECT_EQ(quillpack_compress_push(area.get(), out, sizeof out, &got, in, 3, &used, 1),
              QUILLPACK_COMPRESS_NOT_STARTED) << "a refused begin leaves it not started";
    EXPECT_EQ(quillpack_compress_push_in_total(area.get()), 0u);

    ASSERT_EQ(quillpack_compress_push_begin(area.get(), MODE_BINARY, 1024), COMPRESS_OK);
    // No room at all: the input is taken, the output waits.
    EXPECT_EQ(quillpack_compress_push(area.get(), nullptr, 0, &got, in, 1, &used, 0), QUILLPACK_COMPRESS_NEED_INPUT);
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(quillpack_compress_push(area.get(), nullptr, 0, &got, in + 1, 1, &used, 1),
              QUILLPACK_COMPRESS_OUTPUT_FULL);
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(quillpack_compress_push(area.get(), out, 3, &got, nullptr, 0, &used, 1), QUILLPACK_COMPRESS_OUTPUT_FULL);
    EXPECT_EQ(got, 3u);
    unsigned char spare[1];
    EXPECT_EQ(quillpack_compress_push(area.get(), spare, 1, &got, in + 2, 1, &used, 0),
              QUILLPACK_COMPRESS_INPUT_AFTER_END) << "the input has ended";
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(quillpack_compress_push(area.get(), out + 3, sizeof out - 3, &got, nullptr, 0, &used, 0), COMPRESS_OK);
    EXPECT_EQ(to_hex(Bytes(out, out + 3 + got)), "00 04 82 08 05 FC 03");  // "ab"
    EXPECT_EQ(quillpack_compress_push(area.get(), out, sizeof out, &got, nullptr, 0, &used, 1), COMPRESS_OK);
    EXPECT_EQ(got, 0u) << "a finished stream gives nothing more";
    EXPECT_EQ(quillpack_compress_push_in_total(area.get()), 2u);
    EXPECT_EQ(quillpack_compress_push_out_total(area.get()), 7u);
}

}  // namespace
