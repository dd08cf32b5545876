// Match finder: an index of window positions grouped by the hash of their
// first two bytes (rebuilt per block by a counting sort), and a search that
// walks one group from the oldest candidate to the newest.
//
// Pair hash 4*a + 5*b (0..2295).  Two pairs with the same hash and the same
// first byte are the same pair, so a candidate's second byte is never
// compared.  Groups have no end marker: a walk stops at the searched
// position's own entry (or that of the position just before it), which is
// always in the index.
#include <cstring>

#include "internal.h"

namespace quillpack {

static inline uint32_t pair_hash(const uint8_t *at) { return 4u * at[0] + 5u * at[1]; }

void sort_pairs(CompressWork *work, const uint8_t *first, const uint8_t *end) {
    uint16_t *start = work->pair_start;
    const uint8_t *win = window_bytes(work);
    std::memset(start, 0, sizeof work->pair_start);
    for (const uint8_t *p = first; p != end; ++p) ++start[pair_hash(p)];
    for (uint32_t h = 1; h < PAIR_HASH_COUNT; ++h)
        start[h] = static_cast<uint16_t>(start[h] + start[h - 1]);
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

inline uint64_t load64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Index of the first unequal byte of two words whose XOR is x != 0.
inline uint32_t first_difference(uint64_t x) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<uint32_t>(__builtin_clzll(x)) >> 3;
#else
    return static_cast<uint32_t>(__builtin_ctzll(x)) >> 3;
#endif
}

// A bit in the word's last byte, whichever the byte order.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline constexpr uint64_t LAST_BYTE_BIT = 1;
#else
inline constexpr uint64_t LAST_BYTE_BIT = uint64_t{1} << 63;
#endif

// Equal bytes at a and b, counted from `from` (the bytes before it are
// known to be equal), stopped at MAX_MATCH_LEN.  Compares eight bytes at a
// time; the last word may read up to 7 bytes past the cap, which stay inside
// the work area (see window_bytes).
inline uint32_t measure(const uint8_t *a, const uint8_t *b, uint32_t from) {
    for (uint32_t n = from; n < MAX_MATCH_LEN; n += 8) {
        const uint64_t x = load64(a + n) ^ load64(b + n);
        if (x != 0) {
            n += first_difference(x);
            return n < MAX_MATCH_LEN ? n : MAX_MATCH_LEN;
        }
    }
    return MAX_MATCH_LEN;
}

}  // namespace

int32_t find_match(CompressWork *work, const uint8_t *position) {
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

    // Short search: every candidate's length, from one word compare for most
    // of them.  A candidate with another first byte (another pair of the same
    // hash) measures 0; one with the same first byte has the same pair and
    // measures at least 2.  Ties go to the nearer.  A bit forced into the
    // word's last byte keeps the compare free of branches: 7 or 8 equal
    // bytes read as 7, and only those candidates are measured in full.
    const uint64_t head = load64(position);
    uint32_t best = 1, q = 0, best_q = 0;
    for (;; ++k) {
        q = index[k];
        if (q >= newest) break;
        uint32_t n = first_difference((load64(win + q) ^ head) | LAST_BYTE_BIT);
        if (n == 7) {
            n = measure(win + q, position, 7);
            if (n >= best) {
                best = n;
                best_q = q;
                if (n > 10) break;
            }
            continue;
        }
        best_q = n >= best ? q : best_q;
        best = n >= best ? n : best;
    }
    if (best < 2) return 0;
    work->match_distance = p - best_q - 1;
    if (q >= newest) return static_cast<int32_t>(best);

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

}  // namespace quillpack
