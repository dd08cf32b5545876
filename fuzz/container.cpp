// Fuzz target: the checked container's reader on arbitrary bytes.
//
// Byte 0 chooses: bit 0 puts every header and chunk CRC right before
// decoding (so that the checks behind the CRCs are reached too), the other
// bits vary how the input and output are divided.  The rest is the input.
//
// Properties: the pull reader, the push reader (divided in pieces) and the
// buffer function agree on the first frame: result, data, bytes used,
// failing chunk.  A reader hands out whole chunks only.  A listing that
// walks the chunk heads of a good frame lands on its trailer and agrees
// with its size; the frame cut by one byte is truncated; its data packed
// again decodes back; a frame whose only fault is its trailer decodes once
// the trailer is put right.
#include <cstring>

#include "frame_repair.h"
#include "fuzz_support.h"
#include "quillpack/container.h"

namespace {

using fuzz::crc_of;
using fuzz::put_le32;
using fuzz::repair;

constexpr uint32_t CHUNK = 4 * QUILLPACK_CONTAINER_CHUNK_MIN;  // largest chunk size read here

std::vector<uint8_t> &work_area() {
    static std::vector<uint8_t> area(quillpack_container_reader_size(CHUNK) + 8);
    return area;
}
void *aligned_work() {
    auto p = reinterpret_cast<uintptr_t>(work_area().data());
    return reinterpret_cast<void *>((p + 7) & ~uintptr_t{7});
}
const size_t WORK_SIZE = quillpack_container_reader_size(CHUNK);

struct Result {
    uint32_t result;
    std::vector<uint8_t> data;
    uint64_t used;
    uint32_t chunk;
};

struct Io : fuzz::FrameIo {
    using FrameIo::FrameIo;
    bool ended = false;
    std::vector<size_t> writes;
};

uint32_t io_read(unsigned char *buffer, uint32_t *size, void *param) {
    auto *io = static_cast<Io *>(param);
    FUZZ_CHECK(!io->ended);
    FUZZ_CHECK(fuzz::inside(buffer, *size, aligned_work(), WORK_SIZE));
    const uint32_t n = io->pattern.deliver(*size, io->size - io->pos);
    if (n) std::memcpy(buffer, io->in + io->pos, n);
    io->pos += n;
    if (n == 0) io->ended = true;
    return n;
}

uint32_t io_write(unsigned char *buffer, uint32_t *size, void *param) {
    auto *io = static_cast<Io *>(param);
    FUZZ_CHECK(*size >= 1 && *size <= CHUNK);
    io->writes.push_back(*size);
    io->out.insert(io->out.end(), buffer, buffer + *size);
    return *size;
}

Result pull(const uint8_t *data, size_t size, fuzz::ReadPattern pattern) {
    Io io(data, size);
    io.pattern = pattern;
    QuillpackContainerReader *work = quillpack_container_reader_init(aligned_work(), WORK_SIZE);
    const uint32_t r = quillpack_container_decompress(io_read, io_write, work, &io);
    FUZZ_CHECK(io.pos == quillpack_container_reader_counts(work).in_used);
    FUZZ_CHECK(io.out.size() == quillpack_container_reader_counts(work).out_total);
    // Whole chunks only: every write but the last of a frame is a full one.
    QuillpackContainerHeader h;
    if (!io.writes.empty()) {
        FUZZ_CHECK(quillpack_container_read_header(data, size, &h) == QUILLPACK_OK);
        for (size_t i = 0; i + 1 < io.writes.size(); ++i) FUZZ_CHECK(io.writes[i] == h.chunk_size);
    }
    return {r, io.out, io.pos, quillpack_container_reader_counts(work).chunk_number};
}

Result push(const uint8_t *data, size_t size, const uint8_t *sizes, size_t count) {
    QuillpackContainerReader *work = quillpack_container_reader_init(aligned_work(), WORK_SIZE);
    FUZZ_CHECK(quillpack_container_decompress_begin(work) == QUILLPACK_OK);
    Result res{QUILLPACK_NEED_INPUT, {}, 0, 0};
    uint8_t room[700];
    for (size_t step = 0;; ++step) {
        const size_t give = std::min<size_t>(size - res.used, sizes[step % count] * 3u + 1);
        const size_t cap = std::min<size_t>(sizeof room, sizes[(step + 3) % count] * 5u + 1);
        const unsigned char *in = data + res.used;
        size_t in_left = give;
        unsigned char *out = room;
        size_t out_left = cap;
        uint32_t r = quillpack_container_decompress_push(work, &in, &in_left, &out, &out_left);
        const size_t used = give - in_left, written = cap - out_left;
        FUZZ_CHECK(in == data + res.used + used && out == room + written);
        res.used += used;
        res.data.insert(res.data.end(), room, room + written);
        if (r == QUILLPACK_OUTPUT_FULL) {
            FUZZ_CHECK(written == cap);
            continue;
        }
        if (r == QUILLPACK_NEED_INPUT) {
            FUZZ_CHECK(used == give);
            if (res.used < size) continue;
            unsigned char *none = room;
            size_t none_left = 0;
            res.result = quillpack_container_decompress_end(work, &none, &none_left);
            FUZZ_CHECK(res.result == QUILLPACK_TRUNCATED);
        } else {
            // The pull reader cannot tell what follows the frame.
            FUZZ_CHECK(r != QUILLPACK_TRAILING_DATA || in_left > 0);
            res.result = r == QUILLPACK_TRAILING_DATA ? QUILLPACK_OK : r;
        }
        break;
    }
    res.chunk = quillpack_container_reader_counts(work).chunk_number;
    FUZZ_CHECK(res.used == quillpack_container_reader_counts(work).in_used);
    return res;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::vector<uint8_t> input(data + 1, data + size);
    if (flags & 1) repair(input);

    const uint8_t sizes[8] = {static_cast<uint8_t>(flags >> 1), 1, 0, 7, static_cast<uint8_t>(flags), 200, 2, 31};
    const Result a = pull(input.data(), input.size(), fuzz::ReadPattern(sizes, (flags >> 5) + 1u));
    const Result b = push(input.data(), input.size(), sizes, (flags >> 4) % 8 + 1u);
    // Bytes that are not a magic are refused as soon as they come, so how
    // many were taken then depends on the division.
    FUZZ_CHECK(a.result == b.result && a.data == b.data && a.chunk == b.chunk);
    FUZZ_CHECK(a.used == b.used || a.result == QUILLPACK_NOT_A_CONTAINER);

    // The buffer function: the same on the first frame.
    size_t counted = 0, used = 0;
    QuillpackContainerReader *work = quillpack_container_reader_init(aligned_work(), WORK_SIZE);
    const uint32_t c = quillpack_container_decompress_buffer(nullptr, 0, &counted, input.data(),
                                                            input.size(), &used, work);
    if (a.result != QUILLPACK_OK) {
        if (a.result != QUILLPACK_WORK_TOO_SMALL) FUZZ_CHECK(c == a.result);
        FUZZ_CHECK(used == 0 && counted == 0);
    } else {
        FUZZ_CHECK(used >= a.used && counted >= a.data.size());
    }

    if (a.result == QUILLPACK_OK) {
        // A listing walks the chunk heads to the trailer.
        QuillpackContainerHeader h;
        FUZZ_CHECK(quillpack_container_read_header(input.data(), input.size(), &h) ==
                   QUILLPACK_OK);
        size_t pos = QUILLPACK_CONTAINER_HEADER_SIZE;
        uint32_t type = 1, stored = 0;
        while (type != QUILLPACK_CONTAINER_END_MARK) {
            FUZZ_CHECK(quillpack_container_read_chunk_header(&input[pos], input.size() - pos,
                                                             h.chunk_size, &type, &stored) ==
                       QUILLPACK_OK);
            if (type != QUILLPACK_CONTAINER_END_MARK) pos += 9 + stored;
        }
        uint64_t total = 0;
        uint32_t crc = 0;
        FUZZ_CHECK(quillpack_container_read_trailer(&input[pos], input.size() - pos, &total, &crc) ==
                   QUILLPACK_OK);
        FUZZ_CHECK(pos + QUILLPACK_CONTAINER_TRAILER_SIZE == a.used && total == a.data.size());
        FUZZ_CHECK(crc == crc_of(a.data.data(), a.data.size()));

        FUZZ_CHECK(pull(input.data(), a.used - 1, fuzz::ReadPattern()).result ==
                   QUILLPACK_TRUNCATED);

        // Packed again in the same settings, the data comes back.
        if (a.data.size() <= 300000) {
            static std::vector<uint8_t> writer;
            writer.resize(quillpack_container_writer_size(h.chunk_size) + 8);
            void *w = reinterpret_cast<void *>((reinterpret_cast<uintptr_t>(writer.data()) + 7) & ~uintptr_t{7});
            std::vector<uint8_t> packed(quillpack_container_compress_bound(a.data.size(), h.chunk_size));
            size_t packed_size = 0;
            FUZZ_CHECK(quillpack_container_compress_buffer(
                           packed.data(), packed.size(), &packed_size, a.data.data(), a.data.size(),
                           h.mode, h.dict_size, h.chunk_size,
                           quillpack_container_writer_init(w, writer.size() - 8)) ==
                       QUILLPACK_OK);
            packed.resize(packed_size);
            const Result again = pull(packed.data(), packed.size(), fuzz::ReadPattern());
            FUZZ_CHECK(again.result == QUILLPACK_OK && again.data == a.data);
        }
    } else if (a.result == QUILLPACK_TOTAL_SIZE_MISMATCH ||
               a.result == QUILLPACK_TOTAL_CRC_MISMATCH) {
        // Every chunk was good; only the trailer (the last 12 bytes read) was wrong.
        std::vector<uint8_t> fixed(input.begin(), input.begin() + static_cast<long>(a.used));
        uint8_t *t = &fixed[a.used - 12];
        const uint64_t n = a.data.size();
        for (int i = 0; i < 8; ++i) t[i] = static_cast<uint8_t>(n >> (8 * i));
        put_le32(t + 8, crc_of(a.data.data(), a.data.size()));
        const Result good = pull(fixed.data(), fixed.size(), fuzz::ReadPattern());
        FUZZ_CHECK(good.result == QUILLPACK_OK && good.data == a.data);
    }
    return 0;
}
