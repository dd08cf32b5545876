// Decoder: one resumable core that turns stream bytes into data, and two
// drivers around it: quillpack_decode_stream (the caller's read and write
// functions) and quillpack_decode_push (the caller's buffers).
//
// The core takes bits from a 64-bit buffer, bit 0 first, and decodes each
// token tentatively from what the buffer holds: only when the token's bits
// are all there (token_is_in) does it take them and act, so it can stop
// before any token and go on later with more input.  The grammar is written
// once, in tokens(), over two bit sources: FastBits while 8 more input bytes
// and room for a step remain (its refill is one unaligned load and every
// token then fits), CarefulBits for the rest (byte by byte, checking).
//
// out_buf keeps QUILLPACK_DECODE_HISTORY bytes of history in front of the
// data not yet handed over, so a match can always reach as far back as the
// format allows.  quillpack_decompress_buffer decodes straight into the
// caller's buffer instead, its start being the distance limit, and moves to
// out_buf only for the last bytes, where the loop's slack would not fit.
//
// The token loop is built twice on x86: portable, and for BMI1/BMI2, which
// shift by a variable count without flag dependencies; decode_cpu_best
// picks one per stream.
#include <cstring>

#include "codes.h"
#include "cpu_features.h"
#include "decode_state.h"
#include "quillpack/compress.h"

#if defined(__GNUC__) || defined(__clang__)
#define QP_INLINE inline __attribute__((always_inline))
#define QP_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define QP_INLINE inline
#define QP_UNLIKELY(x) (x)
#endif

// Every input check of the decoder: when `ok` is false the core stops with
// `stop` (a refusal, or a pause for more input).
#define QP_CHECK(ok, stop)               \
    do {                                 \
        if (QP_UNLIKELY(!(ok))) return (stop); \
    } while (0)

