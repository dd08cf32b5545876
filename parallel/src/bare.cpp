// A bare stream on several threads.
//
// Away from the first two blocks and the last, what the encoding loop
// decides at a position depends only on the input and the position: the
// window, the index and the block's scan end are functions of them.  So a
// parse started at any block, with the window's history placed as the
// one-pass loop would have it, makes the one-pass tokens from the first
// position where it has a token start in common with the one-pass parse,
// and from a block boundary where both stand at the same position the two
// are identical.  The input is cut into segments; workers parse each from
// its own start and run on a few blocks past the next segment's start,
// noting at every block boundary the position and the output bit.  The
// calling thread joins them in order at the first boundary where a segment
// and the next agree, shifting the next one's bits to the output's bit
// position.  Where they do not agree (a stretch that repeats with a period
// the dictionary reaches never lets two parses meet), the calling thread
// parses on from the last known boundary itself until it meets a later
// segment.  Segments that would start inside such a stretch start after it
// instead.  The last block is coded on the caller's work area, placed as
// the one-pass loop leaves it, so its bytes past the input are the same.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "bare.h"
#include "internal.h"
#include "pool.h"

namespace quillpack::parallel {
namespace {

constexpr uint32_t BLOCK = IN_BLOCK_SIZE;
constexpr size_t PIECE = 1u << 20;     // largest write

// The output: whole bytes waiting for write_fn, then up to 7 bits.
class Sink {
public:
    Sink(WriteFn fn, void *param) : fn_(fn), param_(param), buf_(new uint8_t[PIECE + 16]) {}

    bool failed() const { return failed_; }
    uint64_t total() const { return total_; }
    uint32_t partial_bits() const { return acc_bits_; }
    uint32_t take_partial() {
        const uint32_t v = static_cast<uint32_t>(acc_);
        acc_ = 0;
        acc_bits_ = 0;
        return v;
    }

    // Whole bytes; only while no partial byte is held.
    void bytes(const uint8_t *src, size_t n) {
        while (n > 0) {
            if (len_ == PIECE) flush();
            const size_t take = std::min(n, PIECE - len_);
            std::memcpy(buf_.get() + len_, src, take);
            len_ += take;
            src += take;
            n -= take;
        }
    }

    // Bits from..to of src (bit 0 is the low bit of src[0]); src must be
    // readable 8 bytes past the byte that holds bit `to`.
    void bits(const uint8_t *src, uint64_t from, uint64_t to) {
        while (from < to) {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(to - from, 56));
            uint64_t v;
            std::memcpy(&v, src + from / 8, 8);  // little-endian hosts
            v = (v >> (from & 7)) & ((uint64_t{1} << n) - 1);
            acc_ |= v << acc_bits_;
            acc_bits_ += n;
            if (len_ + 8 > PIECE) flush();
            std::memcpy(buf_.get() + len_, &acc_, 8);
            const uint32_t whole = acc_bits_ / 8;
            len_ += whole;
            if (whole) acc_ = whole == 8 ? 0 : acc_ >> (8 * whole);
            acc_bits_ &= 7;
            from += n;
        }
    }

    void flush() {
        if (len_ == 0) return;
        if (!failed_) {
            uint32_t size = static_cast<uint32_t>(len_);
            if (fn_(buf_.get(), &size, param_) != len_) failed_ = true;
            else total_ += len_;
        }
        len_ = 0;
    }

    static uint32_t write(unsigned char *buffer, uint32_t *size, void *param) {
        static_cast<Sink *>(param)->bytes(buffer, *size);
        return *size;
    }

private:
    WriteFn fn_;
    void *param_;
    std::unique_ptr<uint8_t[]> buf_;
    size_t len_ = 0;
    uint64_t acc_ = 0;
    uint32_t acc_bits_ = 0;
    uint64_t total_ = 0;
    bool failed_ = false;
};

struct Boundary {
    uint64_t pos;  // input offset of the first byte of the block's scan
    uint64_t bit;  // output bits made before it
};

// One parse over the caller's input, block by block.
struct Parser {
    CompressWork *work;
    const uint8_t *in;
    uint32_t base;  // block_base
    EncodeState state{};
    uint64_t block = 0;  // the block coded next
    bool placed = false;  // its input is in the window already

