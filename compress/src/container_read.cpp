// The checked container's reader: the header, chunk and trailer parsers,
// and the pull, push and buffer interfaces over one state machine that
// takes exactly the bytes the frame's structure calls for next.
//
// Work area: the state, the decoder's work area, the record buffer (a
// chunk's whole record: type, stored size, stored bytes and CRC) and the
// output buffer (a compressed chunk's data).  A chunk is checked whole,
// with the rules of quillpack/internal.h, before any of its data is handed
// out.
#include <algorithm>

#include "container.h"
#include "quillpack/internal.h"

using namespace quillpack::container;

namespace {

// A frame goes HEADER, then CHUNK_TYPE, CHUNK_SIZE, CHUNK_DATA and OUTPUT for each chunk, and from
// CHUNK_TYPE to TRAILER and FRAME_END once the end mark comes. TOO_SMALL can be left by a move to
// a larger area or a new begin, FAILED by a new begin.
enum Phase : uint32_t {
    IDLE = IDLE_PHASE,  // set up by init, not begun
    HEADER,      // gathering the 12 header bytes
    CHUNK_TYPE,  // the type byte of a chunk, or the end mark
    CHUNK_SIZE,  // the chunk's stored size
    CHUNK_DATA,  // its stored bytes and CRC
    OUTPUT,      // its data waits to be taken
    TRAILER,     // the 12 trailer bytes after the end mark
    FRAME_END,   // the frame is complete and correct
    TOO_SMALL,   // the header asks for a larger work area
    FAILED       // an error, kept in c.result
};

// Kept at the front of the work area. Common and phase must stay first and in this order, because
// init writes them through its own struct before the first begin.
struct Reader {
    Common c;
    uint32_t phase;
    uint32_t want;  // bytes the current field takes
    uint32_t have;  // bytes of it gathered
    uint32_t stored;
    uint32_t out_pos;
    uint32_t out_len;
    uint32_t out_in_input;  // a stored chunk's data are its stored bytes
    QuillpackContainerHeader header;
    QuillpackFrameTally tally;
    // The longest use is the trailer: 1 end mark, 8 size bytes and 4 CRC bytes, 13 in all.
    unsigned char stage[16];  // header or trailer bytes
};
static_assert(sizeof(Reader) <= STATE_ROOM);
static_assert(offsetof(Reader, phase) == sizeof(Common), "the phase follows the counters, as init sets it");

constexpr size_t DECODE_OFFSET = STATE_ROOM;
constexpr size_t RECORD_OFFSET = DECODE_OFFSET + sizeof(QuillpackDecodeWork);
static_assert(RECORD_OFFSET + QUILLPACK_CONTAINER_CHUNK_OVERHEAD <=
                  QUILLPACK_CONTAINER_READER_SIZE(0),
              "the reader's fixed part fits its share of the work area");

unsigned char *bytes(void *work) { return static_cast<unsigned char *>(work); }
Reader *reader(void *work) { return static_cast<Reader *>(work); }
unsigned char *record(void *work) { return bytes(work) + RECORD_OFFSET; }
// The place depends on c.chunk_size, so it holds only after the header is parsed; until then the
// size is 0 and this address lies inside the record buffer.
unsigned char *output_buffer(void *work) {
    return record(work) + QUILLPACK_CONTAINER_CHUNK_OVERHEAD + reader(work)->c.chunk_size;
}
QuillpackDecodeWork *decode_work(void *work) {
    return reinterpret_cast<QuillpackDecodeWork *>(bytes(work) + DECODE_OFFSET);
}

bool is_reader(const void *work) {
    return static_cast<const Reader *>(work)->c.tag == READER_TAG;
}

// Starting a field also clears have, so input_room gives the field's first byte again. want must
// be above 0, since a room of 0 means that no input is taken.
void expect(Reader *r, Phase phase, uint32_t want) {
    r->phase = phase;
    r->want = want;
    r->have = 0;
}

// chunk is the number the caller will see, or 0 when the error belongs to the frame and not to one
// chunk. The phase holds the error until the next begin.
void fail(Reader *r, uint32_t result, uint32_t chunk) {
    r->c.result = result;
    r->c.chunk_number = chunk;
    r->phase = FAILED;
}

// The area's size is known only from init or a move, so it is saved across the clearing.
// Everything else starts from zero, which also lets a failed reader begin again.
void start_frame(Reader *r) {
    const size_t work_size = r->c.work_size;
    *r = Reader{};
    r->c.tag = READER_TAG;
    r->c.work_size = work_size;
    expect(r, HEADER, HEADER_SIZE);
}

// Reached from a parsed header and from a move to a larger area. c.chunk_size must be set by then,
// as the tally copies it to tell short chunks.
void start_chunks(Reader *r) {
    quillpack_internal_tally_begin(&r->tally, r->c.chunk_size);
    expect(r, CHUNK_TYPE, 1);
}

// The chunk's whole record is in; check it and make its data.
void check_chunk(void *work) {
    Reader *r = reader(work);
    const unsigned char *data = nullptr;
    uint32_t size = 0, crc = 0;
    // The room is a full chunk and there is no grow function, so a stream that gives more data
    // than that ends as a chunk size mismatch without a second try.
    QuillpackChunkOut out{output_buffer(work), r->c.chunk_size, nullptr, nullptr};
    const uint32_t result = quillpack_internal_check_chunk(record(work), r->stored, &r->header, &out,
                                                           decode_work(work), &data, &size, &crc);
    if (result != QUILLPACK_OK) return fail(r, result, r->c.chunk_number);
    // Must come after the tally has counted this chunk: a short one is remembered by its number,
    // and any chunk after it is then refused.
    quillpack_internal_tally_data(&r->tally, size, crc);
    // The check points data at the record itself for a stored chunk, which saves a copy. The
    // record must therefore stay untouched until the output is taken, and it does, as OUTPUT takes
    // no input.
    r->out_in_input = data != output_buffer(work);
    r->out_len = size;
    r->out_pos = 0;
    // At least one byte waits here, because a stored size of 0 and a stream that decodes to
    // nothing are both refused. With 0 bytes the phase could not move on, since only commit_output
    // leaves it.
    r->phase = OUTPUT;
}

// The current field is complete: act on it.
void complete_field(void *work) {
    Reader *r = reader(work);
    uint32_t type = 0;
    switch (r->phase) {
    case HEADER: {
        const uint32_t result = quillpack_container_read_header(r->stage, HEADER_SIZE, &r->header);
        if (result != QUILLPACK_OK) return fail(r, result, 0);
        r->c.chunk_size = r->header.chunk_size;
        // Not a failure: the header is already consumed and kept, so after a move to a larger area
        // the frame goes on with its first chunk.
        if (r->c.work_size < QUILLPACK_CONTAINER_READER_SIZE(r->header.chunk_size)) {
            r->c.result = QUILLPACK_WORK_TOO_SMALL;
            r->phase = TOO_SMALL;
            return;
        }
        return start_chunks(r);
    }
    case CHUNK_TYPE: {
        // With the type byte alone, a chunk's type is told by the size
        // that it still needs.
        const uint32_t result = quillpack_container_read_chunk_header(
            record(work), 1, r->c.chunk_size, &type, &r->stored);
        if (result == QUILLPACK_OK) {  // the end mark
            // The mark was gathered in the record buffer, but the trailer check counts its offsets
            // from the mark: total size at 1, CRC at 9. It is put in front here and the other
            // bytes follow it.
            r->stage[0] = QUILLPACK_CONTAINER_END_MARK;
            return expect(r, TRAILER, TRAILER_SIZE - 1);
        }
        // The refused byte stands where the next chunk would start, and that chunk is not counted
        // yet, hence the 1 added.
        if (result != QUILLPACK_TRUNCATED) return fail(r, result, r->c.chunk_number + 1);
        // The error names the short chunk, not the one that follows it: if chunk 3 was short and a
        // chunk 4 begins, the number given is 3.
        if (quillpack_internal_tally_chunk(&r->tally) != QUILLPACK_OK)
            return fail(r, QUILLPACK_CHUNK_SIZE_MISMATCH, r->tally.short_chunk);
        r->c.chunk_number = r->tally.chunks;
        return expect(r, CHUNK_SIZE, 4);
    }
    case CHUNK_SIZE: {
        const uint32_t result = quillpack_container_read_chunk_header(
            record(work), CHUNK_HEADER_SIZE, r->c.chunk_size, &type, &r->stored);
        if (result != QUILLPACK_OK) return fail(r, result, r->c.chunk_number);
        // The header parser has limited stored to 1 up to the chunk size, so this field fits the
        // record buffer. With 65536-byte chunks it takes at most 65540 bytes.
        return expect(r, CHUNK_DATA, r->stored + CRC_SIZE);
    }
    case CHUNK_DATA:
        return check_chunk(work);
    case TRAILER: {
        const uint32_t result = quillpack_internal_check_trailer(&r->tally, r->stage, 1);
        if (result != QUILLPACK_OK) return fail(r, result, 0);
        r->phase = FRAME_END;
        return;
    }
    default:
        return;
    }
}

// Where the next input bytes go and how many the current field still takes
// (0 when the reader takes no input now).
uint32_t input_room(void *work, unsigned char **at) {
    Reader *r = reader(work);
    unsigned char *base;
    switch (r->phase) {
    case HEADER: base = r->stage; break;
    case TRAILER: base = r->stage + 1; break;
    // Type, size and data go to one unbroken run of bytes at offsets 0, 1 and 5, because the
    // chunk's CRC is computed over all of them together.
    case CHUNK_TYPE: base = record(work); break;
    case CHUNK_SIZE: base = record(work) + 1; break;
    case CHUNK_DATA: base = record(work) + CHUNK_HEADER_SIZE; break;
    default: return 0;
    }
    *at = base + r->have;
    // Above 0 in every input phase, as commit_input acts on a field as soon as it is full. Callers
    // rely on this to read 0 as a phase without input.
    return r->want - r->have;
}

// The n bytes must already lie where input_room pointed, and n may not exceed the room it gave.
// Completing a field can change the phase, so callers must ask for output and room afresh
// afterwards.
void commit_input(void *work, uint32_t n) {
    Reader *r = reader(work);
    r->have += n;
    r->c.in_used += n;
    // Other bytes than a frame are told as soon as they differ from the magic.
    if (r->phase == HEADER && !matches_magic(r->stage, r->have))
        return fail(r, QUILLPACK_NOT_A_CONTAINER, 0);
    if (r->have == r->want) complete_field(work);
}

// The data waiting to be taken (0 bytes outside OUTPUT).
uint32_t output_waiting(void *work, const unsigned char **at) {
    Reader *r = reader(work);
    if (r->phase != OUTPUT) return 0;
    *at = (r->out_in_input ? record(work) + CHUNK_HEADER_SIZE : output_buffer(work)) + r->out_pos;
    return r->out_len - r->out_pos;
}

// n may be 0 when the caller has no room; the phase then stays OUTPUT. Taking the last byte frees
// the record buffer for the next chunk's type.
void commit_output(void *work, uint32_t n) {
    Reader *r = reader(work);
    r->out_pos += n;
    r->c.out_total += n;
    if (r->out_pos == r->out_len) expect(r, CHUNK_TYPE, 1);
}

// While a type byte is awaited, chunk_number still names the chunk before, which was complete, so
// the frame gets the blame with 0.
void truncated(Reader *r) {
    const bool in_chunk = r->phase == CHUNK_SIZE || r->phase == CHUNK_DATA;
    fail(r, QUILLPACK_TRUNCATED, in_chunk ? r->c.chunk_number : 0);
}

// The result for a reader that takes no input now, or NEED_INPUT.
uint32_t stop_result(const Reader *r) {
    switch (r->phase) {
    case FRAME_END: return QUILLPACK_OK;
    case TOO_SMALL: return QUILLPACK_WORK_TOO_SMALL;
    case FAILED: return r->c.result;
    default: return QUILLPACK_NEED_INPUT;
    }
}


}  // namespace