namespace quillpack {
namespace {

// ---------------------------------------------------------------------------
// Tables, built at compile time from the code lengths the compressor uses.

// A decode table entry: the symbol in the low 9 bits, the code's length above.
using Entry = uint16_t;
constexpr uint32_t entry_symbol(Entry e) { return e & 0x1FF; }
constexpr uint32_t entry_bits(Entry e) { return e >> 9; }

// Indexed by the next Bits bits of the stream: every index that begins with
// a symbol's (stored) code holds that symbol.
template <size_t N, size_t Bits, typename Code>
constexpr std::array<Entry, (1u << Bits)> decode_table(const std::array<uint8_t, N> &lengths,
                                                      const std::array<Code, N> &codes) {
    std::array<Entry, (1u << Bits)> table{};
    for (size_t s = 0; s < N; ++s)
        for (uint32_t fill = 0; fill < (1u << (Bits - lengths[s])); ++fill)
            table[codes[s] | (fill << lengths[s])] = static_cast<Entry>(s | (lengths[s] << 9));
    return table;
}

// The ASCII literal table, indexed by the 13 bits after a literal's flag
// (every code fits), gives the literal and, when the index also holds the
// whole of a literal that follows it and that literal's byte is one of
// ASCII_SECOND's, that one too:
//   bits 0..3    the bits the entry's literals take, flags included
//   bits 4..7    0, or the second literal's byte's place in ASCII_SECOND
//   bits 8..15   the first literal's byte
// ASCII_SECOND holds the 15 bytes with the shortest codes (the most common
// bytes), after an unused place 0.
constexpr uint32_t ASCII_BITS = 13;
constexpr std::array<uint8_t, 16> ascii_second() {
    std::array<uint8_t, 16> bytes{};
    uint32_t n = 1;
    for (uint32_t len = 1; len <= 16 && n < 16; ++len)
        for (uint32_t b = 0; b < 256 && n < 16; ++b)
            if (ASCII_CODE_BITS[b] == len) bytes[n++] = static_cast<uint8_t>(b);
    return bytes;
}
constexpr auto ASCII_SECOND = ascii_second();
constexpr std::array<uint16_t, (1u << ASCII_BITS)> ascii_table() {
    std::array<uint16_t, (1u << ASCII_BITS)> table{};
    for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t len = ASCII_CODE_BITS[b];
        for (uint32_t fill = 0; fill < (1u << (ASCII_BITS - len)); ++fill)
            table[ASCII_CODES[b] | (fill << len)] = static_cast<uint16_t>((1 + len) | (b << 8));
        // A second literal: its 0 flag right after, its code within the
        // index.
        for (uint32_t k = 1; k < 16; ++k) {
            const uint32_t c = ASCII_SECOND[k], used = len + 1 + ASCII_CODE_BITS[c];
            if (used > ASCII_BITS) continue;
            for (uint32_t fill = 0; fill < (1u << (ASCII_BITS - used)); ++fill)
                table[ASCII_CODES[b] | (uint32_t{ASCII_CODES[c]} << (len + 1)) | (fill << used)] =
                    static_cast<uint16_t>((1 + used) | (k << 4) | (b << 8));
        }
    }
    return table;
}
// The bits a literal takes, its flag included, by byte.
constexpr std::array<uint8_t, 256> ascii_literal_bits() {
    std::array<uint8_t, 256> bits{};
    for (uint32_t b = 0; b < 256; ++b) bits[b] = static_cast<uint8_t>(1 + ASCII_CODE_BITS[b]);
    return bits;
}
constexpr auto ASCII_LITERAL_BITS = ascii_literal_bits();
constexpr auto ASCII_TABLE = ascii_table();
static_assert([] {
    for (const uint8_t len : ASCII_CODE_BITS)
        if (1 + len > 15 || len > ASCII_BITS) return false;
    return 1 + ASCII_BITS <= 15;
}(), "every ASCII code fits the index and an entry's bits fit its field");
// The distance code's table, indexed by the next 8 bits: the code's length
// in the low byte and the high part above, each one load away.
constexpr std::array<uint32_t, 256> distance_table() {
    const auto table = decode_table<64, 8>(DISTANCE_CODE_BITS, DISTANCE_CODES);
    std::array<uint32_t, 256> out{};
    for (size_t i = 0; i < 256; ++i) out[i] = entry_bits(table[i]) | (entry_symbol(table[i]) << 8);
    return out;
}
constexpr auto DISTANCE_TABLE = distance_table();
// The low n bits, by n.
constexpr uint32_t LOW_BITS_MASK[9] = {0, 1, 3, 7, 15, 31, 63, 127, 255};

// The match tables, one per dictionary size (the low part's width differs)
// and mode, indexed by the MATCH_BITS bits after a match's flag in binary
// mode and by ASCII_MATCH_BITS in ASCII mode, where the literal table takes
// its own share of the data cache; a stream uses one.
// Where the length's code, its extra bits and the distance code of the high
// part all fit in the index (MATCH_FULL), the entry gives the whole token:
// the bits it takes, flag and low part included, the exact length and the
// distance less its low part.  Otherwise it gives what fits: the exact
// length, or the group's first length and the extra bits still to read;
// the distance code is looked up after them.
//   bits 0..4    MATCH_FULL: the token's bits; else the bits up to the index's
//                part (flag included)
//   bits 5..7    width of the distance's low part
//   bit 8        MATCH_FULL
//   bits 9..21   MATCH_FULL: (high part << low width) + 1; else extra bits
//                still to read
//   bits 22..31  the length, or the group's first length
// The token's bits come first in the entry so that the next token's bits
// are ready one shift after the load.
constexpr uint32_t MATCH_BITS = 12;
constexpr uint32_t ASCII_MATCH_BITS = 11;
constexpr uint32_t MATCH_FULL = 1u << 8;
constexpr uint32_t MATCH_LOW_SHIFT = 5;
constexpr uint32_t MATCH_DIST_SHIFT = 9;
constexpr uint32_t MATCH_LENGTH_SHIFT = 22;
template <uint32_t Bits>
constexpr std::array<uint32_t, (1u << Bits)> match_table(uint32_t dict_bits) {
    std::array<uint32_t, (1u << Bits)> table{};
    auto fill = [&](uint32_t prefix, uint32_t index_bits, uint32_t entry) {
        for (uint32_t f = 0; f < (1u << (Bits - index_bits)); ++f) table[prefix | (f << index_bits)] = entry;
    };
    for (uint32_t g = 0; g < 16; ++g) {
        const uint32_t bits = LENGTH_CODE_BITS[g], extra = LENGTH_EXTRA_BITS[g];
        const uint32_t low = LENGTH_BASE[g] == 2 ? 2 : dict_bits;
        const uint32_t low_field = low << MATCH_LOW_SHIFT;
        if (bits + extra > Bits) {
            fill(LENGTH_CODES[g], bits,
                 (1 + bits) | low_field | (extra << MATCH_DIST_SHIFT) | (uint32_t{LENGTH_BASE[g]} << MATCH_LENGTH_SHIFT));
            continue;
        }
        for (uint32_t x = 0; x < (1u << extra); ++x) {
            const uint32_t prefix = LENGTH_CODES[g] | (x << bits), used = bits + extra;
            const uint32_t length = (LENGTH_BASE[g] + x) << MATCH_LENGTH_SHIFT;
            fill(prefix, used, (1 + used) | low_field | length);
            for (uint32_t h = 0; h < 64; ++h) {
                const uint32_t index_bits = used + DISTANCE_CODE_BITS[h];
                if (index_bits <= Bits)
                    fill(prefix | (uint32_t{DISTANCE_CODES[h]} << used), index_bits,
                         (1 + index_bits + low) | low_field | MATCH_FULL |
                             (((h << low) + 1) << MATCH_DIST_SHIFT) | length);
            }
        }
    }
    return table;
}
constexpr std::array<uint32_t, (1u << MATCH_BITS)> MATCH_TABLES[3] = {
    match_table<MATCH_BITS>(4), match_table<MATCH_BITS>(5), match_table<MATCH_BITS>(6)};
constexpr std::array<uint32_t, (1u << ASCII_MATCH_BITS)> ASCII_MATCH_TABLES[3] = {
    match_table<ASCII_MATCH_BITS>(4), match_table<ASCII_MATCH_BITS>(5), match_table<ASCII_MATCH_BITS>(6)};

constexpr uint32_t longest_ascii_code() {
    uint32_t bits = 0;
    for (const uint8_t b : ASCII_CODE_BITS) bits = b > bits ? b : bits;
    return bits;
}

// The longest token: flag, length code, extra bits, distance code, low part.
constexpr uint32_t LONGEST_TOKEN_BITS = 1 + 7 + 8 + 8 + 6;
constexpr uint32_t LONGEST_ASCII_LITERAL_BITS = 1 + longest_ascii_code();
// A fast step: three or six binary literals, or up to two and a match; or up
// to four ASCII table entries (eight literals, and one byte stored past
// them) and a match when the bits left hold one.  Each fits in the bits a
// refill leaves, and a step starts with room for its literals and a match
// before the limit's own 517 bytes of slack.
constexpr uint32_t STEP_LITERALS = 10;
static_assert(2 * 3 * 9 <= 56 && 2 * 9 + LONGEST_TOKEN_BITS <= 56, "binary step");
static_assert(4 * LONGEST_ASCII_LITERAL_BITS <= 56 && LONGEST_TOKEN_BITS <= 56, "ASCII step");
static_assert(sizeof(DecodeState::out_buf) >= DECODE_OUT_LIMIT + 518 + 32, "room for one match past the limit");

// ---------------------------------------------------------------------------
// Copying.

// Copies a match with whole-word loads and stores that may run up to 31
// bytes past it, into out_buf's slack, where later bytes overwrite them.
// Every byte a load keeps was written before it: at distances of 16 or
// more 16 bytes at a time, from 8 to 15 8 at a time.  Below 8 the distance's
// bytes are widened in registers to 16 bytes of the pattern, stored at the
// largest multiple of the distance up to 16 apart, so that no store waits
// for the one before it.  Matches up to 32 bytes, the most common, take no
// loop.
QP_INLINE void copy16(uint8_t *dst, const uint8_t *src) { std::memcpy(dst, src, 16); }
QP_INLINE void copy8(uint8_t *dst, const uint8_t *src) { std::memcpy(dst, src, 8); }

// For a distance d below 8: the bytes 0x01 at every multiple of d (a
// multiply by it repeats d bytes across a word), and the largest multiple
// of d up to 16.
constexpr uint64_t repeat_every(uint32_t d) {
    uint64_t m = 0;
    for (uint32_t at = 0; at < 64; at += 8 * d) m |= uint64_t{1} << at;
    return m;
}
constexpr uint64_t REPEAT[8] = {0, repeat_every(1), repeat_every(2), repeat_every(3),
                                repeat_every(4), repeat_every(5), repeat_every(6), repeat_every(7)};
constexpr uint8_t PATTERN_STEP[8] = {0, 16, 16, 15, 16, 15, 12, 14};
constexpr uint8_t PATTERN_PHASE[8] = {0, 0, 0, 2, 0, 3, 2, 1};  // 8 mod d
static_assert([] {
    for (uint32_t d = 1; d < 8; ++d)
        if (PATTERN_PHASE[d] != 8 % d || PATTERN_STEP[d] != 16 / d * d) return false;
    return true;
}(), "pattern tables");

QP_INLINE void copy_short_distance(uint8_t *dst, uint32_t distance, uint8_t *end) {
    uint64_t v;
    std::memcpy(&v, dst - distance, 8);  // the bytes past the distance's are masked off
    const uint32_t bits = 8 * distance, phase = 8 * uint32_t{PATTERN_PHASE[distance]};
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    v &= mask;
    // The pattern's first 8 bytes, and the 8 after them, which start
    // 8 mod d bytes into it.
    const uint64_t lo = v * REPEAT[distance];
    const uint64_t hi = (((v >> phase) | (v << (bits - phase))) & mask) * REPEAT[distance];
    uint8_t pattern[16];
    std::memcpy(pattern, &lo, 8);
    std::memcpy(pattern + 8, &hi, 8);
    const uint32_t step = PATTERN_STEP[distance];
    do {
        std::memcpy(dst, pattern, 16);
        dst += step;
    } while (dst < end);
}

QP_INLINE void copy_match(uint8_t *dst, const uint8_t *src, uint32_t distance, uint32_t length) {
    uint8_t *const end = dst + length;
    if (distance >= 16) {
        copy16(dst, src);
        copy16(dst + 16, src + 16);
        if (QP_UNLIKELY(length > 32)) {
            if (distance >= length) {
                // No overlap: up to 64 bytes inline, the rest the C
                // library's to copy, in its widest words.
                copy16(dst + 32, src + 32);
                copy16(dst + 48, src + 48);
                if (length > 64) std::memcpy(dst + 64, src + 64, length - 64);
            } else {
                for (uint32_t i = 32; i < length; i += 16) copy16(dst + i, src + i);
            }
        }
    } else if (distance >= 8) {
        copy8(dst, src);
        copy8(dst + 8, src + 8);
        copy8(dst + 16, src + 16);
        copy8(dst + 24, src + 24);
        if (QP_UNLIKELY(length > 32)) {
            dst += 32;
            src += 32;
            do {
                copy8(dst, src);
                dst += 8;
                src += 8;
            } while (dst < end);
        }
    } else {
        copy_short_distance(dst, distance, end);
    }
}

// ---------------------------------------------------------------------------
// The core's working copy of the state, in locals while it runs (stores to
// out_buf could otherwise alias the state's fields).

struct Regs {
    uint64_t bb;          // bit buffer; above bc only 0s or the bits of the bytes at in
    uint32_t bc;          // bits in bb
    const uint8_t *in;    // next input byte
    const uint8_t *in_end;
    const uint8_t *in_fast;  // while in < in_fast, 8 bytes can be loaded at in
    uint8_t *op;          // where the next byte goes
    const uint8_t *first; // the first byte of output (distance limit)
    const uint8_t *limit; // no step begins past it; OUTPUT_SLACK bytes of room follow
    const uint32_t *match_table;  // the mode's and dictionary size's
};

QP_INLINE void consume(Regs &r, uint32_t n) {
    r.bb >>= n;
    r.bc -= n;
}

// Before the header is read any table will do; none is used.
QP_INLINE const uint32_t *match_table_for(uint32_t mode, uint32_t dict_bits) {
    const uint32_t k = dict_bits >= 4 ? dict_bits - 4 : 0;
    return mode == MODE_ASCII ? ASCII_MATCH_TABLES[k].data() : MATCH_TABLES[k].data();
}

// The fast source: a refill makes at least 56 bits available, so every step
// is whole; it stops while 8 input bytes and room for a step remain.
struct FastBits {
    static constexpr bool ALWAYS_WHOLE = true;
    static constexpr bool MULTI_LITERALS = true;
    static constexpr uint32_t RUN = 3;  // binary literals a step can take
    static constexpr uint32_t ASCII_LOOKUPS = 4;  // ASCII table entries a step can take
    static constexpr uint32_t STOP = STOP_FAST_DONE;
    static QP_INLINE bool refill(Regs &r) {
        if (r.in >= r.in_fast || r.op > r.limit - STEP_LITERALS) return false;
        uint64_t v;
        std::memcpy(&v, r.in, 8);
        r.bb |= v << r.bc;
        r.in += (63 - r.bc) >> 3;
        r.bc |= 56;
        return true;
    }
};

// The careful source: byte by byte while there are bytes, one token per
// step, until out_buf reaches its limit.  Bits past the input read as the
// 0s above bc, and token_is_in tells whether a token needed them.
struct CarefulBits {
    static constexpr bool ALWAYS_WHOLE = false;
    static constexpr bool MULTI_LITERALS = false;
    static constexpr uint32_t RUN = 1;
    static constexpr uint32_t ASCII_LOOKUPS = 1;
    static constexpr uint32_t STOP = STOP_OUT_FULL;
    static QP_INLINE bool refill(Regs &r) {
        if (r.op >= r.limit) return false;
        while (r.bc <= 56 && r.in != r.in_end) {
            r.bb |= uint64_t{*r.in++} << r.bc;
            r.bc += 8;
        }
        return true;
    }
};

// The checks.  Each is stated here once and used through QP_CHECK.
template <class Bits>
QP_INLINE bool token_is_in(const Regs &r, uint32_t bits) {
    return Bits::ALWAYS_WHOLE || bits <= r.bc;
}
QP_INLINE bool valid_mode(uint32_t mode) { return mode == MODE_BINARY || mode == MODE_ASCII; }
QP_INLINE bool valid_dict_bits(uint32_t bits) { return bits >= 4 && bits <= 6; }
// A match may reach back to the first output byte and no further.
QP_INLINE bool within_output(const Regs &r, uint32_t distance) {
    return distance <= static_cast<size_t>(r.op - r.first);
}
static_assert((63u << 6) + (1u << 6) <= QUILLPACK_DECODE_HISTORY, "the history holds the longest distance");

// The header: the mode byte, then the dictionary's bit count.  A first byte
// that is no mode is refused as soon as it is there.
QP_INLINE uint32_t header(DecodeState &s, Regs &r) {
    CarefulBits::refill(r);
    if (s.header == 0) {
        QP_CHECK(token_is_in<CarefulBits>(r, 8), STOP_NEED_INPUT);
        const uint32_t mode = static_cast<uint32_t>(r.bb & 0xFF);
        consume(r, 8);
        QP_CHECK(valid_mode(mode), STOP_BAD_HEADER);
        s.mode = mode;
        s.header = 1;
    }
    QP_CHECK(token_is_in<CarefulBits>(r, 8), STOP_NEED_INPUT);
    const uint32_t dict_bits = static_cast<uint32_t>(r.bb & 0xFF);
    consume(r, 8);
    QP_CHECK(valid_dict_bits(dict_bits), STOP_BAD_HEADER);
    s.dict_bits = dict_bits;
    r.match_table = match_table_for(s.mode, dict_bits);
    s.header = 2;
    return STOP_END;  // not used: the tokens follow
}

// Binary literals at the front of bb, up to three (a fast source) or one:
// the position of the first 1 among the flags at bits 0, 9 and 18.
template <class Bits>
QP_INLINE uint32_t literal_run(uint64_t bb) {
    if constexpr (Bits::MULTI_LITERALS) {
        // The multiply gathers bits 0, 9 and 18 at bits 20, 21 and 22; no
        // two of its partial products meet, so nothing carries.
        const uint64_t flags = (((bb & 0x40201) * 0x101010) >> 20) | 8;
        return static_cast<uint32_t>(__builtin_ctzll(flags));
    } else {
        return static_cast<uint32_t>(~bb & 1);
    }
}

// The match table's entry for a match after n (0..2) binary literals (in
// ASCII mode the literals' codes differ in length, and the entry is looked
// up after them).  A
// fast source looks all three up at once and picks one, so that the lookup
// need not wait for n.
template <class Bits>
QP_INLINE uint32_t match_entry_after(const Regs &r, uint32_t n) {
    const uint32_t *const t = r.match_table;
    constexpr uint32_t MASK = (1u << MATCH_BITS) - 1;
    if constexpr (Bits::MULTI_LITERALS) {
        const uint32_t e0 = t[(r.bb >> 1) & MASK], e1 = t[(r.bb >> 10) & MASK], e2 = t[(r.bb >> 19) & MASK];
        // Selected by the flags themselves, not by n (conditional moves).
        (void)n;
        uint32_t e = e2;
        if (r.bb & (uint64_t{1} << 9)) e = e1;
        if (r.bb & 1) e = e0;
        return e;
    } else {
        return t[(r.bb >> (1 + 9 * n)) & MASK];
    }
}

// The token grammar.  A literal is a 0 flag and the byte (8 plain bits, or
// its ASCII code); a match is a 1 flag, the length's group code and extra
// bits, the distance code of the high part and the low part (2 bits for
// length 2, else dict_bits); the end code is a match of length 519 without
// a distance.
template <uint32_t Mode, class Bits>
QP_INLINE uint32_t tokens(Regs &r) {
    for (;;) {
        if (!Bits::refill(r)) return Bits::STOP;
        uint32_t skip = 0, e;  // a match's entry, after `skip` bits of literals
        if constexpr (Mode == MODE_BINARY) {
            // The literals before the next 1 flag, none or more: up to three
            // in a fast step, which writes all three bytes and keeps those
            // that count, one in a careful one.  Taking none the same way
            // spares a branch the data decides.  Unless a fast step took
            // three, a match follows at once.
            const uint32_t n = literal_run<Bits>(r.bb);
            QP_CHECK(token_is_in<Bits>(r, 9 * n), STOP_NEED_INPUT);
            uint8_t *const at = r.op;  // bytes past the kept ones are overwritten later
            at[0] = static_cast<uint8_t>(r.bb >> 1);
            at[1] = static_cast<uint8_t>(r.bb >> 10);
            at[2] = static_cast<uint8_t>(r.bb >> 19);
            r.op += n;
            if (QP_UNLIKELY(n == Bits::RUN)) {
                consume(r, 9 * n);
                if constexpr (Bits::RUN == 3) {
                    // After three, the bits left hold three more.
                    if (literal_run<Bits>(r.bb) == 3 && r.op <= r.limit - STEP_LITERALS) {
                        uint8_t *const next = r.op;
                        next[0] = static_cast<uint8_t>(r.bb >> 1);
                        next[1] = static_cast<uint8_t>(r.bb >> 10);
                        next[2] = static_cast<uint8_t>(r.bb >> 19);
                        r.op += 3;
                        consume(r, 27);
                    }
                }
                continue;
            }
            skip = 9 * n;
            e = match_entry_after<Bits>(r, n);
        } else {
            // The literals before the next 1 flag: a careful step takes
            // one; a fast one takes each entry's one or two, for up to
            // ASCII_LOOKUPS entries.  Both bytes are stored; a second that
            // does not count is overwritten later.
            if ((r.bb & 1) == 0) {
                for (uint32_t k = 0;;) {
                    const uint32_t le = ASCII_TABLE[(r.bb >> 1) & ((1u << ASCII_BITS) - 1)];
                    const uint32_t second = (le >> 4) & 15;
                    const uint32_t used = Bits::MULTI_LITERALS ? le & 15 : ASCII_LITERAL_BITS[le >> 8];
                    QP_CHECK(token_is_in<Bits>(r, used), STOP_NEED_INPUT);
                    r.op[0] = static_cast<uint8_t>(le >> 8);
                    r.op[1] = ASCII_SECOND[second];
                    r.op += Bits::MULTI_LITERALS ? 1 + (second != 0) : 1;
                    consume(r, used);
                    if (++k == Bits::ASCII_LOOKUPS || (r.bb & 1) != 0) break;
                }
                // A match that follows in the bits left is decoded in the
                // same step.
                if (!Bits::MULTI_LITERALS || (r.bb & 1) == 0 || r.bc < LONGEST_TOKEN_BITS) continue;
            }
        }
        if constexpr (Mode != MODE_BINARY) {
            // The index after the flag, in place at bit 1, is half the
            // entry's byte offset: one mask, no shift, before the load.
            const size_t offset = static_cast<size_t>(r.bb & (((1u << ASCII_MATCH_BITS) - 1) << 1)) * 2;
            std::memcpy(&e, reinterpret_cast<const unsigned char *>(r.match_table) + offset, sizeof e);
        }

        const uint64_t bb = r.bb >> skip;
        const uint32_t low_bits = (e >> MATCH_LOW_SHIFT) & 7;
        uint32_t length = e >> MATCH_LENGTH_SHIFT;
        uint32_t used, low_at, distance;
        if (e & MATCH_FULL) {
            used = e & 0x1F;
            low_at = used - low_bits;
            distance = (e >> MATCH_DIST_SHIFT) & 0x1FFF;
        } else {
            const uint32_t extra = (e >> MATCH_DIST_SHIFT) & 0xF;
            used = e & 0x1F;
            length += static_cast<uint32_t>(bb >> used) & LOW_BITS_MASK[extra];
            used += extra;
            if (QP_UNLIKELY(length == END_LENGTH)) {
                QP_CHECK(token_is_in<Bits>(r, skip + used), STOP_NEED_INPUT);
                consume(r, skip + used);
                return STOP_END;
            }
            const uint32_t hi = DISTANCE_TABLE[(bb >> used) & 0xFF];
            low_at = used + (hi & 0xFF);
            used = low_at + low_bits;
            distance = ((hi >> 8) << low_bits) + 1;
        }
        QP_CHECK(token_is_in<Bits>(r, skip + used), STOP_NEED_INPUT);
        consume(r, skip + used);
        distance += static_cast<uint32_t>(bb >> low_at) & ((1u << low_bits) - 1);
        QP_CHECK(within_output(r, distance), STOP_BAD_DISTANCE);
        copy_match(r.op, r.op - distance, distance, length);
        r.op += length;
    }
}

// Works on a copy that lives in registers and writes it back once.
template <uint32_t Mode>
QP_INLINE uint32_t fast_then_careful(Regs &regs) {
    Regs r = regs;
    uint32_t stop = tokens<Mode, FastBits>(r);
    if (stop == STOP_FAST_DONE) stop = tokens<Mode, CarefulBits>(r);
    regs = r;
    return stop;
}

// The two builds of the loop: the same source, compiled for two targets.
template <uint32_t Mode>
uint32_t tokens_portable(Regs &r) {
    return fast_then_careful<Mode>(r);
}
#ifdef QP_X86_DISPATCH
template <uint32_t Mode>
__attribute__((target("bmi,bmi2"))) uint32_t tokens_bmi2(Regs &r) {
    return fast_then_careful<Mode>(r);
}
#endif

uint32_t run_tokens(uint32_t cpu, uint32_t mode, Regs &r) {
#ifdef QP_X86_DISPATCH
    if (cpu == DECODE_CPU_BMI2) return mode == MODE_BINARY ? tokens_bmi2<MODE_BINARY>(r) : tokens_bmi2<MODE_ASCII>(r);
#endif
    (void)cpu;
    return mode == MODE_BINARY ? tokens_portable<MODE_BINARY>(r) : tokens_portable<MODE_ASCII>(r);
}

// Room a step may write past Regs::limit: up to ten literals and a match
// of 518 bytes, whose copy runs up to 31 bytes further.
constexpr uint32_t OUTPUT_SLACK = 1024;
static_assert(sizeof(DecodeState::out_buf) - DECODE_OUT_LIMIT >= OUTPUT_SLACK, "out_buf's slack");
static_assert(STEP_LITERALS + 518 + 32 <= OUTPUT_SLACK, "a step fits the slack");

// Runs the core over the input [in, in_end) into the output at op, where
// first is the first output byte and no step begins past limit, and records
// why it stopped; `in` and `op` move past the bytes taken and made.
uint32_t run_core(DecodeState &s, const uint8_t *&in, const uint8_t *in_end, uint8_t *&op,
                  const uint8_t *first, const uint8_t *limit) {
    const uint8_t *const in_fast = in_end - in >= 8 ? in_end - 7 : in;
    Regs r{s.bitbuf, s.bitcount, in, in_end, in_fast, op, first, limit, match_table_for(s.mode, s.dict_bits)};
    uint32_t stop = STOP_END;
    if (s.header < 2) stop = header(s, r);
    if (s.header == 2) stop = run_tokens(s.cpu, s.mode, r);
    s.bitbuf = r.bb & ((uint64_t{1} << r.bc) - 1);
    s.bitcount = r.bc;
    s.loaded += static_cast<uint64_t>(r.in - in);
    in = r.in;
    op = r.op;
    s.stop = stop;
    return stop;
}

// The core into out_buf, after its history.
uint32_t run_window(DecodeState &s, const uint8_t *&in, const uint8_t *in_end) {
    uint8_t *op = s.out_buf + s.out_pos;
    const uint32_t stop = run_core(s, in, in_end, op, s.out_buf + s.out_first, s.out_buf + DECODE_OUT_LIMIT);
    s.out_pos = static_cast<uint32_t>(op - s.out_buf);
    return stop;
}

void reset(DecodeState &s, uint32_t cpu) {
    s.loaded = s.out_total = 0;
    s.bitbuf = 0;
    s.bitcount = 0;
    s.stop = STOP_NEED_INPUT;
    s.header = s.mode = s.dict_bits = 0;
    s.out_pos = s.out_start = s.out_first = QUILLPACK_DECODE_HISTORY;
    s.cpu = cpu;
}

// Once everything decoded has been handed over: keeps the history in front.
void slide(DecodeState &s) {
    const uint32_t drop = s.out_pos - QUILLPACK_DECODE_HISTORY;
    std::memmove(s.out_buf, s.out_buf + drop, QUILLPACK_DECODE_HISTORY);
    s.out_pos = s.out_start = QUILLPACK_DECODE_HISTORY;
    s.out_first = s.out_first > drop ? s.out_first - drop : 0;
}

// Stream bytes used: everything taken, less the whole bytes still in the
// bit buffer; those belong to no token yet, except while the core waits
// for the rest of a token (or the input ended inside one).
uint64_t input_used(const DecodeState &s) {
    const bool inside_token = s.stop == STOP_NEED_INPUT || s.stop == STOP_TRUNCATED;
    return s.loaded - (inside_token ? 0 : s.bitcount / 8);
}

// ---------------------------------------------------------------------------
// quillpack_decode_stream's driver.

// Refills in_buf; false once the input has ended.
bool read_input(DecodeState &s) {
    if (s.input_ended) return false;
    uint32_t asked = QUILLPACK_DECODE_IN_SIZE;
    const uint32_t got = s.read_fn(s.in_buf, &asked, s.param);
    if (got == 0 || got > QUILLPACK_DECODE_IN_SIZE) {
        s.input_ended = 1;
        return false;
    }
    s.in_pos = 0;
    s.in_len = got;
    return true;
}

// Hands the data not yet written to write_fn.
bool write_pending(DecodeState &s) {
    const uint32_t count = s.out_pos - s.out_start;
    if (count == 0) return true;
    uint32_t size = count;  // the callee may not keep or change it
    if (s.write_fn(s.out_buf + s.out_start, &size, s.param) != count) return false;
    s.out_total += count;
    s.out_start = s.out_pos;
    return true;
}

uint32_t decode_with_functions(DecodeState &s) {
    for (;;) {
        const uint8_t *in = s.in_buf + s.in_pos;
        const uint32_t stop = run_window(s, in, s.in_buf + s.in_len);
        s.in_pos = static_cast<uint32_t>(in - s.in_buf);
        if (stop == STOP_OUT_FULL) {
            if (!write_pending(s)) return QUILLPACK_WRITE_FAILED;
            slide(s);
        } else if (stop == STOP_NEED_INPUT) {
            if (!read_input(s)) {
                s.stop = STOP_TRUNCATED;
                break;
            }
        } else {
            break;
        }
    }
    // Data decoded before a fault goes out too; the caller decides whether
    // to keep it.
    if (!write_pending(s)) return QUILLPACK_WRITE_FAILED;
    if (s.stop != STOP_END) return s.stop;
    // Whole bytes left in the bit buffer or in in_buf, or any further
    // input, follow the stream.
    if (s.bitcount >= 8 || s.in_pos < s.in_len || read_input(s)) return QUILLPACK_TRAILING_DATA;
    return QUILLPACK_OK;
}

// ---------------------------------------------------------------------------
// quillpack_decompress_buffer's driver: the whole stream is at hand, so the
// core reads it where it lies and writes into dst itself, with dst's start
// as the distance limit, until less than OUTPUT_SLACK of room is left.  The
// rest goes through out_buf, with dst's last bytes as its history, and is
// copied in as far as it fits.
uint32_t decode_buffer(DecodeState &s, uint8_t *dst, size_t capacity, size_t *dst_size, const uint8_t *in,
                       const uint8_t *in_end) {
    size_t made = 0;
    uint32_t stop = STOP_OUT_FULL;
    if (dst != nullptr && capacity > OUTPUT_SLACK) {
        uint8_t *op = dst;
        stop = run_core(s, in, in_end, op, dst, dst + capacity - OUTPUT_SLACK);
        made = static_cast<size_t>(op - dst);
        s.out_total = made;
        if (stop == STOP_OUT_FULL) {
            const uint32_t keep = made < QUILLPACK_DECODE_HISTORY ? static_cast<uint32_t>(made) : QUILLPACK_DECODE_HISTORY;
            std::memcpy(s.out_buf + QUILLPACK_DECODE_HISTORY - keep, op - keep, keep);
            s.out_first = QUILLPACK_DECODE_HISTORY - keep;
        }
    }
    while (stop == STOP_OUT_FULL) {
        if (s.out_pos >= DECODE_OUT_LIMIT) slide(s);
        stop = run_window(s, in, in_end);
        const uint32_t count = s.out_pos - s.out_start;
        if (dst != nullptr) {
            if (count > capacity - made) {
                std::memcpy(dst + made, s.out_buf + s.out_start, capacity - made);
                *dst_size = capacity;
                return QUILLPACK_DST_TOO_SMALL;
            }
            std::memcpy(dst + made, s.out_buf + s.out_start, count);
        }
        made += count;
        s.out_total += count;
        s.out_start = s.out_pos;
    }
    *dst_size = made;
    if (stop == STOP_NEED_INPUT) s.stop = stop = STOP_TRUNCATED;
    if (stop != STOP_END) return stop;
    return s.bitcount >= 8 || in != in_end ? QUILLPACK_TRAILING_DATA : QUILLPACK_OK;
}

}  // namespace

