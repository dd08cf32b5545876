// The fast parse (see fast_parse.h).
#include "fast_parse.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "bit_writer.h"
#include "codes.h"

namespace quillpack {

static_assert(sizeof(FastState) == 49172, "the size the public header states");

namespace {

inline uint64_t load64(const uint8_t *at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
#if !(defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
    v = __builtin_bswap64(v);
#endif
    return v;
}

// Multiplicative hashes of the first 6 and the first 3 bytes of a word
// loaded at a position (first byte lowest).
inline uint32_t hash6(uint64_t word) {
    return static_cast<uint32_t>(((word << 16) * 0xCF1BBCDCB7A56463ull) >> (64 - FAST_HASH6_BITS));
}
inline uint32_t hash3(uint64_t word) {
    return static_cast<uint32_t>(((word << 40) * 0x9E3779B97F4A7C15ull) >> (64 - FAST_HASH3_BITS));
}

// Length of the match of q against p, given that the first 8 bytes agree
// and that `limit` (at most MAX_MATCH_LEN) bytes may be compared.
inline uint32_t extend(const uint8_t *win, uint32_t q, uint32_t p, uint32_t limit) {
    uint32_t n = 8;
    while (n + 8 <= limit) {
        const uint64_t x = load64(win + q + n) ^ load64(win + p + n);
        if (x != 0) return n + (static_cast<uint32_t>(__builtin_ctzll(x)) >> 3);
        n += 8;
    }
    while (n < limit && win[q + n] == win[p + n]) ++n;
    return n;
}

// The settings as constants: the loop is made once for each, since in
// binary mode a literal's code is its byte and a flag, and the dictionary's
// bit count fixes every distance's split.
template <bool binary, uint32_t dict_bits>
struct FastEncoder {
    static constexpr uint32_t dict_size = 1u << (dict_bits + 6);
    CompressWork *work;
    const uint8_t *win;
    BitWriter out;

    void put_literal(uint8_t b) {
        if constexpr (binary)
            out.put(9, 2u * b);
        else
            out.put(work->sym_bits[b], work->sym_codes[b]);
    }
    void literal(uint8_t b) {
        put_literal(b);
        out.settle();
    }
    // Literals from..to - 1: two at a time (14 bits each at most).
    void literals(const uint8_t *from, const uint8_t *to) {
        for (; to - from >= 2; from += 2) {
            put_literal(from[0]);
            put_literal(from[1]);
            out.settle();
        }
        if (from != to) literal(*from);
    }

