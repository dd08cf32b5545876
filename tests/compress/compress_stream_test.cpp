// The entry point: refused arguments, the code tables it builds on each
// call, and the pattern of read and write calls (docs/stream-format.md,
// sections 6 and 8.1).
#include <gtest/gtest.h>

#include "harness.h"

using namespace qtest;

namespace {

uint32_t never_read(unsigned char *, uint32_t *, void *) {
    ADD_FAILURE() << "read function called";
    return 0;
}
uint32_t never_write(unsigned char *, uint32_t *, void *) {
    ADD_FAILURE() << "write function called";
    return 0;
}

// Arguments and what a refusal leaves behind. dict_mask is (1 << dict_bits) - 1, so 6 bits go with
// 0x3F; a dictionary size that is not supported goes with 4 bits and 0x0F.
struct RefusedCase {
    uint32_t mode, dict, result, dict_bits, dict_mask;
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// Takes a copy of the area beforehand, changes the seven fields a refused call may set and
// compares all bytes, so a store anywhere else, such as into the code tables, fails the test.
TEST_P(Refused, StoresArgumentsAndTouchesNothingElse) {
    const RefusedCase c = GetParam();
    WorkArea area(0xA5);
    CompressWork before;
    std::memcpy(&before, area.get(), sizeof before);
    int param_target = 0;
    const uint32_t mode = c.mode, dict = c.dict;

    EXPECT_EQ(compress_stream(never_read, never_write, area.get(), &param_target, &mode, &dict), c.result);
    // Mode and size are passed by pointer, so the caller's own variables must come back unchanged.
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(dict, c.dict);

    CompressWork expected = before;
    expected.read_fn = never_read;
    expected.write_fn = never_write;
    expected.param = &param_target;
    expected.mode = c.mode;
    expected.dict_size = c.dict;
    expected.dict_bits = c.dict_bits;
    expected.dict_mask = c.dict_mask;
    EXPECT_EQ(std::memcmp(&expected, area.get(), sizeof expected), 0);
}

// Where both arguments are wrong the expected result is the bad dictionary size, which fixes the
// order of the checks. A dictionary size can be valid and its bits stored before the mode is
// refused.
INSTANTIATE_TEST_SUITE_P(Arguments, Refused,
                         ::testing::Values(RefusedCase{7, 1000, COMPRESS_BAD_DICT_SIZE, 4, 0x0F},
                                           RefusedCase{0, 0, COMPRESS_BAD_DICT_SIZE, 4, 0x0F},
                                           RefusedCase{2, 4096, COMPRESS_BAD_MODE, 6, 0x3F},
                                           RefusedCase{0xFFFFFFFF, 2048, COMPRESS_BAD_MODE, 5, 0x1F},
                                           RefusedCase{2, 1024, COMPRESS_BAD_MODE, 4, 0x0F},
                                           RefusedCase{2 | QUILLPACK_FAST, 1024, COMPRESS_BAD_MODE, 4, 0x0F},
                                           RefusedCase{QUILLPACK_FAST | 0x200, 2048, COMPRESS_BAD_MODE, 5, 0x1F},
                                           RefusedCase{QUILLPACK_FAST, 1000, COMPRESS_BAD_DICT_SIZE, 4, 0x0F},
                                           // The fast level is reached through the other calls.
                                           RefusedCase{QUILLPACK_FAST, 1024, COMPRESS_BAD_MODE, 4, 0x0F},
                                           RefusedCase{MODE_ASCII | QUILLPACK_FAST, 4096, COMPRESS_BAD_MODE, 6, 0x3F}));

// The code tables live in the work area and are built on every call: an
// area last used with the other mode or another dictionary size, or
// holding anything at all, must leave nothing of its tables in the stream.
TEST(Tables, RebuiltOnEveryCall) {
    Bytes input = bytes_of("the tables are built anew on every call, the tables are ");
    const Bytes noise = random_bytes(3000, 11);  // every byte value, as literals
    input.insert(input.end(), noise.begin(), noise.end());
    // Each call differs from the one before in mode, dictionary size or both. The size is 1 <<
    // (dict_bits + 6), so 5 bits mean 2048.
    const struct {
        uint32_t mode, dict, dict_bits;
    } calls[] = {{MODE_ASCII, 2048, 5}, {MODE_BINARY, 1024, 4}, {MODE_ASCII, 4096, 6},
                 {MODE_BINARY, 4096, 6}, {MODE_ASCII, 1024, 4}};
    // One area serves all the calls, first with a filler, then with what the previous call left.
    WorkArea area(0xEE);
    for (const auto &c : calls) {
        const Compressed out = compress(input, c.mode, c.dict, area.get());
        ASSERT_EQ(out.result, COMPRESS_OK);
        // Has to end the test on failure, because the two header bytes are indexed next.
        ASSERT_GE(out.stream.size(), 2u);
        EXPECT_EQ(out.stream[0], c.mode);
        EXPECT_EQ(out.stream[1], c.dict_bits);
        const Decoded back = decode(out.stream);
        EXPECT_EQ(back.result, QUILLPACK_OK) << c.mode << " " << c.dict;
        EXPECT_EQ(back.data, input) << c.mode << " " << c.dict;
    }
}

TEST(Calls, EmptyInputOneReadOneWrite) {
    const Compressed out = compress({}, MODE_BINARY, 1024);
    ASSERT_EQ(out.calls.size(), 2u);
    EXPECT_TRUE(out.calls[0].is_read);
    // The read asks for a whole block and gets 0 bytes; the single write then carries the 2 header
    // bytes and the 2-byte end code.
    EXPECT_EQ(out.calls[0].count, 4096u);
    EXPECT_FALSE(out.calls[1].is_read);
    EXPECT_EQ(out.calls[1].count, 4u);
    EXPECT_TRUE(out.final_count_is_out_pos);
}

TEST(Calls, OneByteReadsAskForTheRestOfTheBlock) {
    const Bytes input = random_bytes(5000, 7, 4);
    const Compressed whole = compress(input, MODE_BINARY, 2048);
    const Compressed bytewise = compress(input, MODE_BINARY, 2048, one_byte_reads());
    // How the reads are split must not show in the stream.
    EXPECT_EQ(bytewise.stream, whole.stream);

    std::vector<uint32_t> asked;
    for (const Call &c : bytewise.calls)
        if (c.is_read) asked.push_back(c.count);
    // One read for each of the 5000 bytes, and one more that returns 0 and ends the input.
    ASSERT_EQ(asked.size(), 5001u);
    for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(asked[i], 4096 - i) << i;
    // The second block gets the other 904 bytes, so its requests fall from 4096 to 3192, the last
    // being the read that returns 0.
    for (uint32_t i = 0; i < 905; ++i) ASSERT_EQ(asked[4096 + i], 4096 - i) << i;
}

TEST(Calls, ExactBlockAsksOnceMoreThenWritesLast) {
    const Bytes input = random_bytes(4096, 8);
    const Compressed out = compress(input, MODE_BINARY, 1024);
    std::vector<Call> reads;
    for (const Call &c : out.calls)
        if (c.is_read) reads.push_back(c);
    // A full first block does not tell the compressor that the input is over; only the second
    // read, returning 0, does.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].count, 4096u);
    EXPECT_EQ(reads[1].count, 4096u);
    // The second read comes after every full-block write and the final write
    // is the last call.
    EXPECT_FALSE(out.calls.back().is_read);
    size_t second_read = 0;
    for (size_t i = 0; i < out.calls.size(); ++i)
        if (out.calls[i].is_read) second_read = i;
    // Skips the last call, which may be short. Calls between the second read and the last one, if
    // there are any, must be full blocks.
    for (size_t i = second_read + 1; i + 1 < out.calls.size(); ++i) EXPECT_EQ(out.calls[i].count, 2048u);
    EXPECT_EQ(decode(out.stream).data, input);
}

TEST(Calls, FullBlocksThenTheRest) {
    const Bytes input = random_bytes(20000, 9);
    const Compressed out = compress(input, MODE_BINARY, 4096);
    size_t writes = 0;
    for (size_t i = 0; i < out.calls.size(); ++i) {
        if (out.calls[i].is_read) continue;
        ++writes;
        if (i + 1 < out.calls.size()) {
            EXPECT_EQ(out.calls[i].count, 2048u);
        }
    }
    // A stream of 5000 bytes goes out as 2048, 2048 and 904: three writes, 5000 / 2048 + 1, the
    // last of 5000 % 2048. This does not hold for a stream whose end code stops inside the last
    // byte of a block, so a changed input must avoid that case.
    EXPECT_EQ(writes, out.stream.size() / 2048 + 1);
    EXPECT_EQ(out.calls.back().count, out.stream.size() % 2048);
    EXPECT_TRUE(out.final_count_is_out_pos);
}

// Finds an input whose stream is a multiple of 2048 bytes with the end code
// ending as asked: exactly at the block's end, or inside its last byte.
Bytes input_ending_block(bool exactly, uint32_t mode, Compressed *found) {
    // Seeds run in order, so the same input is found each time. Sizes go from 1700 to 3199 and
    // repeat, with other bytes, after 1500 seeds.
    for (uint32_t seed = 0; seed < 100000; ++seed) {
        const size_t n = 1700 + seed % 1500;
        const Bytes input = random_bytes(n, seed);
        const Compressed out = compress(input, mode, 1024);
        if (out.stream.size() % 2048 != 0) continue;
        // The stream length is the same in both cases; only the size of the last write, 0 or 2048,
        // tells them apart.
        const size_t tail = out.calls.back().count;
        if (exactly ? tail == 0 : tail == 2048) {
            *found = out;
            return input;
        }
    }
    // Empty means that no seed fitted, and found is left as it was, so callers check for it before
    // using the result.
    return {};
}

TEST(Calls, EndCodeClosingABlockGivesAFinalWriteOfZero) {
    for (uint32_t mode : MODES) {
        Compressed out;
        const Bytes input = input_ending_block(true, mode, &out);
        ASSERT_FALSE(input.empty());
        ASSERT_GE(out.calls.size(), 2u);
        EXPECT_EQ(out.calls.back().count, 0u);
        // The full block goes out first and the empty write follows, so a write function must
        // accept a count of 0 as its last call.
        EXPECT_EQ(out.calls[out.calls.size() - 2].count, 2048u);
        EXPECT_EQ(decode(out.stream).data, input);
    }
}

TEST(Calls, EndCodeInTheLastByteGoesOutWithTheFinalWrite) {
    for (uint32_t mode : MODES) {
        Compressed out;
        const Bytes input = input_ending_block(false, mode, &out);
        ASSERT_FALSE(input.empty());
        EXPECT_EQ(out.calls.back().count, 2048u);
        // No earlier write handed this block over.
        size_t bytes_before = 0;
        // Adds up all writes but the last. They must cover everything before the final block, so
        // that block is neither sent twice nor split.
        for (size_t i = 0; i + 1 < out.calls.size(); ++i)
            if (!out.calls[i].is_read) bytes_before += out.calls[i].count;
        EXPECT_EQ(bytes_before, out.stream.size() - 2048);
        EXPECT_EQ(decode(out.stream).data, input);
    }
}

// Records the block as usual but hands back the result chosen by the caller.
uint32_t write_returning(unsigned char *b, uint32_t *size, void *param, uint32_t result) {
    record_write(b, size, param);
    return result;
}

TEST(Calls, WriteResultIsIgnored) {
    const Bytes input = random_bytes(9000, 10, 16);
    const Compressed reference = compress(input, MODE_ASCII, 2048);
    // The plus turns each lambda into a plain function pointer, giving the three one common type
    // for the list. They report a full write, nothing written and an impossible count.
    for (auto fn : {+[](unsigned char *b, uint32_t *s, void *p) { return write_returning(b, s, p, *s); },
                    +[](unsigned char *b, uint32_t *s, void *p) { return write_returning(b, s, p, 0); },
                    +[](unsigned char *b, uint32_t *s, void *p) { return write_returning(b, s, p, 0xFFFFFFFF); }}) {
        Recorder r;
        r.input = &input;
        WorkArea area;
        const uint32_t mode = MODE_ASCII, dict = 2048;
        EXPECT_EQ(compress_stream(record_read, fn, area.get(), &r, &mode, &dict), COMPRESS_OK);
        EXPECT_EQ(r.output, reference.stream);
    }
}

// A read result above the count asked is taken as the end of the input: the
// call adds nothing and nothing is read again.
struct Liar {
    // Index, from zero, of the read call that returns too much. given collects all the bytes
    // really handed over, the reference for the decoded stream.
    int lie_at;
    int calls = 0;
    Bytes given;
    Bytes stream;
};

uint32_t lying_read(unsigned char *buf, uint32_t *size, void *p) {
    auto *l = static_cast<Liar *>(p);
    // The counter goes up even on the lying call, so the test can see whether another read
    // followed. buf is left unwritten, and none of its contents may reach the stream.
    if (l->calls++ == l->lie_at) return *size + 1;
    const uint32_t n = std::min<uint32_t>(*size, 1500);
    // Counting from given.size() carries the a to e pattern on across calls, so where one read
    // ends cannot be seen in the data.
    for (uint32_t i = 0; i < n; ++i) buf[i] = static_cast<uint8_t>('a' + (l->given.size() + i) % 5);
    l->given.insert(l->given.end(), buf, buf + n);
    return n;
}

uint32_t liar_write(unsigned char *b, uint32_t *size, void *p) {
    auto *l = static_cast<Liar *>(p);
    l->stream.insert(l->stream.end(), b, b + *size);
    return *size;
}

TEST(Calls, ReadResultAboveCountEndsTheInput) {
    // At 0 the input is empty, and at 1 it is 1500 bytes. At 3 the reads gave 1500, 1500 and 1096,
    // a full block, so the lie comes on the first read of the next one.
    for (int lie_at : {0, 1, 3}) {
        Liar liar{lie_at, 0, {}, {}};
        WorkArea area;
        const uint32_t mode = MODE_BINARY, dict = 1024;
        EXPECT_EQ(compress_stream(lying_read, liar_write, area.get(), &liar, &mode, &dict), COMPRESS_OK);
        EXPECT_EQ(liar.calls, lie_at + 1) << "no read after the broken one";
        // Bytes from before the lie are kept: the stream still ends properly and decodes to
        // exactly what was handed over.
        EXPECT_EQ(decode(liar.stream).data, liar.given);
    }
}

}  // namespace
