// Encoding loop: gathers the input in blocks of IN_BLOCK_SIZE bytes, walks
// each block's positions and decides between a literal and a match, looking
// one position ahead when a match is short (docs/stream-format.md, sections
// 8.1 to 8.5: these rules fix every byte of the stream).
//
// Window layout while a block is coded (D = dictionary size, block_base =
// MAX_MATCH_LEN + D):
//   0 .. block_base-1           carried over: D bytes of history before the
//                               previous scan end, then the 516 bytes after it
//   block_base .. +4095         the block's input
//   block_base + 4096 .. 8707   never written (none with D = 4096)
// A full block's last MAX_MATCH_LEN bytes are left for the next block, so a
// search there never compares past the input.  After each full block the
// window shifts down by 4096 bytes.
#include <cstring>
#include <type_traits>

#include "bit_writer.h"
#include "codes.h"
#include "internal.h"
#include "match_search.h"

namespace quillpack {

static_assert(sizeof(EncodeState) == 65552, "the size stated with EncodeState");

namespace {

struct Encoder {
    CompressWork *work;
    const uint8_t *win;
    BitWriter out;
    uint32_t scan_pos;

    void send_literal() {
        const uint8_t b = win[scan_pos];
        out.put(work->sym_bits[b], work->sym_codes[b]);
        out.settle();
        ++scan_pos;
    }

