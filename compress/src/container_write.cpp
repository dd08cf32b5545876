// The checked container's writer: header, chunk records and trailer, and
// the pull, push and buffer interfaces over one state machine.
//
// Work area: the state, a CompressWork for the chunk being compressed, the
// input chunk being gathered, and the output record (chunk header, stored
// bytes, CRC) waiting to be taken.
#include <algorithm>

#include "container.h"
#include "quillpack/internal.h"

using namespace quillpack::container;

namespace {

// Each frame moves forward through the phases: the header record, chunks while input is gathered,
// the trailer, then done. step builds one record at a time in the output buffer, and the callers
// empty it before calling step again. run serves push, end and the buffer call by copying between
// caller memory and the work area, while the pull call lets its callbacks work on the two buffers
// directly. A begin call has to come first, because it sets the chunk size from which the output
// buffer's place is computed.
enum Phase : uint32_t { IDLE = IDLE_PHASE, HEADER, GATHER, TRAILER, DONE };

// Holds in_len <= chunk_size and out_pos <= out_len; a record is waiting exactly while out_pos <
// out_len. All counters start a frame at zero, which is also the CRC-32 of no data.
struct Writer {
    Common c;
    uint32_t phase;
    uint32_t mode;
    uint32_t dict_size;
    uint32_t data_crc;  // finished CRC-32 of the frame's data so far
    uint32_t in_len;    // bytes gathered in the input chunk
    uint32_t out_pos;   // next byte of the output record to hand out
    uint32_t out_len;   // length of the output record
    uint32_t finishing;  // the input has ended: no more is taken
    // Grows when a chunk is emitted, whereas c.in_used grows as soon as bytes are gathered, so the
    // two differ by in_len in between.
    uint64_t data_size;
};
static_assert(sizeof(Writer) <= STATE_ROOM);
static_assert(offsetof(Writer, phase) == sizeof(Common), "the phase follows the counters, as init sets it");

constexpr size_t COMPRESS_OFFSET = STATE_ROOM;
// Rounds up to a multiple of 64: an end at 100 gives 163 / 64 * 64 = 128, and an end at 128 stays
// at 128.
constexpr size_t INPUT_OFFSET = (COMPRESS_OFFSET + sizeof(CompressWork) + 63) / 64 * 64;
static_assert(INPUT_OFFSET + QUILLPACK_CONTAINER_CHUNK_OVERHEAD + 64 <=
                  QUILLPACK_CONTAINER_WRITER_SIZE(0),
              "the writer's fixed part fits its share of the work area");

unsigned char *bytes(void *work) { return static_cast<unsigned char *>(work); }
Writer *writer(void *work) { return static_cast<Writer *>(work); }
CompressWork *compress_area(void *work) {
    return reinterpret_cast<CompressWork *>(bytes(work) + COMPRESS_OFFSET);
}
unsigned char *input_buffer(void *work) { return bytes(work) + INPUT_OFFSET; }
// The record area starts right after a full input chunk, so its address depends on chunk_size and
// is valid only once begin has stored that.
unsigned char *output_buffer(void *work) {
    return bytes(work) + INPUT_OFFSET + writer(work)->c.chunk_size;
}

uint32_t check_settings(uint32_t mode, uint32_t dict_size, uint32_t chunk_size) {
    if (dict_bits_of(dict_size) == 0) return QUILLPACK_BAD_DICT_SIZE;
    // The fast flag is masked out for the check only; callers keep it in mode, so it still reaches
    // the compressor.
    const uint32_t coding = mode & ~QUILLPACK_FAST;
    if (coding != MODE_BINARY && coding != MODE_ASCII) return QUILLPACK_BAD_MODE;
    if (chunk_log_of(chunk_size) == 0) return QUILLPACK_BAD_CHUNK_SIZE;
    return QUILLPACK_OK;
}

// The record of one chunk; dst has room for src_size + 9 bytes, settings
// are valid.
size_t make_chunk(unsigned char *dst, const unsigned char *src, size_t src_size, uint32_t mode,
                  uint32_t dict_size, CompressWork *work) {
    // Zero-filled, so that the exact parse's stream does not depend on
    // earlier chunks (the fast parse's never does).
    std::memset(work, 0, sizeof *work);
    // Only a stream smaller than the data is kept.
    MemoryIo io{src, src_size, dst + CHUNK_HEADER_SIZE, src_size - 1, 0, false};
    // The stream is written straight to its final place behind the chunk header. src_size must be
    // at least 1, or the limit src_size - 1 above would wrap around; step and write_chunk both
    // keep empty chunks away from here.
    quillpack_internal_compress_stream(memory_read, memory_write, work, &io, &mode, &dict_size);
    size_t stored = io.out_len;
    if (io.overflow) {
        // The raw bytes replace whatever part of the stream was written before it ran out of room.
        // This caps a record at src_size + 9 bytes: 100 bytes that do not shrink give a 109-byte
        // record, with the data at offset 5 and the CRC at 105.
        std::memcpy(dst + CHUNK_HEADER_SIZE, src, src_size);
        stored = src_size;
    }
    dst[0] = static_cast<unsigned char>(io.overflow ? QUILLPACK_CONTAINER_CHUNK_STORED
                                                    : QUILLPACK_CONTAINER_CHUNK_COMPRESSED);
    put_le32(dst + 1, static_cast<uint32_t>(stored));
    const size_t crc_at = CHUNK_HEADER_SIZE + stored;
    // The CRC covers the type byte and the length as well as the stored bytes, so both must be in
    // place before it is computed.
    put_le32(dst + crc_at, crc32_of(dst, crc_at));
    return crc_at + CRC_SIZE;
}

void write_header_bytes(unsigned char *dst, uint32_t mode, uint32_t dict_size,
                        uint32_t chunk_size) {
    std::memcpy(dst, MAGIC, 4);
    dst[4] = QUILLPACK_CONTAINER_VERSION;
    dst[5] = static_cast<unsigned char>(mode & ~QUILLPACK_FAST);  // the level is not in the frame
    dst[6] = static_cast<unsigned char>(dict_bits_of(dict_size));
    dst[7] = static_cast<unsigned char>(chunk_log_of(chunk_size));
    // Covers the eight bytes before it, so it has to be written last; the header is 12 bytes in
    // all.
    put_le32(dst + 8, crc32_of(dst, 8));
}

// Turns the gathered input into the output record.
void emit_chunk(void *work) {
    Writer *w = writer(work);
    const unsigned char *in = input_buffer(work);
    // Needs in_len > 0 and an output record that has been taken completely, since the new record
    // overwrites it from the start.
    w->out_len = static_cast<uint32_t>(make_chunk(output_buffer(work), in, w->in_len, w->mode,
                                                  w->dict_size, compress_area(work)));
    w->out_pos = 0;
    // The frame CRC is over the original data, not the stored bytes. Combining uses the chunk's
    // length, so in_len may be cleared only after this and the size update. For the first chunk
    // data_crc is 0, and the result is simply the chunk's own CRC.
    w->data_crc = quillpack_crc32_combine(w->data_crc, crc32_of(in, w->in_len), w->in_len);
    w->data_size += w->in_len;
    w->in_len = 0;
    ++w->c.chunk_number;
}

enum Step { PRODUCED, WANTS_INPUT, FINISHED };

// Moves on once the output record has been taken and the input chunk is
// full, or the input has ended (finish).
Step step(void *work, bool finish) {
    Writer *w = writer(work);
    unsigned char *out = output_buffer(work);
    switch (w->phase) {
    case HEADER:
        write_header_bytes(out, w->mode, w->dict_size, w->c.chunk_size);
        w->out_pos = 0;
        w->out_len = HEADER_SIZE;
        w->phase = GATHER;
        return PRODUCED;
    case GATHER:
        // The end of input is latched, so a later call that passes finish as false still completes
        // the frame.
        if (finish) w->finishing = 1;
        finish = w->finishing;
        // A short chunk is emitted only at the end of the input. With chunks of 65536 bytes,
        // 150000 bytes become 65536, 65536 and 18928. An input that ends exactly on a chunk
        // boundary gets no empty chunk, and an empty input goes straight from header to trailer.
        if (w->in_len == w->c.chunk_size || (finish && w->in_len > 0)) {
            emit_chunk(work);
            return PRODUCED;
        }
        if (!finish) return WANTS_INPUT;
        quillpack_container_write_trailer(out, w->data_size, w->data_crc);
        w->out_pos = 0;
        w->out_len = TRAILER_SIZE;
        w->phase = TRAILER;
        return PRODUCED;
    case TRAILER:
        // Reached only after the trailer has been taken, so FINISHED means that the caller has the
        // whole frame.
        w->phase = DONE;
        return FINISHED;
    default:
        return FINISHED;
    }
}

// Where the next input bytes go, and how many the chunk still takes (0 when
// it takes none now).
uint32_t input_room(void *work, unsigned char **at) {
    Writer *w = writer(work);
    // In these cases *at is left unset, so callers must look at the returned count before using
    // the pointer.
    if (w->phase != GATHER || w->finishing || w->out_pos < w->out_len) return 0;
    *at = input_buffer(work) + w->in_len;
    return w->c.chunk_size - w->in_len;
}

// n must not exceed what input_room just returned: step compares in_len with chunk_size for
// equality, and a larger value would slip past that test.
void commit_input(void *work, uint32_t n) {
    Writer *w = writer(work);
    w->in_len += n;
    w->c.in_used += n;
}

// The handle's area, once init has accepted it.
void *area(QuillpackContainerWriter *writer) { return writer; }
const Writer *state(const QuillpackContainerWriter *writer) {
    return static_cast<const Writer *>(static_cast<const void *>(writer));
}

// Hands out what waits, then takes input and moves on, until the input is
// used up, the room is, or the frame is complete.  finish: the input has
// ended.
uint32_t run(void *work, const unsigned char **in, size_t *in_left, unsigned char **out,
             size_t *out_left, bool finish) {
    Writer *w = writer(work);
    if (w->phase == IDLE) return QUILLPACK_BAD_STATE;
    // A stored failure is returned again by each later call until begin clears it.
    if (w->c.result != QUILLPACK_OK) return w->c.result;
    for (;;) {
        const size_t give = std::min<size_t>(w->out_len - w->out_pos, *out_left);
        if (give) {
            std::memcpy(*out, output_buffer(work) + w->out_pos, give);
            *out += give;
            *out_left -= give;
            w->out_pos += static_cast<uint32_t>(give);
            w->c.out_total += give;
        }
        // Nothing below may run while part of a record waits, because step would overwrite it.
        // When the room is exactly used up by the record's end, the loop goes on, so a frame that
        // just fits still completes.
        if (w->out_pos < w->out_len) return QUILLPACK_OUTPUT_FULL;
        unsigned char *at = nullptr;
        // Limited by a 32-bit room, so the narrowing of take below loses nothing.
        const size_t take = std::min<size_t>(input_room(work, &at), *in_left);
        if (take) {
            std::memcpy(at, *in, take);
            *in += take;
            *in_left -= take;
            commit_input(work, static_cast<uint32_t>(take));
            continue;
        }
        switch (step(work, finish)) {
        case PRODUCED: break;
        case WANTS_INPUT:
            // Bytes of a partial chunk stay in the work area for the next call. A first push of 10
            // bytes therefore hands out the header only and then asks for more.
            if (*in_left == 0) return QUILLPACK_NEED_INPUT;
            break;
        case FINISHED: return QUILLPACK_OK;
        }
    }
}

}  // namespace