// ----------------------------------------------------------------- parsers

extern "C" size_t quillpack_container_reader_size(uint32_t chunk_size) {
    // Only powers of two from 65536 to 67108864 have a log here; any other size gives 0.
    return chunk_log_of(chunk_size) ? QUILLPACK_CONTAINER_READER_SIZE(chunk_size) : 0;
}

// Gives an answer from as few bytes as possible: 0x89 alone needs more, while 0x89 followed by
// anything but 'Q' is already unknown. A bare stream is told by its mode byte and a second byte of
// 4 to 6.
extern "C" uint32_t quillpack_identify(const unsigned char *src, size_t src_size) {
    if (src_size == 0) return QUILLPACK_FORMAT_NEED_MORE;
    if (src[0] == MODE_BINARY || src[0] == MODE_ASCII) {
        if (src_size < 2) return QUILLPACK_FORMAT_NEED_MORE;
        return src[1] >= 4 && src[1] <= 6 ? QUILLPACK_FORMAT_BARE : QUILLPACK_FORMAT_UNKNOWN;
    }
    const size_t n = std::min<size_t>(src_size, 4);
    if (!matches_magic(src, n)) return QUILLPACK_FORMAT_UNKNOWN;
    return n == 4 ? QUILLPACK_FORMAT_CONTAINER : QUILLPACK_FORMAT_NEED_MORE;
}

