// Decoder: reads a stream through the caller's read function and hands the
// data to the caller's write function.
//
// Bits are taken from a 64-bit buffer, bit 0 first.  Prefix codes are looked
// up by the next bits in tables built at compile time from the same code
// lengths the compressor uses.  Past the end of the input the bit buffer is
// filled with zero bits that are counted apart (pad_bits), so a token that
// needs them shows as truncated input.
//
// out_buf keeps QUILLPACK_DECODE_HISTORY bytes of history in front of the data not yet
// written, so a match can always reach as far back as the format allows.
#include <cstring>

#include "codes.h"
#include "decode_state.h"
#include "quillpack/compress.h"

namespace quillpack {
namespace {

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

constexpr auto ASCII_TABLE = decode_table<256, 13>(ASCII_CODE_BITS, ASCII_CODES);
constexpr auto LENGTH_TABLE = decode_table<16, 7>(LENGTH_CODE_BITS, LENGTH_CODES);
constexpr auto DISTANCE_TABLE = decode_table<64, 8>(DISTANCE_CODE_BITS, DISTANCE_CODES);

// The fast path's length lookup: indexed by the next MATCH_BITS bits after
// the flag.  An entry holds the bits it covers in its low 5 bits, the extra
// bits still to read in bits 8..11 and a length in bits 16..25.  Where a
// group's extra bits fit in the index they are folded in and the entry holds
// the exact length; otherwise the group's first length.
constexpr uint32_t MATCH_BITS = 10;
constexpr std::array<uint32_t, (1u << MATCH_BITS)> match_table() {
    std::array<uint32_t, (1u << MATCH_BITS)> table{};
    for (uint32_t g = 0; g < 16; ++g) {
        const uint32_t bits = LENGTH_CODE_BITS[g], extra = LENGTH_EXTRA_BITS[g];
        const uint32_t folded = bits + extra <= MATCH_BITS ? extra : 0;
        const uint32_t used = bits + folded;
        for (uint32_t x = 0; x < (1u << folded); ++x)
            for (uint32_t fill = 0; fill < (1u << (MATCH_BITS - used)); ++fill)
                table[LENGTH_CODES[g] | (x << bits) | (fill << used)] =
                    used | ((extra - folded) << 8) | ((LENGTH_BASE[g] + x) << 16);
    }
    return table;
}
constexpr auto MATCH_TABLE = match_table();

constexpr uint32_t shortest_ascii_code() {
    uint32_t bits = 16;
    for (const uint8_t b : ASCII_CODE_BITS) bits = b < bits ? b : bits;
    return bits;
}

constexpr uint32_t OUT_LIMIT = QUILLPACK_DECODE_HISTORY + QUILLPACK_DECODE_OUT_SIZE;
constexpr uint32_t LONGEST_TOKEN_BITS = 1 + 7 + 8 + 8 + 6;
static_assert(sizeof(DecodeState::out_buf) >= OUT_LIMIT + 518 + 16, "room for one match past the limit");

// Copies in 16-byte steps, each reading only bytes written before it; a
// distance below 16 is widened to its first multiple of at least 16 once
// that many bytes exist.  Steps may run up to 15 bytes past the match,
// inside out_buf's slack, and are overwritten later.
inline void copy_match(uint8_t *dst, uint32_t distance, uint32_t length) {
    constexpr uint32_t STEP = 16;
    const uint8_t *src = dst - distance;
    uint32_t i = 0;
    uint32_t step = distance;
    if (distance < STEP) {
        step = distance * ((STEP + distance - 1) / distance);
        for (; i < step && i < length; ++i) dst[i] = src[i];
    }
    const uint8_t *from = dst - step;
    for (; i < length; i += STEP) std::memcpy(dst + i, from + i, STEP);
}

struct Decoder {
    DecodeState *w;
    uint64_t bitbuf = 0;
    uint32_t bitcount = 0;
    uint32_t pad_bits = 0;  // zero bits appended past the end of the input
    uint64_t total_read = 0;