// ------------------------------------------------------------------ pieces

extern "C" size_t quillpack_container_writer_size(uint32_t chunk_size) {
    return chunk_log_of(chunk_size) ? QUILLPACK_CONTAINER_WRITER_SIZE(chunk_size) : 0;
}

extern "C" size_t quillpack_container_compress_bound(size_t input_size, uint32_t chunk_size) {
    if (chunk_log_of(chunk_size) == 0) return 0;
    // Rounds up through the remainder, since adding chunk_size - 1 first could overflow for sizes
    // near SIZE_MAX.
    const size_t chunks = input_size / chunk_size + (input_size % chunk_size != 0);
    const size_t fixed = HEADER_SIZE + TRAILER_SIZE;
    const size_t per_chunk = QUILLPACK_CONTAINER_CHUNK_OVERHEAD;
    // Tested by division before multiplying, so that the check itself cannot overflow. A result of
    // 0 means a bad chunk size or a bound that does not fit size_t.
    if (chunks > (SIZE_MAX - fixed) / per_chunk) return 0;
    const size_t overhead = fixed + per_chunk * chunks;
    if (input_size > SIZE_MAX - overhead) return 0;
    // Assumes that every chunk is stored raw. For 150000 bytes in chunks of 65536 this is 150000 +
    // 12 + 13 + 3 * 9 = 150052.
    return input_size + overhead;
}