extern "C" uint32_t quillpack_container_read_header(const unsigned char *src, size_t src_size,
                                                    QuillpackContainerHeader *header) {
    // Compares only the bytes present, so a short input that already differs is not a container,
    // while a short or empty one that agrees is truncated.
    if (!matches_magic(src, src_size))
        return QUILLPACK_NOT_A_CONTAINER;
    if (src_size < HEADER_SIZE) return QUILLPACK_TRUNCATED;
    // The version comes before the CRC, so a header of another version is reported as such even if
    // its bytes 8 to 11 do not match.
    if (src[4] != QUILLPACK_CONTAINER_VERSION) return QUILLPACK_BAD_VERSION;
    if (get_le32(src + 8) != crc32_of(src, 8)) return QUILLPACK_HEADER_CRC_MISMATCH;
    const uint32_t mode = src[5], dict_bits = src[6], chunk_log = src[7];
    if (mode > MODE_ASCII || dict_bits < 4 || dict_bits > 6 || chunk_log < LOG_MIN ||
        chunk_log > LOG_MAX)
        return QUILLPACK_BAD_SETTINGS;
    header->version = src[4];
    header->mode = mode;
    // The dictionary bits 4, 5 and 6 become 1 << 10, 1 << 11 and 1 << 12, which are 1024, 2048 and
    // 4096.
    header->dict_size = uint32_t{1} << (dict_bits + 6);
    header->chunk_size = uint32_t{1} << chunk_log;
    return QUILLPACK_OK;
}