    // Refills in_buf when it is empty; false once the input has ended.
    bool fill_input() {
        if (w->input_ended) return false;
        uint32_t asked = QUILLPACK_DECODE_IN_SIZE;
        const uint32_t got = w->read_fn(w->in_buf, &asked, w->param);
        if (got == 0 || got > QUILLPACK_DECODE_IN_SIZE) {
            w->input_ended = 1;
            return false;
        }
        w->in_pos = 0;
        w->in_len = got;
        total_read += got;
        return true;
    }

    // Makes at least 57 bits available (real or padding).
    void refill() {
        if (w->in_len - w->in_pos >= 8) {
            uint64_t v;
            std::memcpy(&v, w->in_buf + w->in_pos, 8);
            bitbuf |= v << bitcount;
            w->in_pos += (63 - bitcount) >> 3;
            bitcount |= 56;
            return;
        }
        while (bitcount <= 56) {
            uint64_t byte = 0;
            if (w->in_pos < w->in_len || fill_input()) {
                byte = w->in_buf[w->in_pos++];
            } else {
                pad_bits += 8;
            }
            bitbuf |= byte << bitcount;
            bitcount += 8;
        }
    }

    uint32_t peek(uint32_t n) const { return static_cast<uint32_t>(bitbuf & ((uint64_t{1} << n) - 1)); }
    void drop(uint32_t n) {
        bitbuf >>= n;
        bitcount -= n;
    }
    uint32_t take(uint32_t n) {
        const uint32_t v = peek(n);
        drop(n);
        return v;
    }
    bool overran() const { return bitcount < pad_bits; }

    // Hands the pending output over and keeps the history in front.
    bool flush(bool last) {
        const uint32_t count = w->out_pos - w->out_start;
        if (count != 0) {
            uint32_t size = count;  // the callee may not keep or change it
            if (w->write_fn(w->out_buf + w->out_start, &size, w->param) != count) return false;
            w->out_total += count;
            w->out_start = w->out_pos;
        }
        if (!last) {
            std::memmove(w->out_buf, w->out_buf + w->out_pos - QUILLPACK_DECODE_HISTORY, QUILLPACK_DECODE_HISTORY);
            w->out_pos = w->out_start = QUILLPACK_DECODE_HISTORY;
        }
        return true;
    }

    // A match's distance may reach back to the first output byte and no
    // further; after the first flush the history is always full.
    bool reaches_before_start(uint32_t distance) const {
        return w->out_total == 0 && distance > w->out_pos - QUILLPACK_DECODE_HISTORY;
    }