extern "C" uint32_t quillpack_container_write_header(unsigned char *dst, uint32_t mode,
                                                     uint32_t dict_size, uint32_t chunk_size) {
    const uint32_t result = check_settings(mode, dict_size, chunk_size);
    if (result == QUILLPACK_OK) write_header_bytes(dst, mode, dict_size, chunk_size);
    return result;
}

extern "C" uint32_t quillpack_container_write_chunk(unsigned char *dst, size_t dst_capacity,
                                                    size_t *dst_size, const unsigned char *src,
                                                    size_t src_size, uint32_t mode,
                                                    uint32_t dict_size, CompressWork *work) {
    // There is no frame chunk size here, so a valid one is passed to have only the mode and the
    // dictionary size judged.
    uint32_t result = check_settings(mode, dict_size, QUILLPACK_CONTAINER_CHUNK_MIN);
    if (result != QUILLPACK_OK) return result;
    if (src_size == 0 || src_size > QUILLPACK_CONTAINER_CHUNK_MAX)
        return QUILLPACK_BAD_CHUNK_SIZE;
    // Asks for the worst case even if the data would compress well, because the raw fallback needs
    // that room. The sum cannot wrap, as src_size was limited just above.
    if (dst_capacity < src_size + QUILLPACK_CONTAINER_CHUNK_OVERHEAD)
        return QUILLPACK_DST_TOO_SMALL;
    *dst_size = make_chunk(dst, src, src_size, mode, dict_size, work);
    return QUILLPACK_OK;
}

