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
#include "quillpack/internal.h"
#include "pool.h"

namespace quillpack::parallel {
namespace {

constexpr uint32_t BLOCK = IN_BLOCK_SIZE;

// The stream's bits fill each byte from its least significant bit, so 64
// of them are the little-endian number of 8 bytes, whatever the host's
// byte order (compilers turn these into one load or store where it is
// little-endian).
uint64_t load_le64(const uint8_t *p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{p[i]} << (8 * i);
    return v;
}
void store_le64(uint8_t *p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
constexpr size_t PIECE = 1u << 20;     // largest write
constexpr size_t READ_PIECE = 4u << 20;  // largest read while the workers parse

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
            uint64_t v = load_le64(src + from / 8);
            v = (v >> (from & 7)) & ((uint64_t{1} << n) - 1);
            acc_ |= v << acc_bits_;
            acc_bits_ += n;
            if (len_ + 8 > PIECE) flush();
            store_le64(buf_.get() + len_, acc_);
            const uint32_t whole = acc_bits_ / 8;
            len_ += whole;
            if (whole) acc_ = whole == 8 ? 0 : acc_ >> (8 * whole);
            acc_bits_ &= 7;
            from += n;
        }
    }

    // Ends the bits: a partly filled last byte goes out, its high bits 0.
    void end_bits() {
        if (acc_bits_ == 0) return;
        const uint8_t last = static_cast<uint8_t>(take_partial());
        bytes(&last, 1);
    }

