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

inline uint64_t load64(const void *p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Index of the first unequal bit of two words whose XOR is x != 0, counted
// in byte order: 8 times the first unequal byte's index, plus 0..7.
inline uint32_t first_difference_bit(uint64_t x) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<uint32_t>(__builtin_clzll(x));
#else
    return static_cast<uint32_t>(__builtin_ctzll(x));
#endif
}

// Index of the first unequal byte of two words whose XOR is x != 0.
inline uint32_t first_difference(uint64_t x) { return first_difference_bit(x) >> 3; }

// Index, in memory order, of the first 16-bit lane of a word x != 0 whose
// lanes hold nothing but their bit 15.
inline uint32_t first_lane(uint64_t x) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<uint32_t>(__builtin_clzll(x)) >> 4;
#else
    return static_cast<uint32_t>(__builtin_ctzll(x)) >> 4;
#endif
}

// A bit in the word's last byte, whichever the byte order.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline constexpr uint64_t LAST_BYTE_BIT = 1;
#else
inline constexpr uint64_t LAST_BYTE_BIT = uint64_t{1} << 63;
#endif

// Best length from which the search goes on with the failure function.
inline constexpr uint32_t LONG_SEARCH_LENGTH = 32;

inline constexpr uint32_t INDEX_SLOTS = sizeof(CompressWork::pair_index) / sizeof(uint16_t);

// The first slot from k on whose position is not below oldest.  The group
// ascends, so the expired entries are a run from k: eight slots are tested
// at once, as the 16-bit lanes of two words, and the run's end found without
// a branch per entry (whose exit the predictor would miss about once per
// search).  A lane's bit 15 survives (v | 0x8000) - oldest exactly when
// v >= oldest, for positions (below 2^15); no lane borrows from the next.
// Lanes past the search's own entry may hold anything: they are never the
// first live one.
inline uint32_t skip_expired(const uint16_t *index, uint32_t k, uint32_t oldest) {
    constexpr uint64_t TOP = 0x8000800080008000u;
    const uint64_t bound = oldest * 0x0001000100010001u;
    while (k + 8 <= INDEX_SLOTS) {
        const uint64_t low = ((load64(index + k) | TOP) - bound) & TOP;
        const uint64_t high = ((load64(index + k + 4) | TOP) - bound) & TOP;
        if (low != 0) return k + first_lane(low);
        if (high != 0) return k + 4 + first_lane(high);
        k += 8;
    }
    while (index[k] < oldest) ++k;  // the walk stops at the search's own entry
    return k;
}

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
    uint32_t k = skip_expired(index, work->pair_start[h], oldest);
    work->pair_start[h] = static_cast<uint16_t>(k);
    if (index[k] >= newest) return 0;

    // Short search: every candidate's length up to 15, from one word compare
    // for most of them and a second one for those whose first eight bytes
    // agree.  A candidate with another first byte (another pair of the same
    // hash) measures 0; one with the same first byte has the same pair and
    // measures at least 2.  A bit forced into the second word's last byte
    // makes 15 or 16 equal bytes read as 15: only those candidates are
    // measured in full.  The first of them that ties or beats the best with
    // LONG_SEARCH_LENGTH bytes or more hands over to the long search; shorter
    // ones cost less here than in the long search's branches (half as much
    // on a group of thousands, as in ABAB... with noise every few bytes).
    // Length and position travel as one key, length << 16 | position;
    // positions ascend, so the largest key is the longest candidate and,
    // among equals, the nearest: one branch-free maximum per candidate.
    const uint64_t head = load64(position), head_next = load64(position + 8);
    const uint16_t *slot = index + k;
    uint32_t key = 1u << 16, q = 0;
    for (;; ++slot) {
        const size_t c = *slot;  // full width: it indexes the window
        q = static_cast<uint32_t>(c);
        if (c >= newest) break;
        uint64_t x = load64(win + c) ^ head;
        uint32_t bit = 0;  // index of the first unequal bit
        if (x == 0) {
            x = (load64(win + c + 8) ^ head_next) | LAST_BYTE_BIT;
            bit = 64;
        }
        bit += first_difference_bit(x);
        if (bit >= 120) {
            const uint32_t n = measure(win + q, position, 15);
            if (n >= key >> 16) {
                key = n << 16 | q;
                if (n >= LONG_SEARCH_LENGTH) break;
            }
            continue;
        }
        const uint32_t candidate = (bit & 120) << 13 | q;
        key = candidate > key ? candidate : key;
    }
    k = static_cast<uint32_t>(slot - index);
    uint32_t best = key >> 16;
    if (best < 2) return 0;
    work->match_distance = p - (key & 0xFFFF) - 1;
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
