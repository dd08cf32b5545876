// The bit writer on its own: packing (docs/stream-format.md, section 3),
// the moment blocks go out and the end (section 6).
#include <gtest/gtest.h>

#include "harness.h"
#include "bit_writer.h"

using namespace qtest;
using namespace quillpack;

namespace {

// Keeps the output of separate calls apart, so a test can check where the stream was cut into
// blocks as well as its bytes.
struct Sink {
    std::vector<Bytes> writes;
};

uint32_t sink_write(unsigned char *b, uint32_t *size, void *p) {
    // The bytes are copied out during the call because the writer clears and refills the same
    // buffer for the next block.
    static_cast<Sink *>(p)->writes.emplace_back(b, b + *size);
    return *size;
}

// Reference packing: bit i of the stream is bit (i % 8) of byte i / 8.
struct BitString {
    std::vector<bool> bits;
    void put(uint32_t n, uint32_t v) {
        for (uint32_t i = 0; i < n; ++i) bits.push_back((v >> i) & 1);
    }
    Bytes bytes() const {
        // Rounds up to whole bytes: 12 bits take 2 bytes, and the unused high bits of the last one
        // stay zero.
        Bytes out((bits.size() + 7) / 8);
        for (size_t i = 0; i < bits.size(); ++i) out[i / 8] |= static_cast<uint8_t>(bits[i] << (i % 8));
        return out;
    }
};

struct Writer {
    WorkArea area{0x77};
    Sink sink;
    // The fields must be set before start_output, which sends mode and dict_bits as the first two
    // bytes. The end symbol gets a 16-bit code for finish_output to send. The 0x77 fill makes any
    // byte left uncleared show up.
    explicit Writer(uint32_t mode = MODE_ASCII, uint32_t dict_bits = 5) {
        CompressWork *w = area.get();
        w->write_fn = sink_write;
        w->param = &sink;
        w->mode = mode;
        w->dict_bits = dict_bits;
        w->sym_bits[END_SYMBOL] = 16;
        w->sym_codes[END_SYMBOL] = 0xFF01;
        start_output(w);
    }
    CompressWork *work() { return area.get(); }
};

TEST(BitWriter, PacksLeastSignificantBitFirstAndBlocksOf2048) {
    Writer writer;
    BitString ref;
    ref.put(8, MODE_ASCII);
    ref.put(8, 5);
    std::mt19937 rng(3);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t n = 1 + rng() % 16;
        const uint32_t v = rng() & ((1u << n) - 1);
        put_bits(writer.work(), n, v);
        ref.put(n, v);
        ASSERT_LT(writer.work()->out_pos, 2048u);
        ASSERT_LT(writer.work()->out_bit, 8u);
    }
    finish_output(writer.work());
    ref.put(16, 0xFF01);

    Bytes all;
    for (size_t i = 0; i < writer.sink.writes.size(); ++i) {
        // Writes before the last must be full blocks; the last one, from finish_output, may be
        // shorter.
        if (i + 1 < writer.sink.writes.size()) {
            EXPECT_EQ(writer.sink.writes[i].size(), 2048u);
        }
        all.insert(all.end(), writer.sink.writes[i].begin(), writer.sink.writes[i].end());
    }
    EXPECT_EQ(all, ref.bytes());
    EXPECT_EQ(writer.sink.writes.front()[0], MODE_ASCII);
    EXPECT_EQ(writer.sink.writes.front()[1], 5);
}