    void flush() {
        if (len_ == 0) return;
        if (!failed_) {
            uint32_t size = static_cast<uint32_t>(len_);
            if (call_caller([&] { return fn_(buf_.get(), &size, param_); }) != len_) failed_ = true;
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

// The input bytes at hand: offsets origin .. end of the whole input.
struct Input {
    const uint8_t *data;
    uint64_t origin, end;
    const uint8_t *at(uint64_t offset) const { return data + (offset - origin); }
};

// One parse over the input, block by block.
struct Parser {
    CompressWork *work;
    const Input &in;
    uint32_t base;  // block_base
    QuillpackEncodeState state{};
    uint64_t block = 0;   // the block coded next
    bool placed = false;  // its input is in the window already

    void begin() {
        quillpack_internal_encode_begin(work, &state);
        block = 0;
        placed = false;
    }
    // From a block boundary of the one-pass parse (or a block's start).
    void resume(uint64_t at_block, uint64_t pos, uint32_t first_bits, uint32_t nbits) {
        std::memcpy(quillpack_internal_window(work), in.at(BLOCK * at_block - base), base + BLOCK);
        quillpack_internal_encode_resume(work, &state, static_cast<uint32_t>(at_block),
                      static_cast<uint32_t>(pos - BLOCK * at_block + base), first_bits, nbits);
        block = at_block;
        placed = true;
    }
    void code_full_block() {
        if (!placed) std::memcpy(quillpack_internal_encode_block_input(work), in.at(BLOCK * block), BLOCK);
        placed = false;
        quillpack_internal_encode_block(work, &state, BLOCK, 0);
        ++block;
    }
    uint64_t pos() const { return uint64_t{quillpack_internal_encode_scan_pos(&state)} + BLOCK * block - base; }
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
    uint64_t pos = 0;             // where its parse starts
    bool fresh = false;           // at the start of the stream, header first
};

struct Slot {
    std::unique_ptr<CompressWork> work;
    Collector out;
    std::vector<Boundary> marks;  // marks[k - first - 1] for boundary k
    bool done = true;
};

// End of the stretch from `a` on that repeats with a period the dictionary
// reaches, if it is at least a block long; otherwise a.
uint64_t periodic_end(const Input &in, uint64_t a, uint32_t dict) {
    constexpr uint64_t PROBE = 64;
    if (a + PROBE > in.end) return a;
    const uint8_t *x = in.at(a);
    for (uint32_t p = 1; p < dict; ++p) {
        if (x[0] != x[-static_cast<ptrdiff_t>(p)] || std::memcmp(x, x - p, PROBE) != 0) continue;
        uint64_t e = a + PROBE;
        while (e + BLOCK <= in.end && std::memcmp(in.at(e), in.at(e - p), BLOCK) == 0) e += BLOCK;
        while (e < in.end && *in.at(e) == *in.at(e - p)) ++e;
        if (e - a >= BLOCK) return e;
    }
    return a;
}

// Segments from block `first` (whose parse starts at pos) to boundary stop.
std::vector<Segment> plan(const Input &in, uint64_t first, uint64_t pos, bool fresh,
                          uint64_t stop, uint64_t seg_blocks, uint32_t dict,
                          const Tuning &tuning) {
    std::vector<Segment> segs{{first, 0, pos, fresh}};
    uint64_t free_from = first;
    for (uint64_t b = first + seg_blocks; b < stop; b += seg_blocks) {
        uint64_t s = std::max(b, free_from);
        while (tuning.skip_periodic && s < stop) {
            const uint64_t e = periodic_end(in, BLOCK * s, dict);
            if (e == BLOCK * s) break;
            s = e / BLOCK + 1;
        }
        free_from = s;
        if (s < b + seg_blocks && s < stop) segs.push_back({s, 0, BLOCK * s, false});
    }
    for (size_t j = 0; j < segs.size(); ++j)
        segs[j].end = j + 1 < segs.size() ? std::min(segs[j + 1].first + tuning.run_on_blocks, stop)
                                          : stop;
    return segs;
}

void parse_segment(const Segment &seg, Slot &slot, const Input &in, uint32_t mode, uint32_t dict) {
    CompressWork *w = slot.work.get();
    slot.out.bytes.clear();
    slot.marks.clear();
    quillpack_internal_prepare(w, Collector::write, &slot.out, mode, dict);
    Parser p{w, in, MAX_MATCH_LEN + dict};
    if (seg.fresh) p.begin();
    else p.resume(seg.first, seg.pos, 0, 0);
    while (p.block < seg.end) {
        p.code_full_block();
        slot.marks.push_back({p.pos(), slot.out.bytes.size() * 8 + quillpack_internal_encode_pending_bits(w)});
    }
    const uint32_t pending = quillpack_internal_encode_pending_bits(w);
    slot.out.bytes.insert(slot.out.bytes.end(), w->out_buf, w->out_buf + (pending + 7) / 8);
    slot.out.bytes.insert(slot.out.bytes.end(), 8, 0);
}

// The bits a work area holds and has not written, into the sink.
void drain_pending(Sink &sink, const CompressWork *w) {
    uint8_t pending[sizeof w->out_buf + 8] = {};
    const uint32_t bits = quillpack_internal_encode_pending_bits(w);
    std::memcpy(pending, w->out_buf, (bits + 7) / 8);
    sink.bits(pending, 0, bits);
}

// The workers, their slots and the joining of their segments, for one call.
class Engine {
public:
    // Up to `threads` workers; *started follows how many have started.
    Engine(Sink &sink, uint32_t mode, uint32_t dict, unsigned threads, uint32_t seg_size,
           const Tuning &tuning, const QuillpackParallelOptions &o, uint32_t *started)
        : sink_(sink), mode_(mode), dict_(dict), base_(MAX_MATCH_LEN + dict),
          seg_blocks_(seg_size / BLOCK), tuning_(tuning), o_(o), slots_(2 * size_t{threads}),
          catch_up_work_(std::make_unique<CompressWork>()), seg_size_(seg_size), threads_(threads),
          pool_(threads, started) {
        for (auto &s : slots_) {
            s.work = std::make_unique<CompressWork>();
            s.out.bytes.reserve(seg_size + seg_size / 4);
        }
    }
    // Parses blocks first .. stop - 1 into the sink, from the stream's start
    // (fresh) or from pos, where the one-pass parse has its boundary at
    // block first.  Returns that parse's position at boundary stop.  While
    // the calling thread would wait for a worker, it calls `idle` (if
    // given) until that returns false: other work of the caller's, such as
    // reading the next input.  `planned`, if not empty, is plan()'s result
    // for these blocks, made ahead (its first segment's start is set here).
    uint64_t run(const Input &in, uint64_t first, uint64_t pos, bool fresh, uint64_t stop,
                 const std::function<bool()> &idle = nullptr, std::vector<Segment> planned = {});
    // The segments of blocks first .. stop - 1, for run; the first one's
    // start is left to run.
    std::vector<Segment> plan(const Input &in, uint64_t first, uint64_t stop) const {
        return quillpack::parallel::plan(in, first, 0, false, stop, seg_blocks_, dict_, tuning_);
    }
    // The next window's input and plan, offered during a run: once every
    // segment of the run has gone to the workers, the next window's
    // segments after its first (whose start depends on where this parse
    // ends) start too, so that the workers need not wait at the window's
    // end.  The next run must be given the same plan; in.data must stay
    // readable until then and as long as the engine lives.
    void offer_next(const Input &in, const std::vector<Segment> &plan) {
        next_in_ = in;
        next_plan_ = plan;
        offered_ = true;
    }

private:
    Sink &sink_;
    uint32_t mode_, dict_, base_;
    uint64_t seg_blocks_;
    const Tuning &tuning_;
    const QuillpackParallelOptions &o_;
    std::vector<Slot> slots_;
    std::unique_ptr<CompressWork> catch_up_work_;
    uint32_t seg_size_;
    unsigned threads_;
    // The offer, and the next window's segments 1 .. ahead_ started in
    // ahead_slots_[0 .. ahead_ - 1].
    Input next_in_{};
    std::vector<Segment> next_plan_;
    bool offered_ = false;
    size_t ahead_ = 0;
    std::vector<Slot> ahead_slots_;
    void start_ahead();
    Pool pool_;  // last: joined before the slots go
};

uint64_t Engine::run(const Input &in, uint64_t first, uint64_t pos, bool fresh, uint64_t stop,
                     const std::function<bool()> &idle, std::vector<Segment> planned) {
    // Segments 1 .. ahead were started by the run before, from this plan;
    // without the plan they are not used, and finish first.
    const size_t ahead = planned.empty() ? 0 : ahead_;
    if (planned.empty())
        for (size_t j = 0; j < ahead_; ++j) pool_.settle(&ahead_slots_[j].done);
    std::vector<Segment> segs =
        planned.empty() ? plan(in, first, stop) : std::move(planned);
    segs[0].pos = pos;
    segs[0].fresh = fresh;
    ahead_ = 0;
    offered_ = false;
    const size_t depth = slots_.size();
    size_t submitted = 0, released = 0;
    auto slot_at = [&](size_t j) -> Slot & {
        return j >= 1 && j <= ahead ? ahead_slots_[j - 1] : slots_[j % depth];
    };
    // The next window's segments take the slots of this one's that came
    // ahead once those are released.
    auto maybe_start_ahead = [&] {
        if (submitted == segs.size() && released > ahead) start_ahead();
    };
    auto pump = [&] {
        while (submitted < segs.size() && submitted < released + depth) {
            if (submitted >= 1 && submitted <= ahead) {
                ++submitted;  // already running
                continue;
            }
            Slot &s = slots_[submitted % depth];
            const Segment &seg = segs[submitted];
            pool_.run([&seg, &s, &in, this] { parse_segment(seg, s, in, mode_, dict_); }, &s.done);
            ++submitted;
        }
        maybe_start_ahead();
    };
    bool idle_more = static_cast<bool>(idle);
    auto slot_of = [&](size_t j) -> Slot & {
        Slot &s = slot_at(j);
        while (idle_more && !pool_.finished(&s.done)) idle_more = idle();
        maybe_start_ahead();
        pool_.wait(&s.done);
        return s;
    };
    auto mark = [&](size_t j, uint64_t k) -> const Boundary & {
        return slot_at(j).marks[k - segs[j].first - 1];
    };
    // All submitted work is finished before the segments' plan goes.
    struct Drain {
        std::function<void()> f;
        ~Drain() { f(); }
    } drain{[&] {
        for (size_t j = released; j < std::max(submitted, ahead + 1); ++j) pool_.settle(&slot_at(j).done);
    }};

    // The carrier: segment c, whose bits from from_bit on are next; its
    // boundaries from valid_from on are those of the one-pass parse.
    size_t c = 0;
    uint64_t from_bit = 0, valid_from = first + 1;
    pump();
    for (;;) {
        if (sink_.failed()) return 0;
        Slot &cs = slot_of(c);
        const Segment &cseg = segs[c];
        if (c + 1 == segs.size()) {
            const Boundary &b = mark(c, stop);
            sink_.bits(cs.out.bytes.data(), from_bit, b.bit);
            return b.pos;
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
            sink_.bits(cs.out.bytes.data(), from_bit, mark(c, met).bit);
            progress(o_, mark(c, met).pos);
            from_bit = mark(n, met).bit;
            valid_from = met;
            c = n;
            ++released;
            pump();
            continue;
        }
        // Parse on from c's last boundary until a later segment agrees.
        const Boundary last = mark(c, cseg.end);  // a copy: c's slot is reused below
        sink_.bits(cs.out.bytes.data(), from_bit, last.bit);
        ++released;
        pump();
        CompressWork *w = catch_up_work_.get();
        quillpack_internal_prepare(w, Sink::write, &sink_, mode_, dict_);
        Parser p{w, in, base_};
        const uint32_t nbits = sink_.partial_bits();
        p.resume(cseg.end, last.pos, sink_.take_partial(), nbits);
        size_t next = n;
        bool joined = false;
        while (p.block < stop && !sink_.failed()) {
            p.code_full_block();
            const uint64_t k = p.block;
            while (segs[next].end < k) {
                slot_of(next);  // passed over: its slot may be reused once it is done
                ++next;
                ++released;
                pump();
            }
            if (segs[next].first < k) {
                slot_of(next);
                if (mark(next, k).pos == p.pos()) {
                    drain_pending(sink_, w);
                    progress(o_, p.pos());
                    from_bit = mark(next, k).bit;
                    valid_from = k;
                    c = next;
                    joined = true;
                    break;
                }
            }
        }
        if (!joined) {
            drain_pending(sink_, w);
            return p.pos();
        }
    }
}

void Engine::start_ahead() {
    if (!offered_ || ahead_ != 0) return;
    const size_t n = std::min<size_t>(next_plan_.size() - 1, threads_);
    if (ahead_slots_.size() < n) {
        ahead_slots_.resize(n);
        for (auto &s : ahead_slots_)
            if (!s.work) {
                s.work = std::make_unique<CompressWork>();
                s.out.bytes.reserve(seg_size_ + seg_size_ / 4);
            }
    }
    for (size_t j = 1; j <= n; ++j) {
        Slot &s = ahead_slots_[j - 1];
        pool_.run([seg = next_plan_[j], &s, in = next_in_, this] { parse_segment(seg, s, in, mode_, dict_); },
                  &s.done);
    }
    ahead_ = n;
}

// The last block, on the caller's work area as the one-pass loop has it:
// the block's history and input, the previous block's bytes after the
// input, and above them whatever the area held.
void code_last_block(Sink &sink, const Input &in, CompressWork *work, uint32_t mode,
                     uint32_t dict, uint64_t pos) {
    const uint32_t base = MAX_MATCH_LEN + dict;
    const uint64_t last_block = in.end / BLOCK;
    const uint64_t fill = in.end - BLOCK * last_block;
    uint8_t *win = quillpack_internal_window(work);
    std::memcpy(win, in.at(BLOCK * last_block - base), base + fill);
    std::memcpy(win + base + fill, in.at(BLOCK * (last_block - 1) + fill), BLOCK - fill);
    quillpack_internal_prepare(work, Sink::write, &sink, mode, dict);
    QuillpackEncodeState state{};
    const uint32_t nbits = sink.partial_bits();
    quillpack_internal_encode_resume(work, &state, static_cast<uint32_t>(last_block),
                  static_cast<uint32_t>(pos - BLOCK * last_block + base), sink.take_partial(),
                  nbits);
    quillpack_internal_encode_block(work, &state, static_cast<uint32_t>(fill), 1);
    quillpack_internal_encode_finish(work, &state);
}

// compress_stream with its reads from memory or from the caller, into the
// sink.
struct OnePassIo {
    const unsigned char *at;
    size_t left;
    ReadFn read_fn;  // used when at is null
    void *param;
    Sink *sink;
    static uint32_t read(unsigned char *buffer, uint32_t *size, void *p) {
        auto *io = static_cast<OnePassIo *>(p);
        if (io->read_fn) return call_caller([&] { return io->read_fn(buffer, size, io->param); });
        const size_t n = std::min<size_t>(*size, io->left);
        if (n) std::memcpy(buffer, io->at, n);
        io->at += n;
        io->left -= n;
        return static_cast<uint32_t>(n);
    }
    static uint32_t write(unsigned char *buffer, uint32_t *size, void *p) {
        return Sink::write(buffer, size, static_cast<OnePassIo *>(p)->sink);
    }
};

uint32_t check(uint32_t mode, uint32_t dict, const QuillpackParallelOptions &o,
               uint32_t &seg_size) {
    if (dict != 1024 && dict != 2048 && dict != 4096) return COMPRESS_BAD_DICT_SIZE;
    const uint32_t coding = mode & ~QUILLPACK_FAST;
    if (coding != MODE_BINARY && coding != MODE_ASCII) return COMPRESS_BAD_MODE;
    seg_size = o.segment_size ? o.segment_size : QUILLPACK_PARALLEL_SEGMENT_DEFAULT;
    if (seg_size < QUILLPACK_PARALLEL_SEGMENT_MIN || seg_size % BLOCK != 0)
        return QUILLPACK_BAD_SEGMENT_SIZE;
    return COMPRESS_OK;
}

uint32_t finish(Sink &sink, QuillpackParallelReport &rep) {
    sink.flush();
    rep.out_total = sink.total();
    return sink.failed() ? QUILLPACK_WRITE_FAILED : COMPRESS_OK;
}

// Reads into buf from len on until it is full or the input has ended (a
// read of 0, or of more than asked), in calls of at most 1 GiB.
void fill_buffer(ReadFn read_fn, void *param, std::vector<uint8_t> &buf, size_t &len, bool &ended) {
    while (!ended && len < buf.size()) {
        const uint32_t asked = static_cast<uint32_t>(std::min<size_t>(buf.size() - len, 1u << 30));
        uint32_t n = asked;
        const uint32_t got = call_caller([&] { return read_fn(buf.data() + len, &n, param); });
        if (got == 0 || got > asked) ended = true;
        else len += got;
    }
}

// The fast parse starts afresh every QUILLPACK_FAST_SEGMENT bytes of input, so each
// segment is coded on its own on a worker and the bits after its header
// are joined, in order, behind the previous one's tokens.  `in` is whole
// segments from the input's start or from a segment boundary (begins: the
// stream's header comes with its first); the last of them ends the stream
// when `ends`, else the input goes on after them.
void compress_fast_segments(Sink &sink, const Input &in, bool begins, bool ends, uint32_t mode,
                            uint32_t dict, unsigned threads, const QuillpackParallelOptions &o,
                            QuillpackParallelReport &rep) {
    struct Slot {
        uint64_t first = 0;
        uint32_t size = 0;
        std::vector<uint8_t> bytes;
        uint64_t bits = 0;
        std::unique_ptr<CompressWork> work = std::make_unique<CompressWork>();
        bool done = true;
    };
    const uint64_t size = in.end - in.origin;
    const uint64_t segments = (size + QUILLPACK_FAST_SEGMENT - 1) / QUILLPACK_FAST_SEGMENT;
    std::vector<Slot> slots(std::min<uint64_t>(2 * uint64_t{threads}, segments));
    Pool pool(static_cast<unsigned>(std::min<uint64_t>(threads, segments)), &rep.threads);
    auto collect = [](unsigned char *buffer, uint32_t *n, void *p) -> uint32_t {
        auto *bytes = static_cast<std::vector<uint8_t> *>(p);
        bytes->insert(bytes->end(), buffer, buffer + *n);
        return *n;
    };
    uint64_t next = 0;
    auto start = [&](uint64_t k) {
        Slot &s = slots[k % slots.size()];
        s.first = in.origin + k * QUILLPACK_FAST_SEGMENT;
        s.size = static_cast<uint32_t>(std::min<uint64_t>(QUILLPACK_FAST_SEGMENT, in.end - s.first));
        pool.run([&s, &in, &collect, mode, dict, last = ends && k + 1 == segments] {
            s.bytes.clear();
            quillpack_internal_prepare(s.work.get(), collect, &s.bytes, mode, dict);
            quillpack_internal_fast_segment(s.work.get(), in.at(s.first), s.size, last, &s.bits);
            s.bytes.resize(s.bytes.size() + 16);  // Sink::bits reads 8 bytes ahead
        }, &s.done);
    };
    for (uint64_t k = 0; k < segments; ++k) {
        for (; next < segments && next < k + slots.size(); ++next) start(next);
        Slot &s = slots[k % slots.size()];
        pool.wait(&s.done);
        // The stream's header comes from the first segment only.
        sink.bits(s.bytes.data(), begins && k == 0 ? 0 : 16, s.bits);
        if (sink.failed()) break;
        progress(o, s.first + s.size);
    }
    for (Slot &s : slots) pool.settle(&s.done);
    if (ends) sink.end_bits();
}

// The whole input in memory.
void compress_in_memory(Sink &sink, const Input &in, CompressWork *work, uint32_t mode,
                        uint32_t dict, unsigned threads, uint32_t seg_size,
                        const QuillpackParallelOptions &o, QuillpackParallelReport &rep,
                        const Tuning &tuning) {
    const uint64_t last_block = in.end / BLOCK;
    if ((mode & QUILLPACK_FAST) && threads >= 2 && in.end - in.origin > QUILLPACK_FAST_SEGMENT) {
        compress_fast_segments(sink, in, true, true, mode, dict, threads, o, rep);
        return;
    }
    // The fast level in one segment, or on one thread, is the one pass.
    if (threads < 2 || last_block < 2 * (seg_size / BLOCK) || (mode & QUILLPACK_FAST)) {
        OnePassIo io{in.data, in.end, nullptr, nullptr, &sink};
        quillpack_internal_compress_stream(OnePassIo::read, OnePassIo::write, work, &io, &mode, &dict);
        return;
    }
    // No more workers and slots than there are segments.
    const uint64_t seg_blocks = seg_size / BLOCK;
    const uint64_t segments = (last_block + seg_blocks - 1) / seg_blocks;
    Engine engine(sink, mode, dict, static_cast<unsigned>(std::min<uint64_t>(threads, segments)),
                  seg_size, tuning, o, &rep.threads);
    const uint64_t pos = engine.run(in, 0, 0, true, last_block);
    if (sink.failed()) return;
    progress(o, pos);
    code_last_block(sink, in, work, mode, dict, pos);
}

}  // namespace

uint32_t compress_bare(WriteFn write_fn, void *param, const uint8_t *in, size_t size,
                       CompressWork *work, uint32_t mode, uint32_t dict,
                       const QuillpackParallelOptions &o, QuillpackParallelReport &rep,
                       const Tuning &tuning) {
    uint32_t seg_size;
    if (const uint32_t r = check(mode, dict, o, seg_size); r != COMPRESS_OK) return r;
    Sink sink(write_fn, param);
    rep.in_used = size;
    compress_in_memory(sink, Input{in, 0, size}, work, mode, dict,
                       quillpack_parallel_threads(o.threads), seg_size, o, rep, tuning);
    progress(o, size);
    return finish(sink, rep);
}

uint32_t compress_bare_read(ReadFn read_fn, WriteFn write_fn, void *param, CompressWork *work,
                            uint32_t mode, uint32_t dict, const QuillpackParallelOptions &o,
                            QuillpackParallelReport &rep, const Tuning &tuning) {
    uint32_t seg_size;
    if (const uint32_t r = check(mode, dict, o, seg_size); r != COMPRESS_OK) return r;
    const unsigned threads = quillpack_parallel_threads(o.threads);
    Sink sink(write_fn, param);
    if (threads >= 2 && (mode & QUILLPACK_FAST)) {
        // Windows of two segments per thread, each coded as in memory.
        std::vector<uint8_t> buf(2 * size_t{threads} * QUILLPACK_FAST_SEGMENT);
        uint64_t origin = 0;
        bool ended = false;
        while (!ended) {
            size_t len = 0;
            fill_buffer(read_fn, param, buf, len, ended);
            const Input in{buf.data(), origin, origin + len};
            if (origin == 0 && ended && len <= QUILLPACK_FAST_SEGMENT) {
                OnePassIo io{in.data, in.end, nullptr, nullptr, &sink};
                quillpack_internal_compress_stream(OnePassIo::read, OnePassIo::write, work, &io, &mode, &dict);
            } else if (len != 0) {
                compress_fast_segments(sink, in, origin == 0, ended, mode, dict, threads, o, rep);
            } else {
                // The input ended with the last window: the end code (the
                // segment's tokens do not depend on what follows them).
                const uint8_t end_code[16] = {0x01, 0xFF};
                sink.bits(end_code, 0, 16);
                sink.end_bits();
            }
            if (sink.failed()) break;
            origin += len;
        }
        rep.in_used = origin;
        return finish(sink, rep);
    }
    if (threads < 2) {
        // The read function straight to compress_stream: nothing is held.
        struct Counting {
            ReadFn fn;
            void *param;
            uint64_t total;
            Sink *sink;
        } counting{read_fn, param, 0, &sink};
        auto rd = [](unsigned char *b, uint32_t *n, void *p) -> uint32_t {
            auto *c = static_cast<Counting *>(p);
            const uint32_t asked = *n;
            const uint32_t got = c->fn(b, n, c->param);
            if (got <= asked) c->total += got;
            return got;
        };
        auto wr = [](unsigned char *b, uint32_t *n, void *p) -> uint32_t {
            return Sink::write(b, n, static_cast<Counting *>(p)->sink);
        };
        quillpack_internal_compress_stream(rd, wr, work, &counting, &mode, &dict);
        rep.in_used = counting.total;
        progress(o, counting.total);
        return finish(sink, rep);
    }

    // The input in windows of a few segments per thread; each window's
    // parse starts where the previous one's one-pass parse stood, and the
    // window keeps the history that parse needs.
    const uint32_t base = MAX_MATCH_LEN + dict;
    const size_t keep = base + 2 * BLOCK;
    const size_t room = 4 * size_t{threads} * seg_size;
    std::vector<uint8_t> buf(room + keep);
    uint64_t origin = 0;
    size_t len = 0;
    bool ended = false;
    auto fill = [&] { fill_buffer(read_fn, param, buf, len, ended); };
    fill();
    if (ended) {
        rep.in_used = len;
        compress_in_memory(sink, Input{buf.data(), 0, len}, work, mode, dict, threads, seg_size,
                           o, rep, tuning);
        progress(o, len);
        return finish(sink, rep);
    }
    // The next window is read while the workers parse this one: it starts
    // with the history the next parse needs, which is known before this
    // one runs, and is filled to the same size the reads above fill.  Once
    // it is in, its segments are planned and offered to the engine, which
    // starts all but the first when this window's are all under way.  (The
    // buffers outlive the engine, whose workers may still read them.)
    std::vector<uint8_t> next(buf.size());
    Engine engine(sink, mode, dict, threads, seg_size, tuning, o, &rep.threads);
    size_t next_len = 0, next_origin = 0;
    uint64_t next_first = 0;
    std::vector<Segment> next_plan;
    auto read_next = [&] {
        if (ended || next_len == next.size()) return false;
        const uint32_t asked = static_cast<uint32_t>(std::min<size_t>(next.size() - next_len, READ_PIECE));
        uint32_t n = asked;
        const uint32_t got = call_caller([&] { return read_fn(next.data() + next_len, &n, param); });
        if (got == 0 || got > asked) ended = true;
        else next_len += got;
        return !ended && next_len < next.size();
    };
    auto while_parsing = [&] {
        if (read_next()) return true;
        const Input in{next.data(), next_origin, next_origin + next_len};
        const uint64_t stop = ended ? in.end / BLOCK : in.end / BLOCK - 1;
        if (stop > next_first) {
            next_plan = engine.plan(in, next_first, stop);
            engine.offer_next(in, next_plan);
        }
        return false;
    };
    uint64_t first = 0, pos = 0;
    bool fresh = true;
    for (;;) {
        const Input in{buf.data(), origin, origin + len};
        if (ended) {
            const uint64_t last_block = in.end / BLOCK;
            if (last_block > first)
                pos = engine.run(in, first, pos, fresh, last_block, nullptr, std::move(next_plan));
            if (sink.failed()) break;
            progress(o, pos);
            code_last_block(sink, in, work, mode, dict, pos);
            rep.in_used = in.end;
            progress(o, in.end);
            break;
        }
        const uint64_t stop = in.end / BLOCK - 1;
        const uint64_t from = BLOCK * stop - base - BLOCK;
        next_len = in.end - from;
        next_origin = from;
        next_first = stop;
        std::memcpy(next.data(), in.at(from), next_len);
        std::vector<Segment> planned = std::move(next_plan);
        next_plan.clear();
        pos = engine.run(in, first, pos, fresh, stop, while_parsing, std::move(planned));
        if (sink.failed()) break;
        progress(o, pos);
        while (read_next()) {
        }
        fresh = false;
        first = stop;
        buf.swap(next);
        len = next_len;
        origin = from;
    }
    return finish(sink, rep);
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
    } catch (const CallerException &e) {
        if (report) *report = rep;
        std::rethrow_exception(e.error);
    } catch (...) {
        // Only allocations fail inside the library.
        result = QUILLPACK_NO_MEMORY;
    }
    if (report) *report = rep;
    return result;
}

extern "C" uint32_t quillpack_parallel_compress_read(ReadFn read_fn, WriteFn write_fn,
                                                     void *param, CompressWork *work,
                                                     uint32_t mode, uint32_t dict_size,
                                                     const QuillpackParallelOptions *options,
                                                     QuillpackParallelReport *report) {
    QuillpackParallelReport rep{};
    const QuillpackParallelOptions o = options_of(options);
    uint32_t result;
    try {
        result = compress_bare_read(read_fn, write_fn, param, work, mode, dict_size, o, rep,
                                    Tuning{});
    } catch (const CallerException &e) {
        if (report) *report = rep;
        std::rethrow_exception(e.error);
    } catch (...) {
        // Only allocations fail inside the library.
        result = QUILLPACK_NO_MEMORY;
    }
    if (report) *report = rep;
    return result;
}