extern "C" void quillpack_container_write_trailer(unsigned char *dst, uint64_t total_size,
                                                  uint32_t total_crc) {
    // Writes 13 bytes: the mark, the 64-bit size at offset 1 and the data CRC at offset 9.
    dst[0] = QUILLPACK_CONTAINER_END_MARK;
    put_le64(dst + 1, total_size);
    put_le32(dst + 9, total_crc);
}

// -------------------------------------------------------------------- push

extern "C" uint32_t quillpack_container_compress_begin(QuillpackContainerWriter *handle,
                                                       uint32_t mode, uint32_t dict_size,
                                                       uint32_t chunk_size) {
    // Rejected settings return before the state is touched, so a frame in progress is left as it
    // was.
    const uint32_t result = check_settings(mode, dict_size, chunk_size);
    if (result != QUILLPACK_OK) return result;
    Writer *w = writer(area(handle));
    if (w->c.work_size < QUILLPACK_CONTAINER_WRITER_SIZE(chunk_size)) return QUILLPACK_WORK_TOO_SMALL;
    // Saved because the reset below clears it too, and the next begin on this handle needs it for
    // its size check. The reset also drops any unfinished frame and stored failure.
    const size_t work_size = w->c.work_size;
    *w = Writer{};
    w->c.tag = WRITER_TAG;
    w->c.chunk_size = chunk_size;
    w->c.work_size = work_size;
    w->phase = HEADER;
    w->mode = mode;
    w->dict_size = dict_size;
    return QUILLPACK_OK;
}