    // A match of n bytes (3 or more) at distance d + 1.
    void match(uint32_t n, uint32_t d) {
        out.put(work->sym_bits[254 + n], work->sym_codes[254 + n]);
        const uint32_t high = d >> dict_bits;
        out.put(work->dist_bits[high], work->dist_codes[high]);
        out.put(dict_bits, d & ((1u << dict_bits) - 1));
        out.settle();
    }
};

}  // namespace

namespace {

// A segment begins at window position pos: every table entry names pos
// itself, so that what a lookup finds depends only on the distance from
// the segment's start, as in a stream that begins there.
void start_segment(FastState *state, uint32_t pos) {
    const uint16_t at = static_cast<uint16_t>(pos + state->bias);
    std::fill(std::begin(state->head6), std::end(state->head6), at);
    std::fill(std::begin(state->head3), std::end(state->head3), at);
    state->data_start = pos;
    state->segment_end = pos + FAST_SEGMENT;
}

}  // namespace

void fast_begin(CompressWork *work, FastState *state) {
    start_output(work);
    state->scan_pos = MAX_MATCH_LEN + work->dict_size;
    state->block = 0;
    state->bias = 0;
    start_segment(state, state->scan_pos);
}

namespace {

// The parse of one block from `p` to `scan_end`; returns where it stopped.
// check_start: some candidates may lie before the oldest input byte held
// (the first block, and the second with the 4096-byte dictionary, whose
// first shift brought down no input below position MAX_MATCH_LEN).
template <bool check_start, typename Encoder>
uint32_t fast_scan(Encoder &enc, FastState *state, uint32_t p, uint32_t scan_end, uint32_t data_end) {
    const uint8_t *const win = enc.win;
    constexpr uint32_t dict_mask = Encoder::dict_size - 1;
    const uint32_t lo = state->data_start;
    const uint32_t bias = state->bias;
    uint16_t *const head6 = state->head6;
    uint16_t *const head3 = state->head3;
    // Positions whose 8-byte word lies within the input take the tables;
    // the input's last 7 bytes, if this block holds them, go as literals.
    const uint32_t hashed_end = data_end - 7 < scan_end ? data_end - 7 : scan_end;
    auto index = [&](uint32_t q) {
        const uint64_t w = load64(win + q);
        const uint16_t at = static_cast<uint16_t>(q + bias);
        head6[hash6(w)] = at;
        head3[hash3(w)] = at;
    };
    // Distance back to a table entry's position, masked to the dictionary:
    // entries may be stale or aliased, but each then still names a window
    // position, and its bytes decide.  1 is not in the format: in a run the
    // position before it serves as well.
    auto back_to = [&](uint32_t here, uint16_t entry) {
        const uint32_t b = (here - entry) & dict_mask;
        return b + (b == 1);
    };
    // Whether a candidate is usable (at least 2 back and within the input)
    // depends on the data and is often random, so it is applied as a mask:
    // an unusable candidate is read at p itself and never hits.
    auto usable = [&](uint32_t b, uint32_t at) -> uint32_t {
        uint32_t ok = b > 1;
        if constexpr (check_start) ok &= at - lo >= b;
        return 0u - ok;
    };

    uint32_t misses = 0;
    while (p < hashed_end) {
        const uint64_t word = load64(win + p);
        const uint32_t h6 = hash6(word), h3 = hash3(word);
        const uint32_t here = p + bias;
        uint32_t back6 = back_to(here, head6[h6]);
        uint32_t back3 = back_to(here, head3[h3]);
        head6[h6] = static_cast<uint16_t>(here);
        head3[h3] = static_cast<uint16_t>(here);
        const uint32_t ok6 = usable(back6, p), ok3 = usable(back3, p);
        back6 &= ok6;
        back3 &= ok3;
        const uint64_t diff6 = load64(win + p - back6) ^ word;
        const uint64_t diff3 = load64(win + p - back3) ^ word;
        const uint32_t hit6 = ok6 & (0u - static_cast<uint32_t>((diff6 << 16) == 0));
        const uint32_t hit3 = ok3 & (0u - static_cast<uint32_t>((diff3 << 40) == 0));
        if (__builtin_expect((hit6 | hit3) == 0, 1)) {
            // A long stretch without matches is searched ever more sparsely.
            const uint32_t step = 1 + (misses++ >> FAST_SKIP_SHIFT);
            const uint32_t stop = hashed_end - p > step ? p + step : hashed_end;
            enc.literals(win + p, win + stop);
            p = stop;
            continue;
        }
        misses = 0;
        const uint64_t diff = hit6 ? diff6 : diff3;
        const uint32_t back = hit6 ? back6 : back3;
        uint32_t n;
        if (diff != 0) {
            n = static_cast<uint32_t>(__builtin_ctzll(diff)) >> 3;
        } else {
            const uint32_t room = data_end - p;  // 8 or more here
            n = extend(win, p - back, p, room < MAX_MATCH_LEN ? room : MAX_MATCH_LEN);
        }
        enc.match(n, back - 1);
        const uint32_t next = p + n;
        // Positions inside the match: the two after its start and the two
        // before its end, which later matches most often start at; a fixed
        // set, so that no loop exit depends on the length.  Near the end of
        // the input a clamped one indexes a later position instead, which
        // at worst loses a candidate.
        auto index_upto = [&](uint32_t q) { index(q < hashed_end ? q : hashed_end - 1); };
        index(p + 1 < hashed_end ? p + 1 : p);
        index_upto(p + 2);
        index_upto(next - 2);
        index_upto(next - 1);
        // And every FAST_LONG_STRIDE-th inside a long match: where a
        // repeated record differs from its last copy, the parse finds the
        // copy again within that many bytes, though the older copies that
        // the exact parse would also reach may lie beyond the dictionary.
        if (n > 8) {
            const uint32_t last = next - 2 < hashed_end ? next - 2 : hashed_end;
            for (uint32_t q = p + 3; q < last; q += FAST_LONG_STRIDE) index(q);
        }
        p = next;
    }
    if (p < scan_end) {
        enc.literals(win + p, win + scan_end);
        p = scan_end;
    }
    return p;
}

template <bool binary, uint32_t dict_bits>
uint32_t fast_block_in(CompressWork *work, FastState *state, uint32_t scan_end, uint32_t data_end,
                       bool check_start) {
    FastEncoder<binary, dict_bits> enc{work, window_bytes(work), BitWriter(work)};
    const uint32_t p = check_start ? fast_scan<true>(enc, state, state->scan_pos, scan_end, data_end)
                                   : fast_scan<false>(enc, state, state->scan_pos, scan_end, data_end);
    enc.out.drain();
    return p;
}

template <bool binary>
uint32_t fast_block_mode(CompressWork *work, FastState *state, uint32_t scan_end, uint32_t data_end,
                         bool check_start) {
    switch (work->dict_bits) {
    case 4: return fast_block_in<binary, 4>(work, state, scan_end, data_end, check_start);
    case 5: return fast_block_in<binary, 5>(work, state, scan_end, data_end, check_start);
    default: return fast_block_in<binary, 6>(work, state, scan_end, data_end, check_start);
    }
}

}  // namespace

void fast_block(CompressWork *work, FastState *state, uint32_t block_fill, bool input_ended) {
    uint8_t *const win = window_bytes(work);
    const uint32_t dict = work->dict_size;
    const uint32_t block_base = MAX_MATCH_LEN + dict;
    const uint32_t block = state->block++;
    if (block == 0 && block_fill == 0) return;  // empty input

    // Every byte below data_end is input; nothing at or past it is read.
    const uint32_t data_end = block_base + block_fill;
    const uint32_t scan_end = input_ended ? data_end : dict + IN_BLOCK_SIZE;
    auto scan = [&](uint32_t end, uint32_t segment_data_end) {
        // Candidates may lie before the segment's first byte while the
        // dictionary reaches back past it.
        const bool check_start = state->scan_pos < state->data_start + dict - 1;
        state->scan_pos = work->mode == MODE_BINARY
                              ? fast_block_mode<true>(work, state, end, segment_data_end, check_start)
                              : fast_block_mode<false>(work, state, end, segment_data_end, check_start);
    };
    // A segment ends at a block's first input byte: the scan goes up to it
    // as to the end of the input, and the next segment starts there.
    if (state->segment_end < data_end) {
        scan(state->segment_end, state->segment_end);
        start_segment(state, state->scan_pos);
    }
    scan(scan_end, data_end);

    if (input_ended) return;
    std::memmove(win, win + IN_BLOCK_SIZE, block_base);
    state->scan_pos -= IN_BLOCK_SIZE;
    state->data_start = state->data_start > IN_BLOCK_SIZE ? state->data_start - IN_BLOCK_SIZE : 0;
    state->segment_end -= IN_BLOCK_SIZE;
    state->bias += IN_BLOCK_SIZE;
}

void fast_input(CompressWork *work) {
    FastState state;
    bool input_ended = false;
    fast_begin(work, &state);
    while (!input_ended) {
        const uint32_t block_fill = read_block(work, &input_ended);
        fast_block(work, &state, block_fill, input_ended);
    }
    finish_output(work);
}

namespace {

struct CountedWrites {
    WriteFn fn;
    void *param;
    uint64_t bytes;
    static uint32_t write(unsigned char *buffer, uint32_t *size, void *p) {
        auto *c = static_cast<CountedWrites *>(p);
        c->bytes += *size;
        return c->fn(buffer, size, c->param);
    }
};

}  // namespace

void fast_segment(CompressWork *work, const uint8_t *data, uint32_t size, bool last, uint64_t *bits) {
    CountedWrites counted{work->write_fn, work->param, 0};
    work->write_fn = CountedWrites::write;
    work->param = &counted;
    FastState state;
    fast_begin(work, &state);
    uint8_t *const input = encode_block_input(work);
    for (uint32_t at = 0;; at += IN_BLOCK_SIZE) {
        // As read_block gathers: a full block is never the last.
        const uint32_t fill = size - at < IN_BLOCK_SIZE ? size - at : IN_BLOCK_SIZE;
        std::memcpy(input, data + at, fill);
        fast_block(work, &state, fill, fill < IN_BLOCK_SIZE);
        if (fill < IN_BLOCK_SIZE) break;
    }
    const uint64_t made = 8 * (counted.bytes + work->out_pos) + work->out_bit;
    if (last) {
        finish_output(work);
        *bits = made + 16;  // the end code
    } else {
        uint32_t rest = work->out_pos + (work->out_bit != 0);
        if (rest != 0) work->write_fn(work->out_buf, &rest, work->param);
        *bits = made;
    }
    work->write_fn = counted.fn;
    work->param = counted.param;
}

}  // namespace quillpack
