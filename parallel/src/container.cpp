// Checked containers on several threads.  The calling thread reads, keeps
// the frame's order and writes; workers compress chunks (each on a
// zero-filled work area of its own, so the bytes never depend on which
// worker made them) or check and decode them.  The in-order consumer
// replays the one-thread reader's checks in the order that reader makes
// them, so the first failure, the chunk it names and the data written
// before it are those of the one-thread call.
#include <sched.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "pool.h"
#include "quillpack/internal.h"

namespace quillpack::parallel {
namespace {

constexpr uint32_t OK = QUILLPACK_OK;
constexpr uint32_t HEADER_SIZE = QUILLPACK_CONTAINER_HEADER_SIZE;
constexpr uint32_t CHUNK_HEADER_SIZE = QUILLPACK_CONTAINER_CHUNK_HEADER_SIZE;
constexpr uint32_t TRAILER_SIZE = QUILLPACK_CONTAINER_TRAILER_SIZE;

// Buffers that need not be cleared.
std::unique_ptr<unsigned char[]> buffer(size_t n) {
    // A plain new[] leaves the bytes unset, where std::make_unique would clear every chunk-sized
    // buffer. Nothing may read a buffer before it has been filled.
    return std::unique_ptr<unsigned char[]>(new unsigned char[n]);
}

// Reads until n bytes are in or the input ends; returns the bytes read.
size_t read_full(ReadFn read_fn, void *param, unsigned char *at, size_t n) {
    size_t have = 0;
    while (have < n) {
        const uint32_t asked = static_cast<uint32_t>(std::min<size_t>(n - have, 1u << 30));
        uint32_t room = asked;
        const uint32_t got = call_caller([&] { return read_fn(at + have, &room, param); });
        if (got == 0 || got > asked) break;
        have += got;
    }
    return have;
}

// Running totals of one frame, kept up to date as chunks are delivered, so a failure at any point
// can report how far the run got. done() copies them out if the caller gave a report and passes
// the result through, which lets it stand in a return statement.
struct Report {
    QuillpackParallelReport *to;
    uint64_t in_used = 0, out_total = 0;
    uint32_t chunk_number = 0, threads = 0;
    uint32_t done(uint32_t result) const {
        if (to) *to = QuillpackParallelReport{in_used, out_total, chunk_number, threads};
        return result;
    }
};

// Two slots per worker let a finished or waiting chunk sit beside the one being worked on while
// the calling thread is busy with the oldest. Zero threads still give two slots, so the modulo by
// depth stays valid.
unsigned depth_for(unsigned threads) { return 2 * std::max(threads, 1u); }

// ------------------------------------------------------------- compress

struct CompressSlot {
    std::unique_ptr<unsigned char[]> in, out;
    std::unique_ptr<CompressWork> work;
    size_t in_len = 0, out_len = 0;
    uint32_t crc = 0;
    bool done = true;
};

uint32_t compress_frame(ReadFn read_fn, WriteFn write_fn, void *param, uint32_t mode,
                        uint32_t dict_size, uint32_t chunk_size,
                        const QuillpackParallelOptions &o, Report &rep,
                        uint64_t input_size = UINT64_MAX) {
    unsigned char header[HEADER_SIZE];
    const uint32_t settings = quillpack_container_write_header(header, mode, dict_size, chunk_size);
    if (settings != OK) return settings;
    // An input of known size needs no more workers and slots than chunks.
    const uint64_t chunks = input_size / chunk_size + (input_size % chunk_size != 0);
    const unsigned asked = quillpack_parallel_threads(o.threads);
    const unsigned threads = static_cast<unsigned>(std::min<uint64_t>(asked, chunks));
    // One thread asked is the calling thread: no worker, one chunk at a
    // time, as the one-thread writer holds it.
    const unsigned workers = asked < 2 ? 0 : threads;
    const unsigned depth = workers == 0 ? 1 : depth_for(threads);
    std::vector<CompressSlot> slots(depth);
    for (auto &s : slots) {
        s.in = buffer(chunk_size);
        s.out = buffer(chunk_size + QUILLPACK_CONTAINER_CHUNK_OVERHEAD);
        s.work = std::make_unique<CompressWork>();
    }
    Pool pool(workers, &rep.threads);  // after the slots: joined before they go

    auto write = [&](const unsigned char *bytes, size_t n) {
        uint32_t size = static_cast<uint32_t>(n);
        if (call_caller([&] { return write_fn(const_cast<unsigned char *>(bytes), &size, param); }) != n)
            return false;
        rep.out_total += n;
        return true;
    };
    if (!write(header, HEADER_SIZE)) return QUILLPACK_WRITE_FAILED;

    uint64_t head = 0, tail = 0, data_size = 0;
    uint32_t data_crc = 0;
    bool input_ended = false;
    for (;;) {
        while (!input_ended && tail - head < depth) {
            CompressSlot &s = slots[tail % depth];
            s.in_len = read_full(read_fn, param, s.in.get(), chunk_size);
            if (s.in_len < chunk_size) input_ended = true;
            if (s.in_len == 0) break;
            pool.run([&s, mode, dict_size] {
                s.crc = quillpack_crc32(0, s.in.get(), s.in_len);
                quillpack_container_write_chunk(s.out.get(), s.in_len + QUILLPACK_CONTAINER_CHUNK_OVERHEAD,
                                                &s.out_len, s.in.get(), s.in_len, mode, dict_size,
                                                s.work.get());
            }, &s.done);
            ++tail;
        }
        if (head == tail) break;
        CompressSlot &s = slots[head % depth];
        pool.wait(&s.done);
        // As the one-thread writer counts: this chunk's data taken, the
        // chunk made, then its record written.
        rep.in_used += s.in_len;
        ++rep.chunk_number;
        if (!write(s.out.get(), s.out_len)) return QUILLPACK_WRITE_FAILED;
        data_crc = quillpack_crc32_combine(data_crc, s.crc, s.in_len);
        data_size += s.in_len;
        ++head;
        progress(o, data_size);
    }
    unsigned char trailer[TRAILER_SIZE];
    quillpack_container_write_trailer(trailer, data_size, data_crc);
    if (!write(trailer, TRAILER_SIZE)) return QUILLPACK_WRITE_FAILED;
    return OK;
}

// ----------------------------------------------------------- decompress

// A chunk in flight.  Its buffers are made when first needed and grow to
// what its records and data need, up to the frame's chunk size; a decoder
// keeps them from one chunk and one frame to the next.
struct DecodeSlot {
    std::unique_ptr<unsigned char[]> in, out;  // a record; its data
    size_t in_room = 0, out_room = 0;
    std::unique_ptr<QuillpackDecodeWork> work;
    const unsigned char *rec = nullptr;  // the record: type, size, stored bytes, CRC
    unsigned char *target = nullptr;     // where its data go: out, or the caller's buffer
    bool in_place = false;               // target is the caller's buffer
    uint32_t number = 0;        // the chunk's number in the frame
    uint32_t stored = 0;
    uint64_t in_start = 0, in_end = 0;  // where its record lies in the frame
    uint32_t result = OK;
    // Points at the stored bytes inside the record or at target, depending on the chunk type, so
    // it is good only until the slot is reused.
    const unsigned char *data = nullptr;
    size_t data_len = 0;
    uint32_t crc = 0;
    bool done = true;

