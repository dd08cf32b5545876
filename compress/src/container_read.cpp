// The checked container's reader: the header, chunk and trailer parsers,
// and the pull, push and buffer interfaces over one state machine that
// takes exactly the bytes the frame's structure calls for next.
//
// Work area: the state, the decoder's work area, the input buffer (a
// chunk's stored bytes and its CRC) and the output buffer (a compressed
// chunk's data).  A chunk is checked whole before any of its data is
// handed out.
#include <algorithm>
#include <iterator>

#include "container.h"
#include "crc32_tables.h"

using namespace quillpack::container;

namespace {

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

struct Reader {
    Common c;
    uint32_t phase;
    uint32_t want;  // bytes the current field takes
    uint32_t have;  // bytes of it gathered
    uint32_t mode;
    uint32_t dict_size;
    uint32_t type;
    uint32_t stored;
    uint32_t short_chunk;  // number of a chunk that held less than the chunk size
    uint32_t data_crc;     // running CRC-32 of the frame's data
    uint32_t out_pos;
    uint32_t out_len;
    uint32_t out_in_input;  // a stored chunk's data are its stored bytes
    uint64_t data_size;
    unsigned char stage[16];  // header, chunk header or trailer bytes
};
static_assert(sizeof(Reader) <= STATE_ROOM);
static_assert(offsetof(Reader, phase) == sizeof(Common), "the phase follows the counters, as init sets it");

constexpr size_t DECODE_OFFSET = STATE_ROOM;
constexpr size_t INPUT_OFFSET = DECODE_OFFSET + sizeof(QuillpackDecodeWork);
static_assert(INPUT_OFFSET + CRC_SIZE <= QUILLPACK_CONTAINER_READER_SIZE(0),
              "the reader's fixed part fits its share of the work area");

unsigned char *bytes(void *work) { return static_cast<unsigned char *>(work); }
Reader *reader(void *work) { return static_cast<Reader *>(work); }
unsigned char *input_buffer(void *work) { return bytes(work) + INPUT_OFFSET; }
unsigned char *output_buffer(void *work) {
    return input_buffer(work) + reader(work)->c.chunk_size + CRC_SIZE;
}

bool is_reader(const void *work) {
    return static_cast<const Reader *>(work)->c.tag == READER_TAG;
}

void expect(Reader *r, Phase phase, uint32_t want) {
    r->phase = phase;
    r->want = want;
    r->have = 0;
}

void fail(Reader *r, uint32_t result, uint32_t chunk) {
    r->c.result = result;
    r->c.chunk_number = chunk;
    r->phase = FAILED;
}

void start_frame(Reader *r) {
    const size_t work_size = r->c.work_size;
    *r = Reader{};
    r->c.tag = READER_TAG;
    r->c.work_size = work_size;
    expect(r, HEADER, HEADER_SIZE);
}

void start_chunks(Reader *r) {
    r->data_crc = 0xFFFFFFFFu;
    expect(r, CHUNK_TYPE, 1);
}

// The chunk's stored bytes and CRC are in; check them and make its data.
void check_chunk(void *work) {
    Reader *r = reader(work);
    const unsigned char *in = input_buffer(work);
    const uint32_t n = r->c.chunk_number;
    uint32_t crc = quillpack::crc32_update(0xFFFFFFFFu, r->stage, CHUNK_HEADER_SIZE);
    crc = ~quillpack::crc32_update(crc, in, r->stored);
    if (crc != get_le32(in + r->stored)) return fail(r, QUILLPACK_CRC_MISMATCH, n);

    if (r->type == QUILLPACK_CONTAINER_CHUNK_STORED) {
        r->out_in_input = 1;
        r->out_len = r->stored;
    } else {
        auto *decode_work = reinterpret_cast<QuillpackDecodeWork *>(bytes(work) + DECODE_OFFSET);
        size_t made = 0, used = 0;
        const uint32_t result = quillpack_decompress_buffer(output_buffer(work), r->c.chunk_size, &made, in,
                                                            r->stored, &used, decode_work);
        if (result == QUILLPACK_DST_TOO_SMALL) return fail(r, QUILLPACK_CHUNK_SIZE_MISMATCH, n);
        if (result != QUILLPACK_OK || quillpack_decode_mode(decode_work) != r->mode ||
            quillpack_decode_dict_size(decode_work) != r->dict_size)
            return fail(r, QUILLPACK_BAD_CHUNK_STREAM, n);
        if (made == 0) return fail(r, QUILLPACK_CHUNK_SIZE_MISMATCH, n);
        r->out_in_input = 0;
        r->out_len = static_cast<uint32_t>(made);
    }
    if (r->out_len < r->c.chunk_size) r->short_chunk = n;
    const unsigned char *data = r->out_in_input ? in : output_buffer(work);
    r->data_crc = quillpack::crc32_update(r->data_crc, data, r->out_len);
    r->data_size += r->out_len;
    r->out_pos = 0;
    r->phase = OUTPUT;
}

// The current field is complete: act on it.
void complete_field(void *work) {
    Reader *r = reader(work);
    switch (r->phase) {
    case HEADER: {
        QuillpackContainerHeader h;
        const uint32_t result = quillpack_container_read_header(r->stage, HEADER_SIZE, &h);
        if (result != QUILLPACK_OK) return fail(r, result, 0);
        r->mode = h.mode;
        r->dict_size = h.dict_size;
        r->c.chunk_size = h.chunk_size;
        if (r->c.work_size < QUILLPACK_CONTAINER_READER_SIZE(h.chunk_size)) {
            r->c.result = QUILLPACK_WORK_TOO_SMALL;
            r->phase = TOO_SMALL;
            return;
        }
        return start_chunks(r);
    }
    case CHUNK_TYPE: {
        const uint32_t type = r->stage[0];
        if (type == QUILLPACK_CONTAINER_END_MARK) return expect(r, TRAILER, TRAILER_SIZE - 1);
        if (type != QUILLPACK_CONTAINER_CHUNK_COMPRESSED && type != QUILLPACK_CONTAINER_CHUNK_STORED)
            return fail(r, QUILLPACK_BAD_CHUNK_TYPE, r->c.chunk_number + 1);
        if (r->short_chunk)
            return fail(r, QUILLPACK_CHUNK_SIZE_MISMATCH, r->short_chunk);
        ++r->c.chunk_number;
        r->type = type;
        return expect(r, CHUNK_SIZE, 4);
    }
    case CHUNK_SIZE:
        r->stored = get_le32(r->stage + 1);
        if (r->stored == 0 || r->stored > r->c.chunk_size)
            return fail(r, QUILLPACK_BAD_STORED_SIZE, r->c.chunk_number);
        return expect(r, CHUNK_DATA, r->stored + CRC_SIZE);
    case CHUNK_DATA:
        return check_chunk(work);
    case TRAILER:
        if (get_le64(r->stage + 1) != r->data_size)
            return fail(r, QUILLPACK_TOTAL_SIZE_MISMATCH, 0);
        if (get_le32(r->stage + 9) != ~r->data_crc)
            return fail(r, QUILLPACK_TOTAL_CRC_MISMATCH, 0);
        r->phase = FRAME_END;
        return;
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
    case HEADER: case CHUNK_TYPE: base = r->stage; break;
    case CHUNK_SIZE: case TRAILER: base = r->stage + 1; break;
    case CHUNK_DATA: base = input_buffer(work); break;
    default: return 0;
    }
    *at = base + r->have;
    return r->want - r->have;
}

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
    *at = (r->out_in_input ? input_buffer(work) : output_buffer(work)) + r->out_pos;
    return r->out_len - r->out_pos;
}

