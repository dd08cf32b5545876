// Fuzz target: a read function that breaks its contract.
//
// Input layout (missing bytes count as 0):
//   byte 0   bit 0 the mode, bits 1-2 the dictionary (as in round_trip),
//            bits 3-5 what the bad read returns (see fuzz::too_many)
//   byte 1   the index of the read call that returns more than asked
//   byte 2   n = byte % 16, the length of the read pattern
//   n bytes  the read sizes (see fuzz::ReadPattern)
//   rest     the data
//
// The compressor must stay inside its work area (malloc'd at its exact size,
// so AddressSanitizer sees an overrun), end the input before the bad call,
// which adds nothing and is the last read, and its stream must decode to
// exactly the bytes delivered before that call.  The decoder, given the
// same kind of read while it reads that stream, must act exactly as if the
// stream ended before the bad call.
#include <cstring>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Cursor in{data, size};
    const uint8_t settings = in.take();
    const uint32_t mode = settings & 1u;
    const uint32_t dict_size = 1024u << std::min((settings >> 1) & 3u, 2u);
    const uint8_t excess = static_cast<uint8_t>(settings >> 3);
    const long bad_call = in.take();
    const size_t wanted = in.take() % 16u;
    const uint8_t *sizes = in.take_span(wanted);
    const fuzz::ReadPattern split(sizes, static_cast<size_t>(in.data - sizes));
    const uint8_t *input = in.data;
    const size_t input_size = in.size;

    auto *work = static_cast<CompressWork *>(std::malloc(COMPRESS_WORK_SIZE));
    FUZZ_CHECK(work != nullptr);
    std::memset(work, settings, COMPRESS_WORK_SIZE);
    const fuzz::Compressed c =
        fuzz::compress(work, input, input_size, split, mode, dict_size, bad_call, excess);
    std::free(work);

    const fuzz::Decoded d = fuzz::decode(c.stream.data(), c.stream.size(), split, c.delivered);
    FUZZ_CHECK(d.result == QUILLPACK_OK);
    FUZZ_CHECK(d.out.size() == c.delivered && std::equal(d.out.begin(), d.out.end(), input));

    const fuzz::Decoded broken =
        fuzz::decode(c.stream.data(), c.stream.size(), split, c.delivered, bad_call, excess);
    const fuzz::Decoded ended =
        fuzz::decode(c.stream.data(), broken.delivered, split, c.delivered);
    FUZZ_CHECK(fuzz::same(broken, ended));
    return 0;
}
