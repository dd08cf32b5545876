// The per-block index, the match search and the encoding loop step by step
// as docs/stream-format.md, section 8, describes them, comparing one byte at
// a time.  The
// library's search must give the same length and distance on every call,
// and the library's streams the same bytes; the tests hold the two side by
// side.
#include "reference_match_finder.h"

#include <cstring>

#include "bit_writer.h"
#include "codes.h"
#include "internal.h"

namespace qtest {

using namespace quillpack;

static inline uint32_t pair_hash(const uint8_t *at) { return 4u * at[0] + 5u * at[1]; }

namespace {

// Knuth-Morris-Pratt failure function of the string at s, built or extended
// up to index `want`; i and j carry the state between extensions.
struct PrefixBuilder {
    int16_t *table;
    const uint8_t *s;
    uint32_t i = 1;
    int32_t j = 0;

    PrefixBuilder(int16_t *t, const uint8_t *str) : table(t), s(str) {
        table[0] = -1;
        table[1] = 0;
    }
    void extend(uint32_t want) {
        do {
            if (s[i] == s[j]) {
                ++i;
                ++j;
                table[i] = static_cast<int16_t>(j);
            } else {
                j = table[j];
                if (j == -1) {
                    ++i;
                    j = 0;
                    table[i] = 0;
                }
            }
        } while (i != want);
    }
};

inline uint32_t measure(const uint8_t *a, const uint8_t *b, uint32_t from) {
    uint32_t n = from;
    while (n < MAX_MATCH_LEN && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

void reference_sort_pairs(CompressWork *work, const uint8_t *first, const uint8_t *end) {
    uint16_t *start = work->pair_start;
    const uint8_t *win = window_bytes(work);
    std::memset(start, 0, sizeof work->pair_start);
    for (const uint8_t *p = first; p != end; ++p) ++start[pair_hash(p)];
    for (uint32_t h = 1; h < PAIR_HASH_COUNT; ++h) start[h] = static_cast<uint16_t>(start[h] + start[h - 1]);
    // From the top down, so every group ends up in ascending order with its
    // entry in pair_start on the group's first slot.  With the 4096-byte
    // dictionary the last pair's second byte is pair_index's first byte:
    // its hash is taken before anything is stored.
    for (const uint8_t *p = end; p != first;) {
        --p;
        const uint32_t slot = --start[pair_hash(p)];
        work->pair_index[slot] = static_cast<uint16_t>(p - win);
    }
}

int32_t reference_find_match(CompressWork *work, const uint8_t *position) {
    const uint8_t *win = window_bytes(work);
    const uint16_t *index = work->pair_index;
    const uint32_t p = static_cast<uint32_t>(position - win);
    const uint32_t h = pair_hash(position);
    const uint32_t oldest = p - work->dict_size + 1;  // farthest allowed candidate
    const uint32_t newest = p - 1;                    // candidates lie below this

    // Drop candidates that have fallen out of the dictionary, for good.
    uint32_t k = work->pair_start[h];
    while (index[k] < oldest) ++k;
    work->pair_start[h] = static_cast<uint16_t>(k);
    if (index[k] >= newest) return 0;

    // Short search: a candidate must first match the byte that would let it
    // tie the best length so far, and the first byte.  Ties go to the nearer.
    uint32_t best = 1, q = 0;
    for (;; ++k) {
        q = index[k];
        if (q >= newest) return best >= 2 ? static_cast<int32_t>(best) : 0;
        if (win[q + best - 1] != position[best - 1] || win[q] != position[0]) continue;
        const uint32_t n = measure(win + q, position, 2);
        if (n >= best) {
            best = n;
            work->match_distance = p - q - 1;
            if (n > 10) break;
        }
    }

    // Long search.  A comparison that ended at window place `stop` after m
    // equal bytes tells which bytes precede stop; a later candidate can pass
    // stop only through a border of those m bytes, the longest of which is
    // prefix_table[m] bytes.  Candidates starting earlier are skipped
    // unread, and the one starting exactly at stop - t skips its first t.
    if (best == MAX_MATCH_LEN) return static_cast<int32_t>(best);
    if (index[k + 1] >= newest) return static_cast<int32_t>(best);
    PrefixBuilder prefix(work->prefix_table, position);
    prefix.extend(best);
    uint32_t stop = q + best, m = best;
    for (;;) {
        const int32_t border = work->prefix_table[m];
        const uint32_t t = border < 0 ? 0 : static_cast<uint32_t>(border);
        do {
            q = index[++k];
            if (q >= newest) return static_cast<int32_t>(best);
        } while (q + t < stop);

        uint32_t x;
        if (win[q + best - 2] == position[best - 2]) {
            x = (q + t == stop) ? t : 0;
        } else {
            do {
                q = index[++k];
                if (q >= newest) return static_cast<int32_t>(best);
            } while (win[q + best - 2] != position[best - 2] || win[q] != position[0]);
            x = 2;
        }
        m = measure(win + q, position, x);
        stop = q + m;
        if (m < best) continue;
        work->match_distance = p - q - 1;
        if (m == best) continue;
        best = m;
        if (best == MAX_MATCH_LEN) return static_cast<int32_t>(best);
        prefix.extend(best);
    }
}

namespace {

void send_literal(CompressWork *work, const uint8_t *win, uint32_t &scan_pos) {
    const uint8_t b = win[scan_pos];
    put_bits(work, work->sym_bits[b], work->sym_codes[b]);
    ++scan_pos;
}

void send_match(CompressWork *work, uint32_t n, uint32_t &scan_pos) {
    const uint32_t d = work->match_distance;
    put_bits(work, work->sym_bits[254 + n], work->sym_codes[254 + n]);
    const uint32_t low_bits = n == 2 ? 2 : work->dict_bits;
    const uint32_t high = d >> low_bits;
    put_bits(work, work->dist_bits[high], work->dist_codes[high]);
    put_bits(work, low_bits, d & ((1u << low_bits) - 1));
    scan_pos += n;
}

void reference_encode_input(CompressWork *work) {
    uint8_t *const win = window_bytes(work);
    const uint32_t dict = work->dict_size;
    const uint32_t block_base = MAX_MATCH_LEN + dict;
    uint32_t scan_pos = block_base;
    bool input_ended = false;

    start_output(work);
    for (uint32_t block = 0;; ++block) {
        uint32_t block_fill = 0;
        while (!input_ended && block_fill < IN_BLOCK_SIZE) {
            const uint32_t asked = IN_BLOCK_SIZE - block_fill;
            uint32_t count = asked;
            const uint32_t got = work->read_fn(win + block_base + block_fill, &count, work->param);
            if (got == 0 || got > asked)
                input_ended = true;
            else
                block_fill += got;
        }
        if (block == 0 && block_fill == 0) break;

        const uint32_t scan_end = input_ended ? block_base + block_fill : dict + IN_BLOCK_SIZE;
        uint32_t first;
        if (block == 0)
            first = scan_pos;
        else if (block == 1 && dict == 4096)
            first = scan_pos - dict + MAX_MATCH_LEN;
        else
            first = scan_pos - dict;
        reference_sort_pairs(work, win + first, win + scan_end + 1);

        while (scan_pos < scan_end) {
            uint32_t n = static_cast<uint32_t>(reference_find_match(work, win + scan_pos));
            if (n == 0 || (n == 2 && work->match_distance >= SHORT_MATCH_LIMIT)) {
                send_literal(work, win, scan_pos);
                continue;
            }
            for (;;) {
                if (input_ended && scan_pos + n > scan_end) {
                    n = scan_end - scan_pos;
                    if (n < 2 || (n == 2 && work->match_distance >= SHORT_MATCH_LIMIT))
                        send_literal(work, win, scan_pos);
                    else
                        send_match(work, n, scan_pos);
                    break;
                }
                if (n >= GREEDY_LENGTH || scan_pos + 1 >= scan_end) {
                    send_match(work, n, scan_pos);
                    break;
                }
                const uint32_t k = work->match_distance;
                const uint32_t m = static_cast<uint32_t>(reference_find_match(work, win + scan_pos + 1));
                if (n >= m || (m == n + 1 && k <= NEAR_MATCH_LIMIT)) {
                    work->match_distance = k;
                    send_match(work, n, scan_pos);
                    break;
                }
                send_literal(work, win, scan_pos);
                n = m;
            }
        }
        if (input_ended) break;
        std::memmove(win, win + IN_BLOCK_SIZE, block_base);
        scan_pos -= IN_BLOCK_SIZE;
    }
    finish_output(work);
}

}  // namespace

uint32_t reference_compress_stream(ReadFn read_fn, WriteFn write_fn, CompressWork *work, void *param,
                                   const uint32_t *mode, const uint32_t *dict_size) {
    // The library's own argument checks and tables; only the loop is the
    // reference.
    const uint32_t result = quillpack::prepare_compress(read_fn, write_fn, work, param, mode, dict_size,
                                                           quillpack::LEVEL_EXACT_ONLY);
    if (result != COMPRESS_OK) return result;
    reference_encode_input(work);
    return COMPRESS_OK;
}

}  // namespace qtest
