// Encoding loop: gathers the input in blocks of IN_BLOCK_SIZE bytes, walks
// each block's positions and decides between a literal and a match, looking
// one position ahead when a match is short.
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

#include "bit_writer.h"
#include "codes.h"
#include "internal.h"

namespace quillpack {

namespace {

struct Encoder {
    CompressWork *work;
    uint8_t *win;
    uint32_t scan_pos;

    void send_literal() {
        const uint8_t b = win[scan_pos];
        append_bits(work, work->sym_bits[b], work->sym_codes[b]);
        ++scan_pos;
    }

    void send_match(uint32_t n) {
        const uint32_t d = work->match_distance;
        append_bits(work, work->sym_bits[254 + n], work->sym_codes[254 + n]);
        // Length 2 carries the low 2 bits of the distance; longer matches
        // carry dict_bits of them.
        const uint32_t low_bits = n == 2 ? 2 : work->dict_bits;
        const uint32_t high = d >> low_bits;
        append_bits(work, work->dist_bits[high], work->dist_codes[high]);
        append_bits(work, low_bits, d & ((1u << low_bits) - 1));
        scan_pos += n;
    }
};

}  // namespace

void encode_begin(CompressWork *work, EncodeState *state) {
    start_output(work);
    state->scan_pos = MAX_MATCH_LEN + work->dict_size;
    state->block = 0;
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
    Encoder enc{work, win, state->scan_pos};

    const uint32_t scan_end = input_ended ? block_base + block_fill : dict + IN_BLOCK_SIZE;
    uint32_t first;
    if (block == 0) {
        first = enc.scan_pos;
    } else if (block == 1 && dict == 4096) {
        // The first shift brought down 516 positions that hold no input.
        first = enc.scan_pos - dict + MAX_MATCH_LEN;
    } else {
        first = enc.scan_pos - dict;
    }
    sort_pairs(work, win + first, win + scan_end + 1);

    while (enc.scan_pos < scan_end) {
        uint32_t n = static_cast<uint32_t>(find_match(work, win + enc.scan_pos));
        if (n == 0 || (n == 2 && work->match_distance >= SHORT_MATCH_LIMIT)) {
            enc.send_literal();
            continue;
        }
        // A match, possibly taken over from a look-ahead.
        for (;;) {
            if (input_ended && enc.scan_pos + n > scan_end) {
                // Cut at the last input byte.
                n = scan_end - enc.scan_pos;
                if (n < 2 || (n == 2 && work->match_distance >= SHORT_MATCH_LIMIT))
                    enc.send_literal();
                else
                    enc.send_match(n);
                break;
            }
            if (n >= GREEDY_LENGTH || enc.scan_pos + 1 >= scan_end) {
                enc.send_match(n);
                break;
            }
            const uint32_t k = work->match_distance;
            const uint32_t m = static_cast<uint32_t>(find_match(work, win + enc.scan_pos + 1));
            if (n >= m || (m == n + 1 && k <= NEAR_MATCH_LIMIT)) {
                work->match_distance = k;
                enc.send_match(n);
                break;
            }
            // The next position is better: a literal, then decide on it.
            enc.send_literal();
            n = m;
        }
    }
    state->scan_pos = enc.scan_pos;

    if (input_ended) return;
    // Shift down by one block; with D = 4096 source and destination
    // overlap, and a forward copy is right as the destination is lower.
    std::memmove(win, win + IN_BLOCK_SIZE, block_base);
    state->scan_pos -= IN_BLOCK_SIZE;
}

void encode_finish(CompressWork *work, EncodeState *) { finish_output(work); }

void encode_input(CompressWork *work) {
    EncodeState state;
    uint8_t *const input = encode_block_input(work);
    bool input_ended = false;

    encode_begin(work, &state);
    while (!input_ended) {
        // Gather up to one block; a result of 0 (or one past the count
        // asked, which breaks the read contract) ends the input for good.
        uint32_t block_fill = 0;
        while (!input_ended && block_fill < IN_BLOCK_SIZE) {
            const uint32_t asked = IN_BLOCK_SIZE - block_fill;
            uint32_t count = asked;
            const uint32_t got = work->read_fn(input + block_fill, &count, work->param);
            if (got == 0 || got > asked) {
                input_ended = true;
            } else {
                block_fill += got;
            }
        }
        encode_block(work, &state, block_fill, input_ended);
    }
    encode_finish(work, &state);
}

}  // namespace quillpack