    void begin() {
        encode_begin(work, &state);
        block = 0;
        placed = false;
    }
    // From a block boundary of the one-pass parse (or a block's start).
    void resume(uint64_t at_block, uint64_t pos, uint32_t first_bits, uint32_t nbits) {
        std::memcpy(window_bytes(work), in + BLOCK * at_block - base, base + BLOCK);
        encode_resume(work, &state, static_cast<uint32_t>(at_block),
                      static_cast<uint32_t>(pos - BLOCK * at_block + base), first_bits, nbits);
        block = at_block;
        placed = true;
    }
    void code_full_block() {
        if (!placed) std::memcpy(encode_block_input(work), in + BLOCK * block, BLOCK);
        placed = false;
        encode_block(work, &state, BLOCK, false);
        ++block;
    }
    uint64_t pos() const { return uint64_t{state.scan_pos} + BLOCK * block - base; }
};

struct Collector {
    std::vector<uint8_t> bytes;
    static uint32_t write(unsigned char *buffer, uint32_t *size, void *param) {
        auto *c = static_cast<Collector *>(param);
        c->bytes.insert(c->bytes.end(), buffer, buffer + *size);
        return *size;
    }
};

struct Segment {
    uint64_t first = 0, end = 0;  // blocks first .. end - 1; boundaries first + 1 .. end
};

struct Slot {
    std::unique_ptr<CompressWork> work;
    Collector out;
    std::vector<Boundary> marks;  // marks[k - first - 1] for boundary k
    bool done = true;
};

// End of the stretch from `a` on that repeats with a period the dictionary
// reaches, if it is at least a block long; otherwise a.
uint64_t periodic_end(const uint8_t *in, uint64_t size, uint64_t a, uint32_t dict) {
    constexpr uint64_t PROBE = 64;
    if (a + PROBE > size) return a;
    for (uint32_t p = 1; p < dict; ++p) {
        if (in[a] != in[a - p] || std::memcmp(in + a, in + a - p, PROBE) != 0) continue;
        uint64_t e = a + PROBE;
        while (e + BLOCK <= size && std::memcmp(in + e, in + e - p, BLOCK) == 0) e += BLOCK;
        while (e < size && in[e] == in[e - p]) ++e;
        if (e - a >= BLOCK) return e;
    }
    return a;
}

std::vector<Segment> plan(const uint8_t *in, uint64_t size, uint64_t last_block,
                          uint64_t seg_blocks, uint32_t dict, const Tuning &tuning) {
    std::vector<uint64_t> starts{0};
    uint64_t free_from = 0;
    for (uint64_t b = seg_blocks; b < last_block; b += seg_blocks) {
        uint64_t s = std::max(b, free_from);
        while (tuning.skip_periodic && s < last_block) {
            const uint64_t e = periodic_end(in, size, BLOCK * s, dict);
            if (e == BLOCK * s) break;
            s = e / BLOCK + 1;
        }
        free_from = s;
        if (s < b + seg_blocks && s < last_block) starts.push_back(s);
    }
    std::vector<Segment> segs(starts.size());
    for (size_t j = 0; j < starts.size(); ++j) {
        segs[j].first = starts[j];
        segs[j].end = j + 1 < starts.size() ? std::min(starts[j + 1] + tuning.run_on_blocks, last_block)
                                            : last_block;
    }
    return segs;
}

void parse_segment(const Segment &seg, Slot &slot, const uint8_t *in, uint32_t mode,
                   uint32_t dict) {
    CompressWork *w = slot.work.get();
    slot.out.bytes.clear();
    slot.marks.clear();
    prepare_compress(nullptr, Collector::write, w, &slot.out, &mode, &dict);
    Parser p{w, in, MAX_MATCH_LEN + dict};
    if (seg.first == 0) p.begin();
    else p.resume(seg.first, BLOCK * seg.first, 0, 0);
    while (p.block < seg.end) {
        p.code_full_block();
        slot.marks.push_back({p.pos(), slot.out.bytes.size() * 8 + encode_pending_bits(w)});
    }
    const uint32_t pending = encode_pending_bits(w);
    slot.out.bytes.insert(slot.out.bytes.end(), w->out_buf, w->out_buf + (pending + 7) / 8);
    slot.out.bytes.insert(slot.out.bytes.end(), 8, 0);
}

// compress_stream over the input in memory, into the sink.
struct OnePassIo {
    std::pair<const unsigned char *, size_t> in;
    Sink *sink;
    static uint32_t read(unsigned char *buffer, uint32_t *size, void *param) {
        auto &span = static_cast<OnePassIo *>(param)->in;
        const size_t n = std::min<size_t>(*size, span.second);
        std::memcpy(buffer, span.first, n);
        span.first += n;
        span.second -= n;
        return static_cast<uint32_t>(n);
    }
    static uint32_t write(unsigned char *buffer, uint32_t *size, void *param) {
        return Sink::write(buffer, size, static_cast<OnePassIo *>(param)->sink);
    }
};

}  // namespace

