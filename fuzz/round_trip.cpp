// Fuzz target: compressor round trip.
//
// Input layout (missing bytes count as 0):
//   byte 0   bit 0 the mode, bits 1-2 the dictionary (0: 1024, 1: 2048,
//            2 and 3: 4096), bits 3-4 the work area's prior content:
//            0 zero-filled, 1 the data repeated over the whole area,
//            2 what compressing the data with the other settings left,
//            3 the data repeated over the window in step with where the
//            input lands, so bytes past the input continue it;
//            bit 5 the fast level (QUILLPACK_FAST)
//   byte 1   n = byte % 16, the length of the read pattern
//   n bytes  the read sizes (see fuzz::ReadPattern)
//   rest     the data
//
// The stream must decode to exactly the data, and compressing the data again
// on a work area with the same prior content but with other read sizes must
// give the same stream, as must quillpack_compress_buffer (within the bound)
// and, on a zero-filled area, the push compressor with the input and output
// divided by the read sizes.  At the fast level the stream is also the
// same whatever the work area held.
#include <cstring>

#include "fuzz_support.h"

namespace {

constexpr uint8_t OTHER_SIZES[] = {1, 7, 0x81, 3, 0, 250};

void repeat(uint8_t *dst, size_t n, const uint8_t *src, size_t src_size, size_t phase) {
    for (size_t i = 0; i < n; ++i) dst[i] = src[(phase + i) % src_size];
}

void fill_prior(CompressWork *work, unsigned kind, const uint8_t *data, size_t size,
                uint32_t mode, uint32_t dict_size) {
    auto *bytes = reinterpret_cast<uint8_t *>(work);
    std::memset(bytes, 0, COMPRESS_WORK_SIZE);
    if (size == 0 || kind == 0) return;
    if (kind == 1) {
        repeat(bytes, COMPRESS_WORK_SIZE, data, size, 0);
    } else if (kind == 2) {
        const uint32_t other_mode = mode ^ 1u;
        const uint32_t other_dict = dict_size == 4096 ? 1024 : dict_size * 2;
        fuzz::compress(work, data, size, fuzz::ReadPattern{}, other_mode, other_dict);
    } else {
        // The input's first byte lands at MAX_MATCH_LEN + dict_size.
        const size_t from = offsetof(CompressWork, window);
        const size_t base = MAX_MATCH_LEN + dict_size;
        repeat(bytes + from, COMPRESS_WORK_SIZE - from, data, size, size - base % size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Cursor in{data, size};
    const uint8_t settings = in.take();
    const uint32_t coding = settings & 1u;
    const uint32_t mode = coding | (settings & 0x20u ? QUILLPACK_FAST : 0u);
    const uint32_t dict_size = 1024u << std::min((settings >> 1) & 3u, 2u);
    const unsigned prior = (settings >> 3) & 3u;
    const size_t wanted = in.take() % 16u;
    const uint8_t *sizes = in.take_span(wanted);
    const fuzz::ReadPattern split(sizes, static_cast<size_t>(in.data - sizes));
    const uint8_t *input = in.data;
    const size_t input_size = in.size;

    auto *work = static_cast<CompressWork *>(std::malloc(COMPRESS_WORK_SIZE));
    FUZZ_CHECK(work != nullptr);
    fill_prior(work, prior, input, input_size, mode, dict_size);
    std::vector<uint8_t> saved(COMPRESS_WORK_SIZE);
    std::memcpy(saved.data(), work, COMPRESS_WORK_SIZE);

    const fuzz::Compressed a = fuzz::compress(work, input, input_size, split, mode, dict_size);
    FUZZ_CHECK(a.delivered == input_size);

    std::memcpy(work, saved.data(), COMPRESS_WORK_SIZE);
    const fuzz::ReadPattern other =
        split.count == 0 ? fuzz::ReadPattern(OTHER_SIZES, sizeof OTHER_SIZES) : fuzz::ReadPattern();
    const fuzz::Compressed b = fuzz::compress(work, input, input_size, other, mode, dict_size);
    FUZZ_CHECK(a.stream == b.stream);
    if ((mode & QUILLPACK_FAST) && prior != 0) {
        std::memset(work, 0, COMPRESS_WORK_SIZE);
        FUZZ_CHECK(fuzz::compress(work, input, input_size, other, mode, dict_size).stream == a.stream);
    }

    // The buffer function on the same prior content gives the same bytes,
    // within the bound; one byte less room gives its result, not a cut stream.
    const size_t bound = quillpack_compress_bound(input_size, mode, dict_size);
    FUZZ_CHECK(a.stream.size() <= bound);
    std::vector<uint8_t> packed(bound);
    size_t packed_size = 0;
    std::memcpy(work, saved.data(), COMPRESS_WORK_SIZE);
    FUZZ_CHECK(quillpack_compress_buffer(packed.data(), bound, &packed_size, input, input_size, mode,
                                         dict_size, work) == COMPRESS_OK);
    FUZZ_CHECK(packed_size == a.stream.size() && std::equal(a.stream.begin(), a.stream.end(), packed.begin()));
    std::memcpy(work, saved.data(), COMPRESS_WORK_SIZE);
    FUZZ_CHECK(quillpack_compress_buffer(packed.data(), a.stream.size() - 1, &packed_size, input, input_size,
                                         mode, dict_size, work) == QUILLPACK_DST_TOO_SMALL);
    std::free(work);

    // The push compressor, with the input cut by the read pattern and the
    // output by the other one, gives the stream of a zero-filled work area.
    if (prior == 0) {
        auto *push = static_cast<QuillpackCompressPush *>(std::malloc(QUILLPACK_COMPRESS_PUSH_SIZE));
        FUZZ_CHECK(push != nullptr);
        FUZZ_CHECK(quillpack_compress_begin(push, mode, dict_size) == COMPRESS_OK);
        fuzz::ReadPattern in_pieces = split, out_rooms = other;
        std::vector<uint8_t> pushed, room;
        size_t pos = 0;
        uint32_t r = QUILLPACK_NEED_INPUT;
        while (r != COMPRESS_OK) {
            const size_t piece = in_pieces.deliver(1u << 20, input_size - pos);
            room.resize(out_rooms.deliver(1u << 16, 1u << 16));
            const unsigned char *in = input + pos;
            size_t in_left = piece, out_left = room.size();
            unsigned char *out = room.data();
            r = pos < input_size ? quillpack_compress_push(push, &in, &in_left, &out, &out_left)
                                 : quillpack_compress_end(push, &out, &out_left);
            FUZZ_CHECK(in == input + pos + (piece - in_left) && out == room.data() + (room.size() - out_left));
            pushed.insert(pushed.end(), room.data(), out);
            pos += piece - in_left;
            FUZZ_CHECK(r == COMPRESS_OK || r == QUILLPACK_OUTPUT_FULL ||
                       (r == QUILLPACK_NEED_INPUT && in_left == 0));
        }
        FUZZ_CHECK(pos == input_size && pushed == a.stream);
        std::free(push);
    }

    const fuzz::Decoded d = fuzz::decode(a.stream.data(), a.stream.size(), split, input_size);
    FUZZ_CHECK(d.result == QUILLPACK_OK);
    FUZZ_CHECK(d.out.size() == input_size && std::equal(d.out.begin(), d.out.end(), input));
    FUZZ_CHECK(d.mode == coding && d.dict_bits == fuzz::dict_bits_of(dict_size));
    // And in place, into a buffer of exactly the input's size.
    FUZZ_CHECK(fuzz::same(fuzz::buffer_decode(a.stream.data(), a.stream.size(), input_size), d));
    return 0;
}
