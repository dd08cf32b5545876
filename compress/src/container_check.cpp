// The container's rules that every reader applies: a chunk record's
// checks, the rules across a frame's chunks, and the trailer's.
#include "container.h"
#include "quillpack/internal.h"

using namespace quillpack::container;


extern "C" void quillpack_internal_tally_begin(QuillpackFrameTally *t, uint32_t chunk_size) {
    *t = QuillpackFrameTally{};
    t->chunk_size = chunk_size;
}

extern "C" uint32_t quillpack_internal_tally_chunk(QuillpackFrameTally *t) {
    // Only the last chunk may hold less than the chunk size.
    if (t->short_chunk != 0) return QUILLPACK_CHUNK_SIZE_MISMATCH;
    ++t->chunks;
    return QUILLPACK_OK;
}

extern "C" uint32_t quillpack_internal_check_chunk(const unsigned char *record, uint32_t stored,
                                                   const QuillpackContainerHeader *header,
                                                   QuillpackChunkOut *out, QuillpackDecodeWork *work,
                                                   const unsigned char **data,
                                                   uint32_t *data_size, uint32_t *data_crc) {
    const unsigned char *bytes = record + CHUNK_HEADER_SIZE;
    if (crc32_of(record, CHUNK_HEADER_SIZE + stored) != get_le32(bytes + stored))
        return QUILLPACK_CRC_MISMATCH;
    if (record[0] == QUILLPACK_CONTAINER_CHUNK_STORED) {
        *data = bytes;
        *data_size = stored;
    } else {
        // Exactly one stream in the frame's settings, nothing after it, and
        // no more data than a chunk holds.  It decodes straight into the
        // room given; one that gives more decodes again in room grown to
        // the chunk size.
        auto decode = [&](size_t *made) {
            size_t used = 0;
            const size_t room = out->room < header->chunk_size ? out->room : header->chunk_size;
            return quillpack_decompress_buffer(out->at, room, made, bytes, stored, &used, work);
        };
        size_t made = 0;
        uint32_t result = decode(&made);
        if (result == QUILLPACK_DST_TOO_SMALL && out->room < header->chunk_size && out->grow) {
            unsigned char *grown = out->grow(out->param, header->chunk_size, 0, &out->room);
            if (grown == nullptr) return QUILLPACK_NO_MEMORY;
            out->at = grown;
            result = decode(&made);
        }
        if (result == QUILLPACK_DST_TOO_SMALL) return QUILLPACK_CHUNK_SIZE_MISMATCH;
        if (result != QUILLPACK_OK || quillpack_decode_mode(work) != header->mode ||
            quillpack_decode_dict_size(work) != header->dict_size)
            return QUILLPACK_BAD_CHUNK_STREAM;
        if (made == 0) return QUILLPACK_CHUNK_SIZE_MISMATCH;
        *data = out->at;
        *data_size = static_cast<uint32_t>(made);
    }
    *data_crc = crc32_of(*data, *data_size);
    return QUILLPACK_OK;
}

extern "C" void quillpack_internal_tally_data(QuillpackFrameTally *t, uint32_t data_size,
                                              uint32_t data_crc) {
    if (data_size < t->chunk_size) t->short_chunk = t->chunks;
    t->data_crc = quillpack_crc32_combine(t->data_crc, data_crc, data_size);
    t->data_size += data_size;
}

extern "C" uint32_t quillpack_internal_check_trailer(const QuillpackFrameTally *t,
                                                     const unsigned char *trailer, int data_known) {
    const uint64_t total_size = get_le64(trailer + 1);
    if (data_known) {
        if (total_size != t->data_size) return QUILLPACK_TOTAL_SIZE_MISMATCH;
        if (get_le32(trailer + 9) != t->data_crc) return QUILLPACK_TOTAL_CRC_MISMATCH;
        return QUILLPACK_OK;
    }
    const uint64_t c = t->chunk_size, n = t->chunks;
    const bool fits = n == 0 ? total_size == 0 : total_size > (n - 1) * c && total_size <= n * c;
    return fits ? QUILLPACK_OK : QUILLPACK_TOTAL_SIZE_MISMATCH;
}