extern "C" uint32_t quillpack_container_read_chunk_header(const unsigned char *src,
                                                          size_t src_size, uint32_t chunk_size,
                                                          uint32_t *type, uint32_t *stored_size) {
    if (src_size == 0) return QUILLPACK_TRUNCATED;
    if (src[0] == QUILLPACK_CONTAINER_END_MARK) {
        *type = QUILLPACK_CONTAINER_END_MARK;
        *stored_size = 0;
        return QUILLPACK_OK;
    }
    if (src[0] != QUILLPACK_CONTAINER_CHUNK_COMPRESSED && src[0] != QUILLPACK_CONTAINER_CHUNK_STORED)
        return QUILLPACK_BAD_CHUNK_TYPE;
    // The outputs are set only on success. The reader uses this result, given a lone type byte, to
    // learn that a chunk and not the end mark begins.
    if (src_size < CHUNK_HEADER_SIZE) return QUILLPACK_TRUNCATED;
    const uint32_t stored = get_le32(src + 1);
    if (stored == 0 || stored > chunk_size) return QUILLPACK_BAD_STORED_SIZE;
    *type = src[0];
    *stored_size = stored;
    return QUILLPACK_OK;
}

// Only splits the fields; comparing them with the data is left to the caller. The state machine
// uses the tally's trailer check instead.
extern "C" uint32_t quillpack_container_read_trailer(const unsigned char *src, size_t src_size,
                                                     uint64_t *total_size, uint32_t *total_crc) {
    if (src_size == 0) return QUILLPACK_TRUNCATED;
    if (src[0] != QUILLPACK_CONTAINER_END_MARK) return QUILLPACK_BAD_CHUNK_TYPE;
    if (src_size < TRAILER_SIZE) return QUILLPACK_TRUNCATED;
    *total_size = get_le64(src + 1);
    *total_crc = get_le32(src + 9);
    return QUILLPACK_OK;
}