uint32_t decode_cpu_best() { return cpu_has_bmi2() ? DECODE_CPU_BMI2 : DECODE_CPU_PORTABLE; }

bool decode_cpu_runs(uint32_t cpu) { return cpu == DECODE_CPU_PORTABLE || cpu == decode_cpu_best(); }

uint32_t decode_stream_on(uint32_t cpu, ReadFn read_fn, WriteFn write_fn, QuillpackDecodeWork *work,
                          void *param) {
    DecodeState &s = *decode_state(work);
    reset(s, cpu);
    s.read_fn = read_fn;
    s.write_fn = write_fn;
    s.param = param;
    s.in_pos = s.in_len = 0;
    s.input_ended = 0;
    return decode_with_functions(s);
}

void decode_begin_on(uint32_t cpu, QuillpackDecodeWork *work) { reset(*decode_state(work), cpu); }

uint32_t decompress_buffer_on(uint32_t cpu, unsigned char *dst, size_t dst_capacity, size_t *dst_size,
                              const unsigned char *src, size_t src_size, size_t *src_used,
                              QuillpackDecodeWork *work) {
    DecodeState &s = *decode_state(work);
    reset(s, cpu);
    const uint32_t result = decode_buffer(s, dst, dst == nullptr ? 0 : dst_capacity, dst_size, src, src + src_size);
    *src_used = static_cast<size_t>(input_used(s));
    return result;
}

}  // namespace quillpack