// Fill up to byte 2047 with `bit` bits used, then send one 16-bit code.
TEST(BitWriter, CodeStraddlingTheBlockEndContinuesInTheClearedBuffer) {
    for (uint32_t bit : {0u, 3u, 7u}) {
        Writer writer;
        CompressWork *w = writer.work();
        while (w->out_pos < 2047) put_bits(w, 8, 0x5A);
        if (bit) put_bits(w, bit, (1u << bit) - 1);
        ASSERT_EQ(w->out_pos, 2047u);
        ASSERT_EQ(w->out_bit, bit);

        put_bits(w, 16, 0xBEEF);
        ASSERT_EQ(writer.sink.writes.size(), 1u);
        const Bytes &block = writer.sink.writes[0];
        // Byte 2047 took the code's first 8 - bit bits.
        EXPECT_EQ(block[2047], static_cast<uint8_t>(((1u << bit) - 1) | (0xBEEFu << bit)));
        // With bit = 3 the code splits into 5 + 8 + 3 bits: byte 2047 becomes 0x7F, the new block
        // starts with 0xF7, and its second byte holds the top three bits, 0x05. The next code
        // continues at byte 1, bit 3.
        EXPECT_EQ(w->out_pos, 1u);
        EXPECT_EQ(w->out_bit, bit);
        EXPECT_EQ(w->out_buf[0], static_cast<uint8_t>(0xBEEFu >> (8 - bit)));
        EXPECT_EQ(w->out_buf[1], bit ? static_cast<uint8_t>(0xBEEFu >> (16 - bit)) : 0);
        // None of the 0x5A bytes of the block just sent may remain behind the carried-over bits.
        for (uint32_t i = 2; i < 2050; ++i) ASSERT_EQ(w->out_buf[i], 0) << i;
    }
}

TEST(BitWriter, BlockGoesOutTheMomentItsLastByteIsComplete) {
    Writer writer;
    CompressWork *w = writer.work();
    while (w->out_pos < 2047) put_bits(w, 8, 0x11);
    // Leaves the last byte half full, so nothing may go out yet. The next four bits complete it,
    // and the write must then come from put_bits itself, without waiting for finish_output or
    // another code.
    put_bits(w, 4, 0xF);
    EXPECT_TRUE(writer.sink.writes.empty());
    put_bits(w, 4, 0xF);
    EXPECT_EQ(writer.sink.writes.size(), 1u);
    EXPECT_EQ(w->out_pos, 0u);
    EXPECT_EQ(w->out_bit, 0u);
}

// The encoding loop's way, a token's codes then one settle, against
// put_bits one code at a time: the same bytes in the same writes, each
// write made after the same code, over several block ends and from every
// starting bit.
TEST(BitWriter, TokensWithSettleAsPutBitsOneAtATime) {
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (uint32_t start_bits = 0; start_bits < 8; ++start_bits) {
        Writer plain, fast;
        CompressWork *pw = plain.work(), *fw = fast.work();
        if (start_bits != 0) {
            put_bits(pw, start_bits, 1);
            put_bits(fw, start_bits, 1);
        }
        BitWriter out(fw);
        for (int token = 0; token < 20000; ++token) {
            // A literal (1 code of up to 14 bits) or a match (up to 16 + 8
            // + 6 bits in three codes).
            const uint32_t codes = next(2) == 0 ? 1 : 3;
            for (uint32_t c = 0; c < codes; ++c) {
                const uint32_t limit = codes == 1 ? 14 : c == 0 ? 16 : c == 1 ? 8 : 6;
                // Often the longest codes: a settle then finds up to 4
                // complete bytes.
                const uint32_t n = next(2) == 0 ? limit : 1 + next(limit);
                const uint32_t v = next(1u << n);
                put_bits(pw, n, v);
                out.put(n, v);
            }
            out.settle();
            ASSERT_EQ(fast.sink.writes.size(), plain.sink.writes.size()) << start_bits << " " << token;
        }
        out.drain();
        ASSERT_GE(plain.sink.writes.size(), 10u);
        EXPECT_EQ(fast.sink.writes, plain.sink.writes) << start_bits;
        EXPECT_EQ(fw->out_pos, pw->out_pos);
        EXPECT_EQ(fw->out_bit, pw->out_bit);
        EXPECT_EQ(Bytes(fw->out_buf, fw->out_buf + sizeof fw->out_buf),
                  Bytes(pw->out_buf, pw->out_buf + sizeof pw->out_buf));
    }
}

TEST(BitWriter, StartClearsWhatTheAreaHeld) {
    Writer writer(MODE_BINARY, 6);
    const CompressWork *w = writer.work();
    EXPECT_EQ(w->out_buf[0], 0);
    EXPECT_EQ(w->out_buf[1], 6);
    for (uint32_t i = 2; i < 2050; ++i) ASSERT_EQ(w->out_buf[i], 0) << i;
    EXPECT_EQ(w->out_pos, 2u);
    EXPECT_EQ(w->out_bit, 0u);
}

}  // namespace