    void send_match(uint32_t n, uint32_t d) {
        out.put(work->sym_bits[254 + n], work->sym_codes[254 + n]);
        // Length 2 carries the low 2 bits of the distance; longer matches
        // carry dict_bits of them.
        const uint32_t low_bits = n == 2 ? 2 : work->dict_bits;
        const uint32_t high = d >> low_bits;
        out.put(work->dist_bits[high], work->dist_codes[high]);
        out.put(low_bits, d & ((1u << low_bits) - 1));
        out.settle();
        scan_pos += n;
    }
};

}  // namespace

void encode_begin(CompressWork *work, EncodeState *state) {
    start_output(work);
    state->scan_pos = MAX_MATCH_LEN + work->dict_size;
    state->block = 0;
    index_start(work, &state->index, state->scan_pos);
}

uint8_t *encode_block_input(CompressWork *work) {
    return window_bytes(work) + MAX_MATCH_LEN + work->dict_size;
}

void encode_block(CompressWork *work, EncodeState *state, uint32_t block_fill, bool input_ended) {
    uint8_t *const win = window_bytes(work);
    const uint32_t dict = work->dict_size;
    const uint32_t block_base = MAX_MATCH_LEN + dict;
    const uint32_t block = state->block++;
    if (block == 0 && block_fill == 0) return;  // empty input
    MatchIndex *const index = &state->index;

    const uint32_t scan_end = input_ended ? block_base + block_fill : dict + IN_BLOCK_SIZE;
    // The range a per-block pair index would cover, first to scan_end, is
    // also the range the searches may use (section 8.3): in the first block
    // nothing below the input, and with D = 4096 the second block starts 516
    // positions later, as the first shift brought down 516 positions that
    // hold no input.  From then on the dictionary's reach is the tighter
    // bound.
    uint32_t first;
    if (block == 0) {
        first = state->scan_pos;
    } else if (block == 1 && dict == 4096) {
        first = state->scan_pos - dict + MAX_MATCH_LEN;
    } else {
        first = state->scan_pos - dict;
    }
    // What the window holds past its end is the start of pair_index, and
    // there it must be what that per-block index puts (section 8.6): its
    // slot 0 (whose low byte the last pair of a block that fills the window
    // takes as its second byte), and in a last block whose searches can read
    // past the window, its first slots.  Every call leaves slot 0 so.
    if (input_ended && dict == 4096 && scan_end + MAX_MATCH_LEN > WINDOW_SIZE + 1) {
        pair_head_slots(work, first, scan_end + 1);
    } else if (input_ended || dict == 4096) {
        work->pair_index[0] = pair_first_slot(work, first, scan_end + 1);
    }

    Encoder enc{work, win, BitWriter(work), state->scan_pos};
    // From the third block on (the second but with D = 4096) every search
    // reaches back to p - dict + 1 and first is never the bound: the loop
    // is made once for each case (2% fewer instructions on text).
    auto code = [&](auto reach_is_bound) {
        // Positions are indexed two behind the search: p - 1 is never a
        // candidate.
        auto search = [&](uint32_t p, uint32_t least, uint32_t *distance) {
            index_insert(work, index, p - 1);
            const uint32_t reach = p - dict + 1;
            const uint32_t lo = decltype(reach_is_bound)::value || reach > first ? reach : first;
            return index_search(work, index, p, lo, least, distance);
        };

        while (enc.scan_pos < scan_end) {
            uint32_t d = 0;
            uint32_t n = search(enc.scan_pos, 2, &d);
            if (n == 0) {  // rules 1 and 2: no pair farther than SHORT_MATCH_LIMIT is offered
                enc.send_literal();
                continue;
            }
            // A match, possibly taken over from a look-ahead: the rules of
            // section 8.4 from rule 3 on.
            for (;;) {
                if (input_ended && enc.scan_pos + n > scan_end) {
                    // Cut at the last input byte (section 8.4, rule 3).
                    n = scan_end - enc.scan_pos;
                    if (n < 2 || (n == 2 && d >= SHORT_MATCH_LIMIT))
                        enc.send_literal();
                    else
                        enc.send_match(n, d);
                    break;
                }
                if (n >= GREEDY_LENGTH || enc.scan_pos + 1 >= scan_end) {  // rules 4 and 5
                    enc.send_match(n, d);
                    break;
                }
                // Rule 6: the next position replaces this match only with
                // n + 2 bytes, or n + 1 when this one is farther than
                // NEAR_MATCH_LIMIT: only that is searched for.
                const uint32_t least = d <= NEAR_MATCH_LIMIT ? n + 2 : n + 1;
                uint32_t next_d = 0;
                const uint32_t m = search(enc.scan_pos + 1, least, &next_d);
                if (m == 0) {
                    enc.send_match(n, d);
                    break;
                }
                // The next position is better: a literal, then decide on it.
                enc.send_literal();
                n = m;
                d = next_d;
            }
            work->match_distance = d;
        }
    };
    if (block >= 2 || (block == 1 && dict != 4096))
        code(std::true_type{});
    else
        code(std::false_type{});
    enc.out.drain();
    state->scan_pos = enc.scan_pos;

    if (input_ended) return;
    // Shift down by one block; with D = 4096 source and destination
    // overlap, and a forward copy is right as the destination is lower.
    std::memmove(win, win + IN_BLOCK_SIZE, block_base);
    state->scan_pos -= IN_BLOCK_SIZE;
    index_shift(work, index);
}

void encode_finish(CompressWork *work, EncodeState *) { finish_output(work); }

uint32_t read_block(CompressWork *work, bool *input_ended) {
    uint8_t *const input = encode_block_input(work);
    // A result of 0 (or one past the count asked, which breaks the read
    // contract) ends the input for good.
    uint32_t block_fill = 0;
    while (!*input_ended && block_fill < IN_BLOCK_SIZE) {
        const uint32_t asked = IN_BLOCK_SIZE - block_fill;
        uint32_t count = asked;
        const uint32_t got = work->read_fn(input + block_fill, &count, work->param);
        if (got == 0 || got > asked) {
            *input_ended = true;
        } else {
            block_fill += got;
        }
    }
    return block_fill;
}

void encode_input(CompressWork *work) {
    EncodeState state;
    bool input_ended = false;

    encode_begin(work, &state);
    while (!input_ended) {
        const uint32_t block_fill = read_block(work, &input_ended);
        encode_block(work, &state, block_fill, input_ended);
    }
    encode_finish(work, &state);
}

}  // namespace quillpack
