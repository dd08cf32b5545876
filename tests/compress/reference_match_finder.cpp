// The match search step by step as its rules describe it, comparing one byte
// at a time.  The library's search must give the same length, distance and
// cursor on every call; the tests hold the two side by side.
#include "reference_match_finder.h"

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

}  // namespace qtest