extern "C" uint32_t quillpack_container_compress_push(QuillpackContainerWriter *handle,
                                                      const unsigned char **in, size_t *in_left,
                                                      unsigned char **out, size_t *out_left) {
    const Writer *w = state(handle);
    // An idle handle skips this test so that run can report the bad state instead.
    if (w->phase != IDLE && w->finishing && *in_left != 0) return QUILLPACK_INPUT_AFTER_END;
    // After the end call, a push without input goes on as the end call.
    return run(area(handle), in, in_left, out, out_left, w->finishing != 0);
}

extern "C" uint32_t quillpack_container_compress_end(QuillpackContainerWriter *handle,
                                                     unsigned char **out, size_t *out_left) {
    Writer *w = writer(area(handle));
    // Set before run, since run may return for lack of output room without reaching step.
    // Otherwise a later push could still add input after the end call.
    if (w->phase != IDLE) w->finishing = 1;  // no input is taken from now on
    const unsigned char *none = nullptr;
    size_t none_left = 0;
    return run(area(handle), &none, &none_left, out, out_left, true);
}

// -------------------------------------------------------------------- pull

extern "C" uint32_t quillpack_container_compress(ReadFn read_fn, WriteFn write_fn,
                                                 QuillpackContainerWriter *handle, void *param,
                                                 uint32_t mode, uint32_t dict_size,
                                                 uint32_t chunk_size) {
    const uint32_t result = quillpack_container_compress_begin(handle, mode, dict_size, chunk_size);
    if (result != QUILLPACK_OK) return result;
    void *work = area(handle);
    Writer *w = writer(work);
    bool input_ended = false;
    for (;;) {
        if (w->out_pos < w->out_len) {
            uint32_t size = w->out_len - w->out_pos;
            // The callback gets a pointer to size and may change it, so the count to compare with
            // is kept apart.
            const uint32_t expected = size;
            if (write_fn(output_buffer(work) + w->out_pos, &size, param) != expected)
                return w->c.result = QUILLPACK_WRITE_FAILED;
            w->out_pos = w->out_len;
            w->c.out_total += expected;
        }
        unsigned char *at = nullptr;
        // The state learns of the end only when step latches it, so the local flag is what keeps
        // read_fn from being called again after it reported the end.
        uint32_t room = input_ended ? 0 : input_room(work, &at);
        if (room) {
            const uint32_t asked = room;
            const uint32_t got = read_fn(at, &room, param);
            // A count above the room offered also ends the input, and none of that call's bytes
            // are committed; committing it would push in_len past chunk_size.
            if (got == 0 || got > asked) {
                input_ended = true;
            } else {
                commit_input(work, got);
            }
            // Reads repeat until the chunk is full or the input ends, so chunk boundaries do not
            // depend on how many bytes each read returns.
            continue;
        }
        if (step(work, input_ended) == FINISHED) return QUILLPACK_OK;
    }
}

// ------------------------------------------------------------------ buffer

extern "C" uint32_t quillpack_container_compress_buffer(unsigned char *dst, size_t dst_capacity,
                                                        size_t *dst_size,
                                                        const unsigned char *src,
                                                        size_t src_size, uint32_t mode,
                                                        uint32_t dict_size, uint32_t chunk_size,
                                                        QuillpackContainerWriter *handle) {
    *dst_size = 0;
    const uint32_t result = quillpack_container_compress_begin(handle, mode, dict_size, chunk_size);
    if (result != QUILLPACK_OK) return result;
    unsigned char *out = dst;
    size_t out_left = dst_capacity;
    uint32_t r = quillpack_container_compress_push(handle, &src, &src_size, &out, &out_left);
    // NEED_INPUT means that all of src has been taken. If the output filled up first, the end call
    // is skipped, since input may still be left.
    if (r == QUILLPACK_NEED_INPUT) r = quillpack_container_compress_end(handle, &out, &out_left);
    *dst_size = dst_capacity - out_left;
    if (r == QUILLPACK_OK) return r;
    // After a successful begin only a full output leads here. The failure is stored, so the handle
    // refuses to continue this frame until the next begin, while *dst_size still tells how much
    // was written.
    return writer(area(handle))->c.result = QUILLPACK_DST_TOO_SMALL;
}