    enum class Stop { Paused, End, BadDistance };
    template <uint32_t Mode>
    Stop fast_tokens();
    uint32_t run();
};

// Decodes tokens while in_buf holds 8 more bytes and out_buf has room, so
// neither padding nor a flush can come up; the state lives in locals because
// stores to out_buf could alias the work area's fields.  Each round refills
// to at least 56 bits, then takes literals while a whole token still fits,
// then at most one match.  It starts only with room for the most literals a
// round can take, so only a round's last token can cross OUT_LIMIT and
// flushes fall exactly where the careful path puts them.
template <uint32_t Mode>
Decoder::Stop Decoder::fast_tokens() {
    constexpr uint32_t LITERAL_MIN_BITS = 1 + (Mode == MODE_BINARY ? 8 : shortest_ascii_code());
    constexpr uint32_t ROUND_LITERALS = (63 - LONGEST_TOKEN_BITS) / LITERAL_MIN_BITS + 1;
    const uint8_t *const in = w->in_buf;
    const uint32_t in_len = w->in_len;
    uint8_t *const out = w->out_buf;
    const uint32_t dict_bits = w->dict_bits;
    const bool at_start = w->out_total == 0;  // no flush yet: history is not full
    uint32_t in_pos = w->in_pos, out_pos = w->out_pos;
    uint64_t bb = bitbuf;
    uint32_t bc = bitcount;
    Stop stop = Stop::Paused;

    while (in_len - in_pos >= 8 && out_pos < OUT_LIMIT - ROUND_LITERALS) {
        uint64_t v;
        std::memcpy(&v, in + in_pos, 8);
        bb |= v << bc;
        in_pos += (63 - bc) >> 3;
        bc |= 56;

        while ((bb & 1) == 0) {
            if constexpr (Mode == MODE_BINARY) {
                out[out_pos++] = static_cast<uint8_t>(bb >> 1);
                bb >>= 9;
                bc -= 9;
            } else {
                const Entry e = ASCII_TABLE[(bb >> 1) & 0x1FFF];
                out[out_pos++] = static_cast<uint8_t>(entry_symbol(e));
                bb >>= 1 + entry_bits(e);
                bc -= 1 + entry_bits(e);
            }
            if (bc < LONGEST_TOKEN_BITS) break;
        }
        if (bc < LONGEST_TOKEN_BITS) continue;  // the next token may need a refill

        const uint32_t e = MATCH_TABLE[(bb >> 1) & ((1u << MATCH_BITS) - 1)];
        bb >>= 1 + (e & 0x1F);
        bc -= 1 + (e & 0x1F);
        const uint32_t extra = (e >> 8) & 0xF;
        const uint32_t length = (e >> 16) + static_cast<uint32_t>(bb & ((uint64_t{1} << extra) - 1));
        bb >>= extra;
        bc -= extra;
        if (length == END_LENGTH) {
            stop = Stop::End;
            break;
        }
        const Entry hi = DISTANCE_TABLE[bb & 0xFF];
        bb >>= entry_bits(hi);
        bc -= entry_bits(hi);
        const uint32_t low_bits = length == 2 ? 2 : dict_bits;
        const uint32_t distance =
            ((entry_symbol(hi) << low_bits) | static_cast<uint32_t>(bb & ((uint64_t{1} << low_bits) - 1))) + 1;
        bb >>= low_bits;
        bc -= low_bits;
        if (at_start && distance > out_pos - QUILLPACK_DECODE_HISTORY) {
            stop = Stop::BadDistance;
            break;
        }
        copy_match(out + out_pos, distance, length);
        out_pos += length;
    }
    w->in_pos = in_pos;
    w->out_pos = out_pos;
    bitbuf = bb;
    bitcount = bc;
    return stop;
}

uint32_t Decoder::run() {
    refill();
    // Header: the mode byte and the dictionary's bit count.  A lone first
    // byte that is no mode is already a foreign header.
    const uint32_t header_bits = bitcount - pad_bits;
    const uint32_t mode = take(8), dict_bits = take(8);
    if (header_bits >= 8 && mode > MODE_ASCII) return QUILLPACK_DECODE_BAD_HEADER;
    if (header_bits < 16) return QUILLPACK_DECODE_TRUNCATED;
    if (dict_bits < 4 || dict_bits > 6) return QUILLPACK_DECODE_BAD_HEADER;
    w->mode = mode;
    w->dict_bits = dict_bits;

    for (;;) {
        const Stop stop = mode == MODE_BINARY ? fast_tokens<MODE_BINARY>() : fast_tokens<MODE_ASCII>();
        if (stop == Stop::End) break;
        if (stop == Stop::BadDistance) return QUILLPACK_DECODE_BAD_DISTANCE;
        if (w->out_pos >= OUT_LIMIT) {
            if (!flush(false)) return QUILLPACK_DECODE_WRITE_FAILED;
            continue;
        }

        // One token with the careful refill, near the end of in_buf or of
        // the room in out_buf.
        if (bitcount < LONGEST_TOKEN_BITS) refill();
        if ((bitbuf & 1) == 0) {  // literal
            uint32_t byte;
            if (mode == MODE_BINARY) {
                byte = static_cast<uint32_t>(bitbuf >> 1) & 0xFF;
                drop(9);
            } else {
                const Entry e = ASCII_TABLE[(bitbuf >> 1) & 0x1FFF];
                byte = entry_symbol(e);
                drop(1u + entry_bits(e));
            }
            if (overran()) return QUILLPACK_DECODE_TRUNCATED;
            w->out_buf[w->out_pos++] = static_cast<uint8_t>(byte);
        } else {
            const Entry g = LENGTH_TABLE[(bitbuf >> 1) & 0x7F];
            drop(1u + entry_bits(g));
            const uint32_t group = entry_symbol(g);
            const uint32_t length = LENGTH_BASE[group] + take(LENGTH_EXTRA_BITS[group]);
            if (length == END_LENGTH) break;
            const Entry hi = DISTANCE_TABLE[bitbuf & 0xFF];
            drop(entry_bits(hi));
            const uint32_t low_bits = length == 2 ? 2 : dict_bits;
            const uint32_t distance = ((entry_symbol(hi) << low_bits) | take(low_bits)) + 1;
            if (overran()) return QUILLPACK_DECODE_TRUNCATED;
            if (reaches_before_start(distance)) return QUILLPACK_DECODE_BAD_DISTANCE;
            copy_match(w->out_buf + w->out_pos, distance, length);
            w->out_pos += length;
        }
        if (w->out_pos >= OUT_LIMIT && !flush(false)) return QUILLPACK_DECODE_WRITE_FAILED;
    }
    if (overran()) return QUILLPACK_DECODE_TRUNCATED;

    // The end code: the rest of its byte is padding.  Whole bytes left in the
    // bit buffer or in in_buf, or any further input, follow the stream.
    const uint32_t real_bits = bitcount - pad_bits;
    const uint32_t unread = w->in_len - w->in_pos + real_bits / 8;
    w->in_used = total_read - unread;
    if (!flush(true)) return QUILLPACK_DECODE_WRITE_FAILED;
    if (unread != 0) return QUILLPACK_DECODE_TRAILING_DATA;
    if (fill_input()) return QUILLPACK_DECODE_TRAILING_DATA;
    return QUILLPACK_DECODE_OK;
}

}  // namespace
}  // namespace quillpack

