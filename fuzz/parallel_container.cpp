// Fuzz target: the parallel library's container reader on arbitrary bytes.
//
// Byte 0 chooses: bit 0 puts every header and chunk CRC right before
// decoding (so that the checks behind the CRCs are reached too), bits 1-2
// the number of threads (1 to 4), the other bits how the reads are cut.
// The rest is the input.
//
// Properties: the parallel pull reader gives exactly the one-thread pull
// reader's result, data, bytes used and failing chunk, whatever the
// threads and the cutting of the reads; the parallel buffer reader gives
// the one-thread buffer reader's result, data, sizes and chunk, over every
// frame of the input.
#include <cstring>

#include "frame_repair.h"
#include "fuzz_support.h"
#include "quillpack/parallel.h"

namespace {

constexpr uint32_t CHUNK = 4 * QUILLPACK_CONTAINER_CHUNK_MIN;  // largest chunk size read here

QuillpackContainerReader *reader() {
    static std::vector<uint64_t> area(quillpack_container_reader_size(CHUNK) / 8);
    return quillpack_container_reader_init(area.data(), area.size() * 8);
}

using Io = fuzz::FrameIo;

uint32_t io_read(unsigned char *buffer, uint32_t *size, void *param) {
    auto *io = static_cast<Io *>(param);
    const uint32_t n = io->pattern.deliver(*size, io->size - io->pos);
    if (n) std::memcpy(buffer, io->in + io->pos, n);
    io->pos += n;
    return n;
}

uint32_t io_write(unsigned char *buffer, uint32_t *size, void *param) {
    auto *io = static_cast<Io *>(param);
    io->out.insert(io->out.end(), buffer, buffer + *size);
    return *size;
}

// Chunk sizes above CHUNK would need more memory than the one-thread
// reader here has; both readers refuse nothing else for them.
bool within_reach(const std::vector<uint8_t> &in) {
    QuillpackContainerHeader h;
    return quillpack_container_read_header(in.data(), in.size(), &h) != QUILLPACK_OK ||
           h.chunk_size <= CHUNK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::vector<uint8_t> input(data + 1, data + size);
    if (flags & 1) fuzz::repair(input);
    if (!within_reach(input)) return 0;
    QuillpackParallelOptions options{};
    options.threads = 1u + ((flags >> 1) & 3u);
    const uint8_t sizes[6] = {static_cast<uint8_t>(flags >> 3), 1, 0, 7, 200, 3};

    Io one(input.data(), input.size());
    QuillpackContainerReader *r = reader();
    const uint32_t a = quillpack_container_decompress(io_read, io_write, r, &one);
    const QuillpackContainerCounts counts = quillpack_container_reader_counts(r);

    Io many(input.data(), input.size());
    many.pattern = fuzz::ReadPattern(sizes, 1u + (flags >> 6));
    QuillpackParallelReport report{};
    const uint32_t b =
        quillpack_parallel_container_decompress(io_read, io_write, &many, &options, &report);
    if (b == QUILLPACK_NO_MEMORY || a == QUILLPACK_WORK_TOO_SMALL) return 0;
    FUZZ_CHECK(a == b && one.out == many.out);
    FUZZ_CHECK(report.chunk_number == counts.chunk_number);
    FUZZ_CHECK(report.out_total == counts.out_total);
    // Bytes that are not a magic are refused as soon as they come, so how
    // many were taken then depends on the division of the reads.
    FUZZ_CHECK(report.in_used == counts.in_used || a == QUILLPACK_NOT_A_CONTAINER);
    // A frame is read to its end and no further; after a fault the
    // parallel reads may run ahead within the frame.
    FUZZ_CHECK(one.pos == counts.in_used);
    if (a == QUILLPACK_OK) FUZZ_CHECK(many.pos == one.pos);

    // The buffer readers over every frame of the input, counting first.
    size_t counted = 0, used = 0, counted2 = 0, used2 = 0;
    const uint32_t c = quillpack_container_decompress_buffer(nullptr, 0, &counted, input.data(),
                                                            input.size(), &used, reader());
    const uint32_t d = quillpack_parallel_container_decompress_buffer(
        nullptr, 0, &counted2, input.data(), input.size(), &used2, &options, nullptr);
    if (d == QUILLPACK_NO_MEMORY) return 0;
    // A later frame may have a chunk size past CHUNK too: the one-thread
    // reader here has no room for it, while the parallel one makes its own.
    if (c == QUILLPACK_WORK_TOO_SMALL) return 0;
    FUZZ_CHECK(c == d && counted == counted2 && used == used2);
    if (c == QUILLPACK_OK || c == QUILLPACK_TRAILING_GARBAGE) {
        std::vector<uint8_t> x(counted), y(counted);
        size_t nx = 0, ny = 0;
        FUZZ_CHECK(quillpack_container_decompress_buffer(x.data(), x.size(), &nx, input.data(),
                                                         input.size(), &used, reader()) == c);
        FUZZ_CHECK(quillpack_parallel_container_decompress_buffer(y.data(), y.size(), &ny,
                                                                  input.data(), input.size(),
                                                                  &used2, &options, nullptr) == c);
        FUZZ_CHECK(nx == counted && ny == counted && x == y);
        if (a == QUILLPACK_OK) FUZZ_CHECK(std::equal(one.out.begin(), one.out.end(), x.begin()));
    }
    return 0;
}
