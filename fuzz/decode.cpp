// Fuzz target: the decoder on arbitrary bytes.
//
// The whole input is the stream.  It is decoded twice, once in reads whose
// sizes come from a hash of the input (so divisions vary without spending
// input bytes on them) and once in full reads: both must agree (see
// fuzz::same).
// Output is capped: past OUTPUT_CAP bytes the write function takes less than
// it is given, which must stop decoding with QUILLPACK_WRITE_FAILED.  A stream
// that decodes cleanly must report trailing data when one byte is appended
// and truncation when its last byte is dropped.  The push interface, with
// input and output divided by the same hash, and the buffer decoder, which
// decodes in place, must give the same.
#include <algorithm>
#include <cstring>

#include "fuzz_support.h"

namespace {

constexpr size_t OUTPUT_CAP = size_t{1} << 20;

uint64_t hash(const uint8_t *data, size_t size) {
    uint64_t h = 1469598103934665603u;  // FNV-1a
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211u;
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint8_t sizes[8];
    const uint64_t h = hash(data, size);
    std::memcpy(sizes, &h, sizeof sizes);
    const fuzz::ReadPattern split(sizes, sizes[0] % 9u);

    const fuzz::Decoded a = fuzz::decode(data, size, split, OUTPUT_CAP);
    const fuzz::Decoded b = fuzz::decode(data, size, fuzz::ReadPattern(), OUTPUT_CAP);
    FUZZ_CHECK(fuzz::same(a, b));

    // The push interface, in pieces of input and output from the same hash,
    // gives the same (a failed write aside, which only the write function
    // can report: there the data is compared up to the cap).
    const fuzz::Decoded p =
        fuzz::push_decode(data, size, split, fuzz::ReadPattern(sizes + 4, sizes[1] % 5u), OUTPUT_CAP);
    if (a.result == QUILLPACK_WRITE_FAILED) {
        FUZZ_CHECK(p.result == QUILLPACK_WRITE_FAILED);
    } else {
        FUZZ_CHECK(p.result == a.result && p.in_used == a.in_used && p.out == a.out && p.mode == a.mode &&
                   p.dict_bits == a.dict_bits && p.out_total == a.out_total);
    }

    // The buffer decoder, which writes into the caller's buffer itself,
    // gives the same with room to spare and with exactly enough, and fills
    // a buffer one byte short before it refuses.
    if (a.result != QUILLPACK_WRITE_FAILED) {
        FUZZ_CHECK(fuzz::same(fuzz::buffer_decode(data, size, a.out.size() + 64u * sizes[2]), a));
        if (a.result == QUILLPACK_OK || a.result == QUILLPACK_TRAILING_DATA) {
            FUZZ_CHECK(fuzz::same(fuzz::buffer_decode(data, size, a.out.size()), a));
            if (!a.out.empty()) {
                const fuzz::Decoded short_by_one = fuzz::buffer_decode(data, size, a.out.size() - 1);
                FUZZ_CHECK(short_by_one.result == QUILLPACK_DST_TOO_SMALL &&
                           std::equal(short_by_one.out.begin(), short_by_one.out.end(), a.out.begin()));
            }
        }
    } else {
        const fuzz::Decoded capped = fuzz::buffer_decode(data, size, OUTPUT_CAP);
        FUZZ_CHECK(capped.result == QUILLPACK_DST_TOO_SMALL &&
                   std::equal(a.out.begin(), a.out.end(), capped.out.begin()));
    }

    if (a.result == QUILLPACK_OK) {
        std::vector<uint8_t> longer(data, data + size);
        longer.push_back(data[size - 1]);
        const fuzz::Decoded t = fuzz::decode(longer.data(), longer.size(), split, OUTPUT_CAP);
        FUZZ_CHECK(t.result == QUILLPACK_TRAILING_DATA);
        FUZZ_CHECK(t.in_used == size && t.out == a.out);

        const fuzz::Decoded s = fuzz::decode(data, size - 1, split, OUTPUT_CAP);
        FUZZ_CHECK(s.result == QUILLPACK_TRUNCATED);
        FUZZ_CHECK(s.out.size() <= a.out.size() &&
                   std::equal(s.out.begin(), s.out.end(), a.out.begin()));
    }
    return 0;
}
