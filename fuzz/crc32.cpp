// Fuzz target: CRC-32 over arbitrary splits.
//
// Input layout: byte 0 gives n = byte % 16 piece lengths that follow (used
// in turn; a 0 is an empty call, then one byte); the rest is the data.  The CRC of the
// data taken in those pieces must equal the one-piece value, which must
// equal a bit-at-a-time reference, and an empty piece must change nothing.
#include "fuzz_support.h"

namespace {

uint32_t reference(const uint8_t *data, size_t size, uint32_t crc) {
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

uint32_t crc_of(const uint8_t *data, size_t size, uint32_t crc) {
    const uint32_t length = static_cast<uint32_t>(size);
    return crc32_accumulate(data, &length, &crc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Cursor in{data, size};
    const size_t wanted = in.take() % 16u;
    const uint8_t *pieces = in.take_span(wanted);
    const size_t piece_count = static_cast<size_t>(in.data - pieces);

    const uint32_t start = 0xFFFFFFFFu;
    const uint32_t whole = crc_of(in.data, in.size, start);
    FUZZ_CHECK(whole == reference(in.data, in.size, start));

    uint32_t crc = start;
    for (size_t pos = 0, next = 0; pos < in.size; ++next) {
        size_t n = piece_count == 0 ? in.size : pieces[next % piece_count];
        if (n == 0) {
            FUZZ_CHECK(crc_of(in.data + pos, 0, crc) == crc);
            n = 1;
        }
        if (n > in.size - pos) n = in.size - pos;
        crc = crc_of(in.data + pos, n, crc);
        pos += n;
    }
    FUZZ_CHECK(crc == whole);
    return 0;
}