// ------------------------------------------------------------------ handle

namespace {

void *area(QuillpackContainerReader *reader) { return reader; }

}  // namespace

// -------------------------------------------------------------------- push

extern "C" uint32_t quillpack_container_decompress_begin(QuillpackContainerReader *handle) {
    Reader *r = reader(area(handle));
    // Any phase will do, so a begin in the middle of a frame drops that frame and its counters.
    if (!is_reader(r)) return QUILLPACK_BAD_STATE;
    start_frame(r);
    return QUILLPACK_OK;
}

extern "C" uint32_t quillpack_container_decompress_push(QuillpackContainerReader *handle,
                                                        const unsigned char **in, size_t *in_left,
                                                        unsigned char **out, size_t *out_left) {
    void *work = area(handle);
    Reader *r = reader(work);
    if (!is_reader(r) || r->phase == IDLE) return QUILLPACK_BAD_STATE;
    for (;;) {
        const unsigned char *waiting = nullptr;
        // Waiting output goes first, and no input is taken until it is gone, because the next
        // record would overwrite a stored chunk's data.
        if (const uint32_t n = output_waiting(work, &waiting)) {
            const size_t give = std::min<size_t>(n, *out_left);
            // With no room left the caller's pointer may be null, which memcpy does not allow even
            // for 0 bytes.
            if (give) std::memcpy(*out, waiting, give);
            *out += give;
            *out_left -= give;
            commit_output(work, static_cast<uint32_t>(give));
            if (give < n) return QUILLPACK_OUTPUT_FULL;
            continue;
        }
        unsigned char *at = nullptr;
        const uint32_t room = input_room(work, &at);
        if (room == 0 || *in_left == 0) {
            const uint32_t result = stop_result(r);
            // Bytes after a complete frame are left with the caller, who can begin again to read
            // them as another frame.
            return result == QUILLPACK_OK && *in_left != 0 ? QUILLPACK_TRAILING_DATA : result;
        }
        const size_t take = std::min<size_t>(room, *in_left);
        std::memcpy(at, *in, take);
        *in += take;
        *in_left -= take;
        commit_input(work, static_cast<uint32_t>(take));
    }
}

extern "C" uint32_t quillpack_container_decompress_end(QuillpackContainerReader *handle,
                                                       unsigned char **out, size_t *out_left) {
    const unsigned char *none = nullptr;
    size_t none_left = 0;
    const uint32_t result = quillpack_container_decompress_push(handle, &none, &none_left, out,
                                                                out_left);
    // The push was given no input, so a wish for more means that the frame was cut off. A full
    // output is returned as it is, and the caller calls again with more room.
    if (result != QUILLPACK_NEED_INPUT) return result;
    Reader *r = reader(area(handle));
    truncated(r);
    return r->c.result;
}

extern "C" size_t quillpack_container_reader_needed(const QuillpackContainerReader *handle) {
    const Reader *r = static_cast<const Reader *>(static_cast<const void *>(handle));
    if (!is_reader(r) || r->phase != TOO_SMALL) return 0;
    return QUILLPACK_CONTAINER_READER_SIZE(r->c.chunk_size);
}

extern "C" QuillpackContainerReader *quillpack_container_reader_move(
    void *to, size_t to_size, QuillpackContainerReader *handle) {
    const size_t needed = quillpack_container_reader_needed(handle);
    if (needed == 0 || to_size < needed || reinterpret_cast<uintptr_t>(to) % QUILLPACK_WORK_ALIGN != 0)
        return nullptr;
    // Only the state moves: in TOO_SMALL no chunk has been read, so the buffers hold nothing to
    // keep. The same address is allowed, for an area that grew in place, and memmove covers
    // overlapping ones.
    if (to != area(handle)) std::memmove(to, area(handle), sizeof(Reader));
    Reader *r = reader(to);
    r->c.work_size = to_size;
    r->c.result = QUILLPACK_OK;
    start_chunks(r);
    return static_cast<QuillpackContainerReader *>(to);
}