    // Room for `n` bytes of record, keeping the first `keep` bytes.
    void need_in(size_t n, size_t keep) {
        if (n <= in_room) return;
        auto grown = buffer(n);
        if (keep) std::memcpy(grown.get(), in.get(), keep);
        in = std::move(grown);
        in_room = n;
    }
    // Room for `n` bytes of data, keeping the first `keep` bytes; at least
    // doubles, up to `most`.
    void need_out(size_t n, size_t keep, size_t most) {
        if (n <= out_room) return;
        const size_t room = std::min(most, std::max(n, 2 * out_room));
        auto grown = buffer(room);
        if (keep) std::memcpy(grown.get(), out.get(), keep);
        out = std::move(grown);
        out_room = room;
    }
};

// Data are first given at least this much room; more as they need it.
constexpr size_t FIRST_OUT_ROOM = 64 * 1024;

// len never exceeds room while mem_write does the writing. overflow stays set once a piece has
// been refused.
struct MemOut {
    unsigned char *at;
    size_t room, len;
    bool overflow;
};
uint32_t mem_write(unsigned char *buffer, uint32_t *size, void *param) {
    auto *out = static_cast<MemOut *>(param);
    // Subtracting on the right cannot wrap, because len is at most room. With room 10 and len 8, a
    // piece of 3 exceeds the 2 left and is refused whole; later pieces are refused too, even if
    // they would fit, so the output never has a gap.
    if (out->overflow || *size > out->room - out->len) {
        out->overflow = true;
        return 0;
    }
    std::memcpy(out->at + out->len, buffer, *size);
    out->len += *size;
    return *size;
}

// Input and output over memory for the buffer forms.
struct Span {
    const unsigned char *at;
    size_t left;
};
uint32_t span_read(unsigned char *buffer, uint32_t *size, void *param) {
    auto *in = static_cast<Span *>(param);
    const size_t n = std::min<size_t>(*size, in->left);
    // At the end of the span n is 0 and the pointer may be null, which memcpy must not be given.
    // The returned 0 is what read_full takes as the end of the input.
    if (n) std::memcpy(buffer, in->at, n);
    in->at += n;
    in->left -= n;
    return static_cast<uint32_t>(n);
}
// Both callbacks get the same param, so the two sides travel in one object and each callback picks
// its own.
struct BufferIo {
    Span in;
    MemOut out;
    bool counting;
};
uint32_t buffer_read(unsigned char *buffer, uint32_t *size, void *param) {
    return span_read(buffer, size, &static_cast<BufferIo *>(param)->in);
}
uint32_t buffer_write(unsigned char *buffer, uint32_t *size, void *param) {
    auto *io = static_cast<BufferIo *>(param);
    if (io->counting) {
        io->out.len += *size;
        return *size;
    }
    return mem_write(buffer, size, &io->out);
}

// The checks of a chunk whose record is complete, on a worker.  Its data
// go to the caller's buffer, with fixed room, or to the slot's own, which
// grows as the data need, up to the chunk size.
void check_chunk(DecodeSlot &s, const QuillpackContainerHeader &h) {
    const size_t chunk_size = h.chunk_size;
    struct Grow {
        DecodeSlot *slot;
        size_t most;
        static unsigned char *more(void *param, size_t needed, size_t kept, size_t *room) {
            auto *g = static_cast<Grow *>(param);
            g->slot->need_out(needed, kept, g->most);
            *room = g->slot->out_room;
            return g->slot->out.get();
        }
    } grow{&s, chunk_size};
    // Room for what the stored size suggests; a few chunks that compress
    // better than that grow once or twice.
    if (!s.in_place && s.rec[0] == QUILLPACK_CONTAINER_CHUNK_COMPRESSED)
        s.need_out(std::min<size_t>(chunk_size, std::max<size_t>(FIRST_OUT_ROOM, 8 * size_t{s.stored})),
                   0, chunk_size);
    QuillpackChunkOut out{s.in_place ? s.target : s.out.get(), s.in_place ? chunk_size : s.out_room,
                          s.in_place ? nullptr : &Grow::more, &grow};
    const unsigned char *data = nullptr;
    uint32_t size = 0;
    s.result = quillpack_internal_check_chunk(s.rec, s.stored, &h, &out, s.work.get(), &data, &size,
                                              &s.crc);
    if (s.result != OK) return;
    // A stored chunk's data are its stored bytes: into the caller's buffer
    // when they go there.
    if (s.in_place && data != s.target) {
        std::memcpy(s.target, data, size);
        data = s.target;
    }
    s.data = data;
    s.data_len = size;
}

// What ended the reading of a frame's chunks.
struct Stop {
    uint32_t result;        // OK for the end mark and a complete trailer
    uint32_t chunk;         // the chunk the failure names
    bool after_chunk_type;  // a valid chunk type had been read
    uint64_t type_end;      // in_used just after that type byte
    uint64_t in_used;
    unsigned char trailer[TRAILER_SIZE];
};

// For the buffer form: the frame's bytes are read where they lie and
// chunks are decoded straight into the caller's buffer where a whole chunk
// fits; dst null counts only.
struct Direct {
    const unsigned char *src;
    size_t src_size;
    unsigned char *dst;
    size_t dst_room;
};

// Chunks in flight for a frame: two per thread, but no more than fit the
// memory limit with the room each needs at most (its record and its data).
unsigned decode_depth(unsigned threads, uint32_t chunk_size, uint64_t memory_limit) {
    const uint64_t limit = memory_limit ? memory_limit : QUILLPACK_PARALLEL_MEMORY_DEFAULT;
    const uint64_t per_chunk = 2 * uint64_t{chunk_size} + QUILLPACK_CONTAINER_CHUNK_OVERHEAD;
    return static_cast<unsigned>(
        std::min<uint64_t>(depth_for(threads), std::max<uint64_t>(1, limit / per_chunk)));
}

// What a decoder keeps from one frame to the next: its workers and the
// chunks' buffers.
struct Decoder {
    explicit Decoder(const QuillpackParallelOptions &options)
        : o(options), pool(quillpack_parallel_threads(options.threads)) {}
    QuillpackParallelOptions o;
    std::vector<std::unique_ptr<DecodeSlot>> slots;  // made as needed
    uint32_t chunk_size = 0;  // the frame size the slots' buffers were made for
    Pool pool;                // last: joined before the slots go
};

uint32_t decompress_frame(Decoder &d, ReadFn read_fn, WriteFn write_fn, void *param, Report &rep,
                          const Direct *direct = nullptr) {
    const QuillpackParallelOptions &o = d.o;
    // Reads the next n bytes of the frame to `to` (or, in place, only
    // counts them); returns how many there were.
    uint64_t in_used = 0;
    auto take = [&](unsigned char *to, size_t n) -> size_t {
        if (!direct) return read_full(read_fn, param, to, n);
        const size_t got = std::min<size_t>(n, direct->src_size - in_used);
        if (to && got) std::memcpy(to, direct->src + in_used, got);
        return got;
    };
    auto fail = [&](uint32_t result, uint32_t chunk, uint64_t in_used) {
        rep.chunk_number = chunk;
        rep.in_used = in_used;
        return result;
    };
    // However the call ends, no task of it is left running on the slots.
    struct Quiet {
        Pool &pool;
        ~Quiet() {
            pool.quiesce();
            pool.report_to(nullptr);
        }
    } quiet{d.pool};
    d.pool.report_to(&rep.threads);
    unsigned char header[HEADER_SIZE];
    in_used = take(header, HEADER_SIZE);
    // Bytes that are not a magic are refused as such however few they are.
    QuillpackContainerHeader h;
    const uint32_t hr = quillpack_container_read_header(header, in_used, &h);
    if (hr != OK) return fail(hr, 0, in_used);
    rep.in_used = in_used;

    const unsigned depth =
        decode_depth(quillpack_parallel_threads(o.threads), h.chunk_size, o.memory_limit);
    // Buffers made for larger chunks, or more slots than this frame may
    // have, would hold more than its limit allows.
    if (h.chunk_size != d.chunk_size) d.slots.clear();
    d.chunk_size = h.chunk_size;
    d.slots.resize(depth);
    auto slot = [&](uint64_t i) -> DecodeSlot & {
        std::unique_ptr<DecodeSlot> &s = d.slots[i % depth];
        if (!s) {
            s = std::make_unique<DecodeSlot>();
            s->work = std::make_unique<QuillpackDecodeWork>();
        }
        return *s;
    };
    Pool &pool = d.pool;

    uint64_t head = 0, tail = 0;
    uint32_t read_chunks = 0;
    bool stopped = false;
    Stop stop{};
    // Reads the next record; false when the chunks have ended (stop set).
    auto read_record = [&](DecodeSlot &s) {
        auto halt = [&](uint32_t result, uint32_t chunk, bool after_type) {
            stop.result = result;
            stop.chunk = chunk;
            stop.after_chunk_type = after_type;
            stop.in_used = in_used;
            stopped = true;
            return false;
        };
        if (!direct) s.need_in(CHUNK_HEADER_SIZE, 0);
        unsigned char *rec = direct ? nullptr : s.in.get();
        s.rec = direct ? direct->src + in_used : rec;
        s.in_start = in_used;
        auto at = [&](size_t i) { return rec ? rec + i : nullptr; };
        if (take(at(0), 1) < 1) return halt(QUILLPACK_TRUNCATED, 0, false);
        ++in_used;
        // With the type byte alone, a chunk's type is told by the size
        // that it still needs.
        uint32_t type = 0;
        uint32_t r = quillpack_container_read_chunk_header(s.rec, 1, h.chunk_size, &type, &s.stored);
        if (r == OK) {  // the end mark
            stop.trailer[0] = QUILLPACK_CONTAINER_END_MARK;
            const size_t got = take(stop.trailer + 1, TRAILER_SIZE - 1);
            in_used += got;
            if (got < TRAILER_SIZE - 1) return halt(QUILLPACK_TRUNCATED, 0, false);
            return halt(OK, 0, false);
        }
        if (r != QUILLPACK_TRUNCATED) return halt(r, read_chunks + 1, false);
        stop.type_end = in_used;
        s.number = ++read_chunks;
        size_t got = take(at(1), 4);
        in_used += got;
        if (got < 4) return halt(QUILLPACK_TRUNCATED, s.number, true);
        r = quillpack_container_read_chunk_header(s.rec, CHUNK_HEADER_SIZE, h.chunk_size, &type,
                                                  &s.stored);
        if (r != OK) return halt(r, s.number, true);
        if (!direct) {
            s.need_in(CHUNK_HEADER_SIZE + size_t{s.stored} + 4, CHUNK_HEADER_SIZE);
            s.rec = rec = s.in.get();
        }
        got = take(at(CHUNK_HEADER_SIZE), size_t{s.stored} + 4);
        in_used += got;
        if (got < s.stored + 4u) return halt(QUILLPACK_TRUNCATED, s.number, true);
        s.in_end = in_used;
        // A chunk that fits whole at its place in the caller's buffer goes
        // there (its place if every chunk before it is full, which it must
        // be for its data to be kept).
        const uint64_t place = uint64_t{s.number - 1} * h.chunk_size;
        s.in_place = direct && direct->dst && place + h.chunk_size <= direct->dst_room;
        s.target = s.in_place ? direct->dst + place : nullptr;
        return true;
    };

    // The rules across chunks, applied in frame order as the one-thread
    // reader applies them.
    QuillpackFrameTally tally;
    quillpack_internal_tally_begin(&tally, h.chunk_size);
    for (;;) {
        while (!stopped && tail - head < depth) {
            DecodeSlot &s = slot(tail);
            if (!read_record(s)) break;
            // The header by value: the task may outlive this call's locals
            // until the pool is quiet.
            pool.run([&s, h] { check_chunk(s, h); }, &s.done);
            ++tail;
        }
        if (head == tail) break;
        DecodeSlot &s = slot(head);
        // The one-thread reader finds a short chunk's successor at its type
        // byte, before anything else about it.
        if (quillpack_internal_tally_chunk(&tally) != OK)
            return fail(QUILLPACK_CHUNK_SIZE_MISMATCH, tally.short_chunk, s.in_start + 1);
        pool.wait(&s.done);
        if (s.result == QUILLPACK_NO_MEMORY) throw std::bad_alloc();
        if (s.result != OK) return fail(s.result, s.number, s.in_end);
        quillpack_internal_tally_data(&tally, static_cast<uint32_t>(s.data_len), s.crc);
        const uint64_t data_size = tally.data_size;
        rep.in_used = s.in_end;
        rep.chunk_number = s.number;
        if (direct) {
            const uint64_t place = data_size - s.data_len;
            if (direct->dst && !s.in_place) {
                if (s.data_len > direct->dst_room - place)
                    return fail(QUILLPACK_WRITE_FAILED, s.number, s.in_end);
                std::memcpy(direct->dst + place, s.data, s.data_len);
            }
        } else {
            uint32_t size = static_cast<uint32_t>(s.data_len);
            if (call_caller([&] { return write_fn(const_cast<unsigned char *>(s.data), &size, param); }) !=
                s.data_len)
                return fail(QUILLPACK_WRITE_FAILED, s.number, s.in_end);
        }
        rep.out_total += s.data_len;
        ++head;
        progress(o, s.in_end);
    }
    rep.chunk_number = read_chunks;
    if (stop.after_chunk_type && quillpack_internal_tally_chunk(&tally) != OK)
        return fail(QUILLPACK_CHUNK_SIZE_MISMATCH, tally.short_chunk, stop.type_end);
    if (stop.result != OK) return fail(stop.result, stop.chunk, stop.in_used);
    rep.in_used = stop.in_used;
    const uint32_t trailer = quillpack_internal_check_trailer(&tally, stop.trailer, 1);
    if (trailer != OK) return fail(trailer, 0, stop.in_used);
    progress(o, stop.in_used);
    return OK;
}

template <class F>
uint32_t guarded(Report &rep, F &&f) {
    try {
        return rep.done(f());
    } catch (const CallerException &e) {
        rep.done(0);
        std::rethrow_exception(e.error);
    } catch (...) {
        // Only allocations fail inside the library.
        return rep.done(QUILLPACK_NO_MEMORY);
    }
}

}  // namespace
}  // namespace quillpack::parallel