using quillpack::DecodeState;

extern "C" uint32_t quillpack_decode_stream(ReadFn read_fn, WriteFn write_fn, QuillpackDecodeWork *work,
                                            void *param) {
    return quillpack::decode_stream_on(quillpack::decode_cpu_best(), read_fn, write_fn, work, param);
}

extern "C" uint32_t quillpack_decode_begin(QuillpackDecodeWork *work) {
    quillpack::decode_begin_on(quillpack::decode_cpu_best(), work);
    return QUILLPACK_OK;
}

extern "C" uint32_t quillpack_decompress_buffer(unsigned char *dst, size_t dst_capacity, size_t *dst_size,
                                                const unsigned char *src, size_t src_size, size_t *src_used,
                                                QuillpackDecodeWork *work) {
    return quillpack::decompress_buffer_on(quillpack::decode_cpu_best(), dst, dst_capacity, dst_size, src,
                                           src_size, src_used, work);
}

extern "C" uint32_t quillpack_decode_push(QuillpackDecodeWork *work, const unsigned char **in, size_t *in_left,
                                          unsigned char **out, size_t *out_left) {
    using namespace quillpack;
    DecodeState &s = *decode_state(work);
    const uint8_t *const start = *in;
    const uint8_t *const end = start + *in_left;
    const uint8_t *p = start;
    uint32_t result;
    for (bool ran = false;; ran = true) {
        const uint32_t pending = s.out_pos - s.out_start;
        const uint32_t n = *out_left < pending ? static_cast<uint32_t>(*out_left) : pending;
        if (n != 0) {
            std::memcpy(*out, s.out_buf + s.out_start, n);
            *out += n;
            *out_left -= n;
            s.out_start += n;
            s.out_total += n;
        }
        if (n < pending) {
            result = QUILLPACK_OUTPUT_FULL;
            break;
        }
        if (s.stop != STOP_NEED_INPUT && s.stop != STOP_OUT_FULL) {
            result = s.stop;  // the end code, or a fault
            break;
        }
        if (s.stop == STOP_NEED_INPUT && ran) {
            result = QUILLPACK_NEED_INPUT;  // the core has taken every byte
            break;
        }
        if (s.out_pos >= DECODE_OUT_LIMIT) slide(s);
        run_window(s, p, end);
    }
    if (result != QUILLPACK_NEED_INPUT) {
        // Whole bytes in the bit buffer that this call took go back to the
        // caller, so that the stream ends exactly where its bytes do.
        const size_t taken = static_cast<size_t>(p - start);
        const uint32_t back = s.bitcount / 8 < taken ? s.bitcount / 8 : static_cast<uint32_t>(taken);
        p -= back;
        s.loaded -= back;
        s.bitcount -= 8 * back;
        s.bitbuf &= (uint64_t{1} << s.bitcount) - 1;
        if (result == STOP_END && p != end) result = QUILLPACK_TRAILING_DATA;
    }
    *in = p;
    *in_left = static_cast<size_t>(end - p);
    return result;
}