void commit_output(void *work, uint32_t n) {
    Reader *r = reader(work);
    r->out_pos += n;
    r->c.out_total += n;
    if (r->out_pos == r->out_len) expect(r, CHUNK_TYPE, 1);
}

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
    return chunk_log_of(chunk_size) ? QUILLPACK_CONTAINER_READER_SIZE(chunk_size) : 0;
}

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
    if (!matches_magic(src, src_size))
        return QUILLPACK_NOT_A_CONTAINER;
    if (src_size < HEADER_SIZE) return QUILLPACK_TRUNCATED;
    if (src[4] != QUILLPACK_CONTAINER_VERSION) return QUILLPACK_BAD_VERSION;
    if (get_le32(src + 8) != crc32_of(src, 8)) return QUILLPACK_HEADER_CRC_MISMATCH;
    const uint32_t mode = src[5], dict_bits = src[6], chunk_log = src[7];
    if (mode > MODE_ASCII || dict_bits < 4 || dict_bits > 6 || chunk_log < LOG_MIN ||
        chunk_log > LOG_MAX)
        return QUILLPACK_BAD_SETTINGS;
    header->version = src[4];
    header->mode = mode;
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
    if (src_size < CHUNK_HEADER_SIZE) return QUILLPACK_TRUNCATED;
    const uint32_t stored = get_le32(src + 1);
    if (stored == 0 || stored > chunk_size) return QUILLPACK_BAD_STORED_SIZE;
    *type = src[0];
    *stored_size = stored;
    return QUILLPACK_OK;
}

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
        if (const uint32_t n = output_waiting(work, &waiting)) {
            const size_t give = std::min<size_t>(n, *out_left);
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
        if (room == 0) return stop_result(r);
        const uint32_t asked = room;
        const uint32_t got = read_fn(at, &room, param);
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
    const bool counting = dst == nullptr && dst_capacity == 0;
    size_t in = 0, out = 0;
    for (;;) {
        // A frame begins at src + in.
        const size_t left = src_size - in;
        if (left == 0) return in == 0 ? QUILLPACK_TRUNCATED : QUILLPACK_OK;
        if (!matches_magic(src + in, left))
            return in == 0 ? QUILLPACK_NOT_A_CONTAINER : QUILLPACK_TRAILING_DATA;
        const uint32_t begun = quillpack_container_decompress_begin(handle);
        if (begun != QUILLPACK_OK) return begun;
        Reader *r = reader(work);
        size_t pos = in, made = out;
        for (;;) {
            const unsigned char *waiting = nullptr;
            if (const uint32_t n = output_waiting(work, &waiting)) {
                if (!counting) {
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
        if (r->phase != FRAME_END) return stop_result(r);
        in = pos;
        out = made;
        *src_used = in;
        *dst_size = out;
    }
}