using namespace quillpack::parallel;

extern "C" uint32_t quillpack_parallel_threads(uint32_t requested) {
    if (requested) return requested;
    // The cores this process may run on (taskset, cgroup cpusets), not the
    // machine's.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<uint32_t>(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

// The input's length is unknown here, so the thread count is not cut down to the number of chunks.
extern "C" uint32_t quillpack_parallel_container_compress(
    ReadFn read_fn, WriteFn write_fn, void *param, uint32_t mode, uint32_t dict_size,
    uint32_t chunk_size, const QuillpackParallelOptions *options, QuillpackParallelReport *report) {
    Report rep{report};
    const QuillpackParallelOptions o = options_of(options);
    return guarded(rep, [&] {
        return compress_frame(read_fn, write_fn, param, mode, dict_size, chunk_size, o, rep);
    });
}

extern "C" uint32_t quillpack_parallel_container_decompress(
    ReadFn read_fn, WriteFn write_fn, void *param, const QuillpackParallelOptions *options,
    QuillpackParallelReport *report) {
    Report rep{report};
    const QuillpackParallelOptions o = options_of(options);
    return guarded(rep, [&] {
        Decoder decoder(o);
        return decompress_frame(decoder, read_fn, write_fn, param, rep);
    });
}

struct QuillpackParallelDecoder {
    explicit QuillpackParallelDecoder(const QuillpackParallelOptions &o) : decoder(o) {}
    Decoder decoder;
};

extern "C" QuillpackParallelDecoder *quillpack_parallel_decoder_new(
    const QuillpackParallelOptions *options) {
    return new (std::nothrow) QuillpackParallelDecoder(options_of(options));
}

extern "C" void quillpack_parallel_decoder_free(QuillpackParallelDecoder *decoder) {
    delete decoder;
}

extern "C" uint32_t quillpack_parallel_decoder_decompress(QuillpackParallelDecoder *decoder,
                                                          ReadFn read_fn, WriteFn write_fn,
                                                          void *param,
                                                          QuillpackParallelReport *report) {
    Report rep{report};
    return guarded(rep, [&] {
        return decompress_frame(decoder->decoder, read_fn, write_fn, param, rep);
    });
}

extern "C" uint32_t quillpack_parallel_decompress_threads(uint32_t requested, uint32_t chunk_size,
                                                          uint64_t memory_limit) {
    const unsigned threads = quillpack_parallel_threads(requested);
    return std::min(threads, decode_depth(threads, chunk_size, memory_limit));
}

extern "C" uint32_t quillpack_parallel_container_compress_buffer(
    unsigned char *dst, size_t dst_capacity, size_t *dst_size, const unsigned char *src,
    size_t src_size, uint32_t mode, uint32_t dict_size, uint32_t chunk_size,
    const QuillpackParallelOptions *options, QuillpackParallelReport *report) {
    Report rep{report};
    const QuillpackParallelOptions o = options_of(options);
    BufferIo io{{src, src_size}, {dst, dst_capacity, 0, false}, false};
    const uint32_t r = guarded(rep, [&] {
        return compress_frame(buffer_read, buffer_write, &io, mode, dict_size, chunk_size, o, rep,
                              src_size);
    });
    if (r == QUILLPACK_WRITE_FAILED) return rep.done(QUILLPACK_DST_TOO_SMALL);
    if (r == OK) *dst_size = io.out.len;
    return r;
}

extern "C" uint32_t quillpack_parallel_container_decompress_buffer(
    unsigned char *dst, size_t dst_capacity, size_t *dst_size, const unsigned char *src,
    size_t src_size, size_t *src_used, const QuillpackParallelOptions *options,
    QuillpackParallelReport *report) {
    Report rep{report};
    const QuillpackParallelOptions o = options_of(options);
    *dst_size = 0;
    *src_used = 0;
    const bool counting = dst == nullptr && dst_capacity == 0;
    size_t in = 0, out = 0;
    // Progress counts the container bytes of all frames so far.
    struct Offset {
        const QuillpackParallelOptions *outer;
        uint64_t base;
    } offset{&o, 0};
    QuillpackParallelOptions frame_options = o;
    if (o.progress) {
        frame_options.progress = [](uint64_t done, void *p) {
            auto *off = static_cast<Offset *>(p);
            off->outer->progress(off->base + done, off->outer->progress_param);
        };
        frame_options.progress_param = &offset;
    }
    // One decoder for every frame: its workers and buffers are kept.
    std::unique_ptr<Decoder> decoder;
    QuillpackMembers members;
    quillpack_members_begin(&members, QUILLPACK_MEMBERS_CONTAINER);
    for (;;) {
        const size_t left = src_size - in;
        uint32_t format = 0;
        size_t padding = 0;
        const uint32_t next = quillpack_members_next(&members, src + in, left, 1, &format, &padding);
        if (next != OK) return rep.done(next);
        if (format == QUILLPACK_FORMAT_END) {
            *src_used = src_size;
            return rep.done(OK);
        }
        rep = Report{report};
        offset.base = in;
        const Direct direct{src + in, left, counting ? nullptr : dst + out, dst_capacity - out};
        const uint32_t r = guarded(rep, [&] {
            if (!decoder) decoder = std::make_unique<Decoder>(frame_options);
            return decompress_frame(*decoder, nullptr, nullptr, nullptr, rep, &direct);
        });
        if (r == QUILLPACK_WRITE_FAILED)
            return rep.done(QUILLPACK_DST_TOO_SMALL);
        if (r != OK) return r;
        in += static_cast<size_t>(rep.in_used);
        out += static_cast<size_t>(rep.out_total);
        *src_used = in;
        *dst_size = out;
    }
}