extern "C" uint32_t quillpack_decode_end(QuillpackDecodeWork *work, unsigned char **out,
                                         size_t *out_left) {
    using namespace quillpack;
    // A push without input hands out what waits and decodes what the bits
    // already taken still hold.
    const unsigned char *none = nullptr;
    size_t none_left = 0;
    const uint32_t result = quillpack_decode_push(work, &none, &none_left, out, out_left);
    if (result == QUILLPACK_OUTPUT_FULL) return result;
    DecodeState &s = *decode_state(work);
    if (s.stop == STOP_NEED_INPUT) s.stop = STOP_TRUNCATED;
    return s.stop;
}

extern "C" uint64_t quillpack_decode_in_used(const QuillpackDecodeWork *work) {
    return quillpack::input_used(*quillpack::decode_state(work));
}
extern "C" uint64_t quillpack_decode_out_total(const QuillpackDecodeWork *work) {
    return quillpack::decode_state(work)->out_total;
}
extern "C" uint32_t quillpack_decode_mode(const QuillpackDecodeWork *work) {
    const DecodeState &s = *quillpack::decode_state(work);
    return s.header == 2 ? s.mode : 0;
}
extern "C" uint32_t quillpack_decode_dict_size(const QuillpackDecodeWork *work) {
    const uint32_t bits = quillpack::decode_state(work)->dict_bits;
    return bits == 0 ? 0 : 1u << (bits + 6);
}