extern "C" uint32_t quillpack_decode_stream(ReadFn read_fn, WriteFn write_fn,
                                            QuillpackDecodeWork *opaque, void *param) {
    quillpack::DecodeState *const work = quillpack::decode_state(opaque);
    work->read_fn = read_fn;
    work->write_fn = write_fn;
    work->param = param;
    work->in_used = work->out_total = 0;
    work->mode = work->dict_bits = 0;
    work->in_pos = work->in_len = 0;
    work->input_ended = 0;
    work->out_pos = work->out_start = QUILLPACK_DECODE_HISTORY;

    quillpack::Decoder dec{work};
    const uint32_t result = dec.run();
    if (result != QUILLPACK_DECODE_OK && result != QUILLPACK_DECODE_TRAILING_DATA && result != QUILLPACK_DECODE_WRITE_FAILED) {
        // Hand over what was decoded before the fault; the caller decides
        // whether to keep it.
        if (!dec.flush(true)) return QUILLPACK_DECODE_WRITE_FAILED;
        // Whole bytes still in the bit buffer were read but not used.
        const uint32_t real_bits = dec.bitcount > dec.pad_bits ? dec.bitcount - dec.pad_bits : 0;
        work->in_used = dec.total_read - (work->in_len - work->in_pos) - real_bits / 8;
    }
    return result;
}

extern "C" const char *quillpack_decode_result_text(uint32_t result) {
    switch (result) {
    case QUILLPACK_DECODE_OK: return "OK";
    case QUILLPACK_DECODE_BAD_HEADER: return "File format not recognized";
    case QUILLPACK_DECODE_BAD_DISTANCE: return "Compressed data is corrupt";
    case QUILLPACK_DECODE_TRUNCATED: return "Unexpected end of input";
    case QUILLPACK_DECODE_TRAILING_DATA: return "Trailing data after the end of the stream";
    case QUILLPACK_DECODE_WRITE_FAILED: return "Write failed";
    default: return "Unknown error";
    }
}

extern "C" uint64_t quillpack_decode_in_used(const QuillpackDecodeWork *work) {
    return quillpack::decode_state(work)->in_used;
}
extern "C" uint64_t quillpack_decode_out_total(const QuillpackDecodeWork *work) {
    return quillpack::decode_state(work)->out_total;
}
extern "C" uint32_t quillpack_decode_mode(const QuillpackDecodeWork *work) {
    return quillpack::decode_state(work)->mode;
}
extern "C" uint32_t quillpack_decode_dict_size(const QuillpackDecodeWork *work) {
    const uint32_t bits = quillpack::decode_state(work)->dict_bits;
    return bits == 0 ? 0 : 1u << (bits + 6);
}