uint32_t compress_bare(WriteFn write_fn, void *param, const uint8_t *in, size_t size,
                       CompressWork *caller_work, uint32_t mode, uint32_t dict,
                       const QuillpackParallelOptions &o, QuillpackParallelReport &rep,
                       const Tuning &tuning) {
    if (dict != 1024 && dict != 2048 && dict != 4096) return COMPRESS_BAD_DICT_SIZE;
    if (mode != MODE_BINARY && mode != MODE_ASCII) return COMPRESS_BAD_MODE;
    const uint32_t seg_size = o.segment_size ? o.segment_size : QUILLPACK_PARALLEL_SEGMENT_DEFAULT;
    if (seg_size < QUILLPACK_PARALLEL_SEGMENT_MIN || seg_size % BLOCK != 0)
        return QUILLPACK_PARALLEL_BAD_SEGMENT_SIZE;
    const unsigned threads = quillpack_parallel_threads(o.threads);
    const uint64_t seg_blocks = seg_size / BLOCK;
    const uint64_t last_block = size / BLOCK;
    const uint32_t base = MAX_MATCH_LEN + dict;
    rep.in_used = size;

    Sink sink(write_fn, param);
    auto finish = [&](uint32_t result) {
        sink.flush();
        rep.out_total = sink.total();
        if (result == COMPRESS_OK && sink.failed()) result = QUILLPACK_PARALLEL_WRITE_FAILED;
        return result;
    };
    if (threads < 2 || last_block < 2 * seg_blocks) {
        OnePassIo io{{in, size}, &sink};
        compress_stream(OnePassIo::read, OnePassIo::write, caller_work, &io, &mode, &dict);
        return finish(COMPRESS_OK);
    }

    const std::vector<Segment> segs = plan(in, size, last_block, seg_blocks, dict, tuning);
    const size_t depth = 2 * size_t{threads};
    std::vector<Slot> slots(depth);
    for (auto &s : slots) {
        s.work = std::make_unique<CompressWork>();
        s.out.bytes.reserve(seg_size + seg_size / 4);
    }
    auto catch_up_work = std::make_unique<CompressWork>();
    Pool pool(threads);
    rep.threads = pool.size();

    size_t submitted = 0, released = 0;
    auto pump = [&] {
        while (submitted < segs.size() && submitted < released + depth) {
            Slot &s = slots[submitted % depth];
            const Segment &seg = segs[submitted];
            pool.run([&seg, &s, in, mode, dict] { parse_segment(seg, s, in, mode, dict); }, &s.done);
            ++submitted;
        }
    };
    auto slot_of = [&](size_t j) -> Slot & {
        Slot &s = slots[j % depth];
        pool.wait(&s.done);
        return s;
    };
    auto mark = [&](size_t j, uint64_t k) -> const Boundary & {
        return slots[j % depth].marks[k - segs[j].first - 1];
    };

    // The carrier: segment c, whose bits from from_bit on are next; its
    // boundaries from valid_from on are those of the one-pass parse.
    size_t c = 0;
    uint64_t from_bit = 0, valid_from = 1;
    pump();
    uint64_t final_pos = 0;
    for (;;) {
        if (sink.failed()) return finish(COMPRESS_OK);
        Slot &cs = slot_of(c);
        const Segment &cseg = segs[c];
        if (c + 1 == segs.size()) {
            const Boundary &b = mark(c, last_block);
            sink.bits(cs.out.bytes.data(), from_bit, b.bit);
            final_pos = b.pos;
            break;
        }
        const size_t n = c + 1;
        slot_of(n);
        const uint64_t k_end = std::min(cseg.end, segs[n].end);
        uint64_t met = 0;
        for (uint64_t k = std::max(segs[n].first + 1, valid_from); k <= k_end; ++k)
            if (mark(c, k).pos == mark(n, k).pos) {
                met = k;
                break;
            }
        if (met) {
            sink.bits(cs.out.bytes.data(), from_bit, mark(c, met).bit);
            progress(o, mark(c, met).pos);
            from_bit = mark(n, met).bit;
            valid_from = met;
            c = n;
            ++released;
            pump();
            continue;
        }
        // Parse on from c's last boundary until a later segment agrees.
        const Boundary last = mark(c, cseg.end);  // a copy: c's slot is reused below
        sink.bits(cs.out.bytes.data(), from_bit, last.bit);
        ++released;
        pump();
        CompressWork *w = catch_up_work.get();
        prepare_compress(nullptr, Sink::write, w, &sink, &mode, &dict);
        Parser p{w, in, base};
        const uint32_t nbits = sink.partial_bits();
        p.resume(cseg.end, last.pos, sink.take_partial(), nbits);
        size_t next = n;
        bool joined = false;
        while (p.block < last_block && !sink.failed()) {
            p.code_full_block();
            const uint64_t k = p.block;
            while (segs[next].end < k) {
                ++next;
                ++released;
                pump();
            }
            if (segs[next].first < k) {
                slot_of(next);
                if (mark(next, k).pos == p.pos()) {
                    uint8_t pending[2050 + 8] = {};
                    const uint32_t bits = encode_pending_bits(w);
                    std::memcpy(pending, w->out_buf, (bits + 7) / 8);
                    sink.bits(pending, 0, bits);
                    progress(o, p.pos());
                    from_bit = mark(next, k).bit;
                    valid_from = k;
                    c = next;
                    joined = true;
                    break;
                }
            }
        }
        if (!joined) {
            uint8_t pending[2050 + 8] = {};
            const uint32_t bits = encode_pending_bits(w);
            std::memcpy(pending, w->out_buf, (bits + 7) / 8);
            sink.bits(pending, 0, bits);
            final_pos = p.pos();
            break;
        }
    }
    progress(o, final_pos);

    // The last block, on the caller's work area as the one-pass loop has it.
    const uint64_t fill = size - BLOCK * last_block;
    uint8_t *win = window_bytes(caller_work);
    std::memcpy(win, in + BLOCK * last_block - base, base + fill);
    std::memcpy(win + base + fill, in + BLOCK * (last_block - 1) + fill, BLOCK - fill);
    prepare_compress(nullptr, Sink::write, caller_work, &sink, &mode, &dict);
    EncodeState state{};
    const uint32_t nbits = sink.partial_bits();
    encode_resume(caller_work, &state, static_cast<uint32_t>(last_block),
                  static_cast<uint32_t>(final_pos - BLOCK * last_block + base), sink.take_partial(),
                  nbits);
    encode_block(caller_work, &state, static_cast<uint32_t>(fill), true);
    encode_finish(caller_work, &state);
    progress(o, size);
    return finish(COMPRESS_OK);
}

}  // namespace quillpack::parallel

using namespace quillpack::parallel;

extern "C" uint32_t quillpack_parallel_compress_stream(WriteFn write_fn, void *param,
                                                       const unsigned char *src, size_t src_size,
                                                       CompressWork *work, uint32_t mode,
                                                       uint32_t dict_size,
                                                       const QuillpackParallelOptions *options,
                                                       QuillpackParallelReport *report) {
    QuillpackParallelReport rep{};
    const QuillpackParallelOptions o = options_of(options);
    uint32_t result;
    try {
        result = compress_bare(write_fn, param, src, src_size, work, mode, dict_size, o, rep,
                               Tuning{});
    } catch (...) {
        result = QUILLPACK_PARALLEL_NO_MEMORY;
    }
    if (report) *report = rep;
    return result;
}