// -------------------------------------------------------------------- pull

extern "C" uint32_t quillpack_container_decompress(ReadFn read_fn, WriteFn write_fn,
                                                   QuillpackContainerReader *handle, void *param) {
    const uint32_t result = quillpack_container_decompress_begin(handle);
    if (result != QUILLPACK_OK) return result;
    void *work = area(handle);
    Reader *r = reader(work);
    for (;;) {
        const unsigned char *out = nullptr;
        if (uint32_t size = output_waiting(work, &out)) {
            // write_fn gets size by pointer and may change it, so the count to compare with is
            // kept apart. A partial write fails, and none of it enters out_total.
            const uint32_t expected = size;
            if (write_fn(const_cast<unsigned char *>(out), &size, param) != expected) {
                fail(r, QUILLPACK_WRITE_FAILED, r->c.chunk_number);
                return r->c.result;
            }
            commit_output(work, expected);
            continue;
        }
        unsigned char *at = nullptr;
        uint32_t room = input_room(work, &at);
        // Reading stops at the frame's last byte, so whatever follows stays in the caller's
        // source.
        if (room == 0) return stop_result(r);
        const uint32_t asked = room;
        const uint32_t got = read_fn(at, &room, param);
        // 0 is the end of the input. A count above what was asked cannot be right and ends the
        // frame the same way, before it could push have past want.
        if (got == 0 || got > asked) {
            truncated(r);
            return r->c.result;
        }
        commit_input(work, got);
    }
}

// ------------------------------------------------------------------ buffer

extern "C" uint32_t quillpack_container_decompress_buffer(unsigned char *dst,
                                                          size_t dst_capacity, size_t *dst_size,
                                                          const unsigned char *src,
                                                          size_t src_size, size_t *src_used,
                                                          QuillpackContainerReader *handle) {
    void *work = area(handle);
    *dst_size = 0;
    *src_used = 0;
    // A null dst with no capacity decodes and checks everything but copies nothing, so that
    // dst_size tells the room needed.
    const bool counting = dst == nullptr && dst_capacity == 0;
    size_t in = 0, out = 0;
    QuillpackMembers members;
    quillpack_members_begin(&members, QUILLPACK_MEMBERS_CONTAINER);
    for (;;) {
        // A frame, padding or the end at src + in.
        uint32_t format = 0;
        size_t padding = 0;
        const uint32_t next =
            quillpack_members_next(&members, src + in, src_size - in, 1, &format, &padding);
        if (next != QUILLPACK_OK) return next;
        if (format == QUILLPACK_FORMAT_END) {
            *src_used = src_size;
            return QUILLPACK_OK;
        }
        const uint32_t begun = quillpack_container_decompress_begin(handle);
        if (begun != QUILLPACK_OK) return begun;
        Reader *r = reader(work);
        // Working positions for this frame only. in and out move on after it is complete, so when
        // a later frame fails, src_used and dst_size still cover just the whole frames before it.
        size_t pos = in, made = out;
        for (;;) {
            const unsigned char *waiting = nullptr;
            if (const uint32_t n = output_waiting(work, &waiting)) {
                if (!counting) {
                    // made never exceeds the capacity here, so the subtraction cannot wrap, while
                    // made + n could. A chunk that does not fit whole is not copied in part.
                    if (n > dst_capacity - made) {
                        fail(r, QUILLPACK_DST_TOO_SMALL, r->c.chunk_number);
                        return r->c.result;
                    }
                    std::memcpy(dst + made, waiting, n);
                }
                made += n;
                commit_output(work, n);
                continue;
            }
            unsigned char *at = nullptr;
            const uint32_t room = input_room(work, &at);
            if (room == 0) break;
            if (pos == src_size) {
                truncated(r);
                return r->c.result;
            }
            const size_t take = std::min<size_t>(room, src_size - pos);
            std::memcpy(at, src + pos, take);
            pos += take;
            commit_input(work, static_cast<uint32_t>(take));
        }
        // No room also comes from a failure or a too small work area; only a complete frame may
        // add to the totals.
        if (r->phase != FRAME_END) return stop_result(r);
        in = pos;
        out = made;
        *src_used = in;
        *dst_size = out;
    }
}
