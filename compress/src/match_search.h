// Match finder: an index of earlier positions kept across blocks, and an
// exact search over it (see MatchIndex in internal.h).
//
// The answer is fixed by the match rule (docs/stream-format.md, section 8.2):
// among the positions 2 to dict_size - 1 bytes back, the longest match up
// to MAX_MATCH_LEN; among equals the nearest, but at MAX_MATCH_LEN the
// farthest.  Every walk below visits candidates from the newest to the
// oldest and keeps the best so far in a `Best` record, which is where that
// rule is written.
//
// A search first asks the 3-byte chain for the nearest position sharing
// three bytes (the gate).  With none, the answer can only be a pair: the
// nearest same pair within SHORT_MATCH_LIMIT, from the pair chain.
// Otherwise the 4-byte chain is walked from the newest position (the plain
// walk); with no 4-byte candidate the answer is 3 at the gate's position.
// Shortcuts keep long repetitive stretches cheap without changing any
// answer:
//  - Runs of one byte.  When p starts with four equal bytes c, the chain
//    meets every earlier run of c as a stretch of consecutive positions.
//    Inside one run the length of a candidate q is min(r_q, r_p), r being
//    the run length from there, except where r_q = r_p, where the bytes
//    after the runs decide; so each run costs one backward scan for its
//    start and at most one comparison, whatever its length.
//  - Two alternating bytes, ABAB...: looked up through the 4 bytes at the
//    pattern's break (alternation_search).
//  - The cap in periodic data.  When two cap-length candidates lie d <= 258
//    apart, d is the least period of the 516 bytes at p, and the stretch
//    with that period is scanned backwards; the cap-length candidates in it
//    are exactly the positions in phase, so the walk jumps to the oldest.
//  - Anchors.  When only lengths of T or more matter (a look-ahead's
//    threshold, or best + 1 once best is long), every candidate shares the
//    4 bytes at T - 4: the walk may go by their chain instead
//    (anchored_walk).
#ifndef QUILLPACK_MATCH_SEARCH_H
#define QUILLPACK_MATCH_SEARCH_H

#include <cstring>

#include "internal.h"

namespace quillpack {

// Starts an empty index whose first position will be `first`.
inline void index_start(CompressWork *work, MatchIndex *index, uint32_t first);
// Indexes the positions from index->next up to end - 1 (none if end is not
// above next).  Reads window[q .. q + 3] for each.
inline void index_insert(CompressWork *work, MatchIndex *index, uint32_t end);
// After the window has moved down by IN_BLOCK_SIZE bytes.
inline void index_shift(CompressWork *work, MatchIndex *index);
// The longest earlier match at window position p among the indexed
// positions from lo to p - 2 (lo >= p - dict_size + 1 and lo >= 1; every
// position from lo to p - 2 must be indexed), by the match rule.  Only
// lengths of at least `least` (2 to 516) matter: a shorter best gives 0,
// and so does a best of 2 farther than SHORT_MATCH_LIMIT bytes.  Otherwise
// returns the length and sets *distance to the distance minus 1.  Reads
// window[p .. p + 515] and the same span at each candidate it measures
// (plus a few bytes read and ignored).
inline uint32_t index_search(const CompressWork *work, const MatchIndex *index, uint32_t p, uint32_t lo,
                             uint32_t least, uint32_t *distance);

namespace detail {

// The lowest threshold for which a look-ahead may walk the chain of the
// 4 bytes the threshold ends in, and the best length from which the plain
// walk may move to the chain of the 4 bytes that end at best (see
// anchored_walk; a threshold of 5 measured slower, and a best of 32 too).
inline constexpr uint32_t ANCHOR_LEAST = 6;
inline constexpr uint32_t SWITCH_LENGTH = 15;
// Two cap-length candidates at most this far apart (half the cap) give the
// least period of the 516 bytes at p, which then hold it at least twice.
inline constexpr int32_t PERIOD_LIMIT = 258;

inline uint64_t load64(const void *p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The 4 bytes at p as a number, p[0] lowest, whatever the byte order.
inline uint32_t load32le(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

// The three chains' hashes, from one product: its low 8n bits depend only
// on the first n bytes, so the top bits of the low 24 and 16 bits hash the
// first three and two bytes, as the top bits of all 32 hash the four.
inline uint32_t hash_product(uint32_t v) { return v * 0x9E3779B1u; }
inline uint32_t hash4(uint32_t v) { return hash_product(v) >> (32 - CHAIN_HASH_BITS); }
inline uint32_t hash3(uint32_t v) { return (hash_product(v) >> (24 - CHAIN_HASH_BITS)) & (CHAIN_HEADS - 1); }
inline uint32_t pair_hash(uint32_t v) { return (hash_product(v) >> (16 - PAIR_HASH_BITS)) & (PAIR_HEADS - 1); }

// Index of the first unequal bit of two words whose XOR is x != 0, counted
// in byte order: 8 times the first unequal byte's index, plus 0..7.
inline uint32_t first_difference_bit(uint64_t x) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<uint32_t>(__builtin_clzll(x));
#else
    return static_cast<uint32_t>(__builtin_ctzll(x));
#endif
}
// Index of the last unequal byte of two words whose XOR is x != 0.
inline uint32_t last_difference(uint64_t x) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<uint32_t>(__builtin_ctzll(x)) >> 3 ^ 7;
#else
    return (63 - static_cast<uint32_t>(__builtin_clzll(x))) >> 3;
#endif
}

// A bit in the word's last byte, whichever the byte order.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline constexpr uint64_t LAST_BYTE_BIT = 1;
#else
inline constexpr uint64_t LAST_BYTE_BIT = uint64_t{1} << 63;
#endif

// Equal bytes at a and b, counted from `from` (the bytes before it are
// known to be equal), stopped at cap.  The last word read may reach 7
// bytes past the cap, inside the work area (see window_bytes).
inline uint32_t measure(const uint8_t *a, const uint8_t *b, uint32_t from, uint32_t cap = MAX_MATCH_LEN) {
    for (uint32_t n = from; n < cap; n += 8) {
        const uint64_t x = load64(a + n) ^ load64(b + n);
        if (x != 0) {
            n += first_difference_bit(x) >> 3;
            return n < cap ? n : cap;
        }
    }
    return cap;
}

// Bytes equal to c from a on, stopped at cap.
inline uint32_t run_length(const uint8_t *a, uint8_t c, uint32_t cap) {
    const uint64_t pattern = c * 0x0101010101010101u;
    for (uint32_t n = 0; n < cap; n += 8) {
        const uint64_t x = load64(a + n) ^ pattern;
        if (x != 0) {
            n += first_difference_bit(x) >> 3;
            return n < cap ? n : cap;
        }
    }
    return cap;
}

// The lowest s >= lo with win[x] == win[x + d] for every x from s to q - 1
// (q itself if win[q - 1] differs from win[q - 1 + d], lo if none does).
inline int32_t period_start(const uint8_t *win, int32_t q, int32_t d, int32_t lo) {
    int32_t x = q;
    while (x - 8 >= lo) {
        const uint64_t diff = load64(win + x - 8) ^ load64(win + x - 8 + d);
        if (diff != 0) return x - 8 + static_cast<int32_t>(last_difference(diff)) + 1;
        x -= 8;
    }
    while (x > lo && win[x - 1] == win[x - 1 + d]) --x;
    return x;
}

inline uint16_t *ring4(CompressWork *work) { return work->pair_index + INDEX_RING_SLOT; }
inline uint16_t *ring3(CompressWork *work) { return work->pair_index + INDEX_RING_SLOT + INDEX_RING; }
inline const uint16_t *ring4(const CompressWork *work) { return work->pair_index + INDEX_RING_SLOT; }
inline const uint16_t *ring3(const CompressWork *work) {
    return work->pair_index + INDEX_RING_SLOT + INDEX_RING;
}
inline uint16_t *pair_ring(CompressWork *work) { return reinterpret_cast<uint16_t *>(work->prefix_table); }
inline const uint16_t *pair_ring(const CompressWork *work) {
    return reinterpret_cast<const uint16_t *>(work->prefix_table);
}

static_assert(INDEX_RING_SLOT + 2 * INDEX_RING <= sizeof(CompressWork::pair_index) / sizeof(uint16_t),
              "both rings fit in pair_index");
static_assert(INDEX_RING_SLOT >= PAIR_HEAD_SLOTS, "the rings leave the head slots alone");
static_assert(PAIR_RING * sizeof(uint16_t) <= sizeof(CompressWork::prefix_table), "the pair ring fits");
static_assert(PAIR_HEADS <= sizeof(CompressWork::pair_start) / sizeof(uint16_t), "the pair heads fit");
static_assert(IN_BLOCK_SIZE % INDEX_RING == 0 && INDEX_RING % PAIR_RING == 0,
              "the bias moves stored values by whole rings");

// The 4 bytes v (as load32le reads them) are one byte four times.
inline bool is_run(uint32_t v) { return v == (v & 0xFFu) * 0x01010101u; }
// They are two bytes twice, ABAB (a run included).
inline bool repeats_pair(uint32_t v) { return ((v ^ (v >> 16)) & 0xFFFFu) == 0; }
// They are two different bytes alternating.
inline bool is_alternation(uint32_t v) { return repeats_pair(v) && !is_run(v); }

// The answer "a match of n bytes at q" for a search at p.
[[gnu::always_inline]] inline uint32_t found(uint32_t p, int32_t q, uint32_t n, uint32_t *distance) {
    *distance = p - static_cast<uint32_t>(q) - 1;
    return n;
}

// The best candidate so far, by the match rule.  Candidates come newest
// first, so one takes over only when it is longer (among equals the
// nearest stays), except at the cap, where each one takes over (the
// farthest wins).
struct Best {
    uint32_t length;             // what a candidate must exceed
    int32_t q;                   // its position, -1 for none
    int32_t cap_q = 0x7FFFFFFF;  // the last cap-length candidate taken

    [[gnu::always_inline]] void consider(int32_t at, uint32_t n) {
        if (n == MAX_MATCH_LEN) {
            length = n;
            q = at;
            cap_q = at;
        } else if (n > length) {
            length = n;
            q = at;
        }
    }
    // The same for a length below the cap, without a branch: such
    // candidates are the many, and whether one wins is hard to predict.
    [[gnu::always_inline]] void consider_short(int32_t at, uint32_t n) {
        q = n > length ? at : q;
        length = n > length ? n : length;
    }
    // The cap in periodic data: a cap-length candidate `at` within
    // PERIOD_LIMIT of the last one, d bytes below it, moves to the oldest
    // position in phase with it in the stretch of period d (not below lo).
    // True when this applies (at may then stay where it was), so that the
    // walk goes on from at.
    [[gnu::always_inline]] bool jump_in_phase(const uint8_t *win, int32_t lo, int32_t &at, uint32_t n) const {
        if (n != MAX_MATCH_LEN || length != MAX_MATCH_LEN || cap_q - at > PERIOD_LIMIT) return false;
        const int32_t d = cap_q - at;
        const int32_t s = period_start(win, at, d, lo);
        at -= (at - s) / d * d;
        return true;
    }
    // The search's answer: 0 without a candidate.
    [[gnu::always_inline]] uint32_t result(uint32_t p, uint32_t *distance) const {
        return q < 0 ? 0 : found(p, q, length, distance);
    }
};

// The newest position on the 4-byte chain of the bytes at p + k, as the
// stored value of the candidate it stands for (k positions before it).
[[gnu::always_inline]] inline int32_t anchor_head(const MatchIndex *index, const uint8_t *at, int32_t k) {
    return static_cast<int32_t>(index->head4[hash4(load32le(at + k))]) - k;
}

// The gate: the nearest position from lo up sharing the 3 bytes of v, or
// a position below lo for none.
[[gnu::always_inline]] inline int32_t nearest_triple(const CompressWork *work, const MatchIndex *index,
                                                     int32_t lo, uint32_t v) {
    const uint8_t *win = window_bytes(work);
    const uint16_t *r3 = ring3(work);
    const int32_t bias = static_cast<int32_t>(index->bias);
    // By stored values, as the 4-byte walks.
    const int32_t lo_stored = lo + bias;
    int32_t stored = index->head3[hash3(v)];
    while (stored >= lo_stored && ((load32le(win + (stored - bias)) ^ v) & 0xFFFFFFu) != 0)
        stored = r3[static_cast<uint32_t>(stored) % INDEX_RING];
    return stored - bias;
}

// Only pairs: the nearest position within SHORT_MATCH_LIMIT sharing the
// 2 bytes of v, from the pair chain.
[[gnu::always_inline]] inline uint32_t pair_search(const CompressWork *work, const MatchIndex *index,
                                                   uint32_t p, int32_t lo, uint32_t v, uint32_t *distance) {
    const uint8_t *win = window_bytes(work);
    const int32_t bias = static_cast<int32_t>(index->bias);
    const int32_t near = static_cast<int32_t>(p - SHORT_MATCH_LIMIT);
    const int32_t lo2 = lo > near ? lo : near;
    const uint16_t *rp = pair_ring(work);
    int32_t q = static_cast<int32_t>(work->pair_start[pair_hash(v)]) - bias;
    while (q >= lo2) {
        if (((load32le(win + q) ^ v) & 0xFFFFu) == 0) return found(p, q, 2, distance);
        q = rp[q % PAIR_RING] - bias;
    }
    return 0;
}

// The walks over the 4-byte chain of one search at p, from lo up, with
// their cursor and the best candidate so far.  The walks go by stored
// values (position + bias): a link is then one load away from the next,
// and the position follows off that path.  The bias is a multiple of
// INDEX_RING, so both give the same slot.
struct ChainWalk {
    const uint8_t *win;
    const uint8_t *at;  // win + p
    const MatchIndex *index;
    const uint16_t *r4;
    uint32_t p;
    int32_t lo;
    int32_t bias;
    uint32_t v;      // the 4 bytes at p
    int32_t stored;  // the cursor: the next candidate's stored value
    Best best;

    // q3: the gate's position, or -1 when the gate was skipped; with a
    // least of 3 or below it is the answer of length 3, which only a longer
    // candidate replaces.
    ChainWalk(const CompressWork *work, const MatchIndex *ix, uint32_t pos, int32_t low, uint32_t least,
              int32_t q3)
        : win(window_bytes(work)),
          at(win + pos),
          index(ix),
          r4(ring4(work)),
          p(pos),
          lo(low),
          bias(static_cast<int32_t>(ix->bias)),
          v(load32le(at)),
          stored(ix->head4[hash4(v)]),
          best{least > 4 ? least - 1 : 3, q3} {}

    [[gnu::always_inline]] int32_t next(int32_t s) const {
        return r4[static_cast<uint32_t>(s) % INDEX_RING];
    }

    // The walk by an anchor, once only lengths above k + 3 matter.  Such a
    // candidate shares the 4 bytes at offset k, so it lies on those bytes'
    // 4-byte chain, k positions on, as soon as that position is indexed,
    // that is at most p - 2.  That chain is often much shorter
    // (executables are full of common 4-byte strings).  The candidates
    // still to visit whose anchor is not indexed yet are taken from the
    // plain chain first; the anchor's chain is then entered below the
    // plain chain's next candidate, since what it holds above it is
    // visited already or misses the first 4 bytes.  A candidate longer
    // than best shares the 4 bytes that end at best (at the cap, the last
    // 4 below it): one load and compare turns the others away.
    [[gnu::always_inline]] void anchored_walk(int32_t k) {
        const int32_t ip = static_cast<int32_t>(p);
        const int32_t lo_stored = lo + bias;
        const uint32_t anchor = load32le(at + k);
        uint32_t reject = static_cast<uint32_t>(k), reject_bytes = anchor;
        int32_t off = bias;  // a stored value on the walked chain less its candidate
        auto visit = [&](int32_t q) {
            if (load32le(win + q + reject) != reject_bytes) return;
            const uint32_t n = measure(win + q, at, 0);
            if (n <= best.length && n != MAX_MATCH_LEN) return;
            if (best.jump_in_phase(win, lo, q, n)) stored = q + off;
            best.consider(q, n);
            reject = (best.length < MAX_MATCH_LEN ? best.length : MAX_MATCH_LEN - 1) - 3;
            reject_bytes = load32le(at + reject);
        };
        while (stored >= lo_stored && stored - off + k > ip - 2) {
            visit(stored - off);
            stored = next(stored);
        }
        if (stored < lo_stored) return;
        const int32_t next_q = stored - off;
        off = bias + k;
        const int32_t limit = lo_stored + k;
        stored = index->head4[hash4(anchor)];
        while (stored >= limit && stored - off > next_q) stored = next(stored);
        while (stored >= limit) {
            visit(stored - off);
            stored = next(stored);
        }
    }

    // Where a look-ahead starts: by the anchor its threshold ends in, when
    // the anchor's chain has the older head (its newest position less k,
    // against the plain chain's): in measurement a good sign that it is
    // the shorter chain.  From inside a run such a look-ahead always starts
    // there, unless its anchor is itself a run or alternates two bytes,
    // whose chain holds every position of the earlier stretches (which the
    // run walk and alternation_search take at once): otherwise the anchor's
    // chain holds only the runs that end as p's does, where the run walk
    // visits every earlier run (executable -16% instructions).  Returns the
    // anchor's offset, or -1 to start with the plain walk.
    [[gnu::always_inline]] int32_t start_anchor(uint32_t least, bool run) const {
        if (least < ANCHOR_LEAST) return -1;
        const int32_t k = static_cast<int32_t>(least) - 4;
        const bool by_anchor = run ? !repeats_pair(load32le(at + k)) : anchor_head(index, at, k) <= stored;
        return by_anchor ? k : -1;
    }

    // An earlier run of p's byte c, met at its newest position top: the
    // candidate of that run which the rule picks, with one comparison at
    // most.  Returns the run's first position.
    [[gnu::always_inline]] int32_t visit_run(int32_t top, uint8_t c, uint32_t run_p) {
        const int32_t low = period_start(win, top, 1, lo);
        if (run_p < MAX_MATCH_LEN) {
            const uint32_t r_top = run_length(win + top, c, run_p + 1);
            if (r_top > run_p) {
                best.consider(top, run_p);
            } else {
                const int32_t same = top - static_cast<int32_t>(run_p - r_top);
                if (same >= low)
                    best.consider(same, measure(win + same, at, run_p));
                else
                    best.consider(low, r_top + static_cast<uint32_t>(top - low));
            }
        } else {
            const uint32_t r_top = run_length(win + top, c, MAX_MATCH_LEN);
            const uint32_t n = r_top + static_cast<uint32_t>(top - low);
            best.consider(low, n < MAX_MATCH_LEN ? n : MAX_MATCH_LEN);
        }
        return low;
    }

    // The plain walk from the cursor, made once for p at the start of a run
    // (IN_RUN) and once for the rest, so that the common case does not test
    // for runs at every candidate.  Returns the anchor offset to go on with
    // by anchored_walk, or -1 when done.
    template <bool IN_RUN>
    [[gnu::always_inline]] int32_t plain_walk() {
        const int32_t lo_stored = lo + bias;
        const uint64_t head = load64(at), head_next = load64(at + 8);
        const uint8_t c = at[0];
        const uint32_t run_p = IN_RUN ? run_length(at, c, MAX_MATCH_LEN) : 0;
        while (stored >= lo_stored) {
            int32_t q = stored - bias;
            if (IN_RUN && load32le(win + q) == v) {
                // The newest position of an earlier run of c (or of p's own).
                stored = next(visit_run(q, c, run_p));
                // A candidate that matches past p's run: longer ones share
                // the bytes that end at best, past the run too, so the walk
                // goes on by their chain (unless they are a run or two
                // alternating bytes) instead of meeting every earlier run.
                if (best.length > run_p && best.length < MAX_MATCH_LEN) {
                    const int32_t k = static_cast<int32_t>(best.length) - 3;
                    if (!repeats_pair(load32le(at + k))) return k;
                }
                continue;
            }
            // The first 16 bytes, by two words at most: n is 0 to 15,
            // where 15 stands for 15 or more.
            uint64_t x = load64(win + q) ^ head;
            uint32_t bit = 0;
            if (x == 0) {
                x = (load64(win + q + 8) ^ head_next) | LAST_BYTE_BIT;
                bit = 64;
            }
            bit += first_difference_bit(x);
            uint32_t n = bit >> 3;
            if (n >= 15) {
                // From byte 15 on; taken as the bytes after the first 15, so
                // that the compiler does not keep win + q in a register
                // through the short candidates (one instruction each).
                n = 15 + measure(win + q + 15, at + 15, 0, MAX_MATCH_LEN - 15);
                if (best.jump_in_phase(win, lo, q, n)) stored = q + bias;
                best.consider(q, n);
                // Long enough to go by the anchor of best + 1, when its
                // chain has the older head (see start_anchor).
                if (!IN_RUN && best.length >= SWITCH_LENGTH && best.length < MAX_MATCH_LEN) {
                    const int32_t after = next(stored);
                    const int32_t k = static_cast<int32_t>(best.length) - 3;
                    if (anchor_head(index, at, k) <= after) {
                        stored = after;
                        return k;
                    }
                }
            } else {
                best.consider_short(q, n);
            }
            stored = next(stored);
        }
        return -1;
    }

    // The search at p when its first r_p bytes (4 to 515) alternate between
    // two bytes, ABAB..., and the byte after them breaks the pattern: the
    // candidates longer than r_p by the chain of the break (break_walk),
    // and only without one, when r_p itself matters, the plain chain up to
    // the first candidate of length r_p (alternation_walk).
    [[gnu::always_inline]] uint32_t alternation_search(uint32_t least, uint32_t r_p, uint32_t *distance) {
        const Best beyond = break_walk(r_p);
        if (beyond.q >= 0) return beyond.length < least ? 0 : beyond.result(p, distance);
        if (least > r_p) return 0;
        return alternation_walk(r_p, distance);
    }

    // Every candidate longer than r_p shares the r_p + 1 bytes up to the
    // break, so it is found through the 4-byte chain of the bytes ending at
    // the break, which holds few positions where the plain chain holds
    // every earlier ABAB.  (A candidate nearer than r_p - 1 bytes, whose
    // anchor is not indexed yet, cannot be longer than r_p: with a period
    // of 2 and one of its distance the break could not be there.)  The
    // best of them, or none.
    [[gnu::always_inline]] Best break_walk(uint32_t r_p) const {
        const int32_t shift = static_cast<int32_t>(r_p) - 3;
        const uint32_t anchor = load32le(at + shift);
        Best beyond{r_p, -1};
        int32_t qa = static_cast<int32_t>(index->head4[hash4(anchor)]) - bias;
        while (qa >= lo + shift) {
            int32_t q = qa - shift;
            if (load32le(win + qa) == anchor) {
                const uint32_t n = measure(win + q, at, 0);
                if (beyond.jump_in_phase(win, lo, q, n)) qa = q + shift;
                beyond.consider(q, n);
            }
            qa = r4[qa % INDEX_RING] - bias;
        }
        return beyond;
    }

    // No candidate is longer than r_p: the nearest of length r_p, else the
    // longest, by the plain chain.
    [[gnu::always_inline]] uint32_t alternation_walk(uint32_t r_p, uint32_t *distance) {
        const int32_t ip = static_cast<int32_t>(p);
        if (ip - 2 >= lo && win[p - 2] == at[0] && win[p - 1] == at[1])
            return found(p, ip - 2, r_p, distance);
        int32_t q = stored - bias;
        while (q >= lo) {
            const uint32_t n = measure(win + q, at, 0, r_p);
            best.consider_short(q, n);
            if (n == r_p) break;
            q = r4[q % INDEX_RING] - bias;
        }
        return best.result(p, distance);
    }
};

// The 4-byte chain's walks, for index_search.  Out of line, so that the
// searches that end at the gate do not pay for its registers.
[[gnu::noinline]] inline uint32_t chain_search(const CompressWork *work, const MatchIndex *index,
                                               uint32_t p, int32_t lo, uint32_t least, int32_t q3,
                                               uint32_t *distance) {
    ChainWalk walk(work, index, p, lo, least, q3);
    if (is_alternation(walk.v)) {
        const uint32_t r_p = 2 + measure(walk.at, walk.at + 2, 0, MAX_MATCH_LEN - 2);
        if (r_p < MAX_MATCH_LEN) return walk.alternation_search(least, r_p, distance);
    }
    // One call of each walk, so that the compiler keeps them inline.
    const bool run = is_run(walk.v);
    int32_t k = walk.start_anchor(least, run);
    if (k < 0) k = run ? walk.plain_walk<true>() : walk.plain_walk<false>();
    if (k >= 0) walk.anchored_walk(k);
    return walk.best.result(p, distance);
}

}  // namespace detail

inline void index_start(CompressWork *work, MatchIndex *index, uint32_t first) {
    std::memset(index->head4, 0, sizeof index->head4);
    std::memset(index->head3, 0, sizeof index->head3);
    std::memset(work->pair_start, 0, sizeof work->pair_start);
    index->bias = 0;
    index->next = first;
}

inline void index_insert(CompressWork *work, MatchIndex *index, uint32_t end) {
    using namespace detail;
    const uint8_t *win = window_bytes(work);
    uint16_t *r4 = ring4(work), *r3 = ring3(work), *rp = pair_ring(work);
    uint16_t *h4 = index->head4, *h3 = index->head3, *hp = work->pair_start;
    const uint32_t bias = index->bias;
    uint32_t q = index->next;
    for (; q < end; ++q) {
        // No prefetch of later heads: measured slower; the heads are in
        // the second-level cache and the loads of one position overlap.
        const uint32_t v = load32le(win + q);
        const uint32_t stored = q + bias;
        const uint32_t a = hash4(v), b = hash3(v), c = pair_hash(v);
        r4[q % INDEX_RING] = h4[a];
        h4[a] = static_cast<uint16_t>(stored);
        r3[q % INDEX_RING] = h3[b];
        h3[b] = static_cast<uint16_t>(stored);
        rp[q % PAIR_RING] = hp[c];
        hp[c] = static_cast<uint16_t>(stored);
    }
    if (q > index->next) index->next = q;
}

inline void index_shift(CompressWork *work, MatchIndex *index) {
    using namespace detail;
    index->next -= IN_BLOCK_SIZE;
    index->bias += IN_BLOCK_SIZE;
    if (index->bias + WINDOW_SIZE <= 0xFFFFu) return;
    // Stored values would overflow: take the bias out of every head and
    // link, and what falls to 0 or below has long left the window.
    // In 16-bit arithmetic, a saturating subtraction that is vectorised.
    const uint16_t bias = static_cast<uint16_t>(index->bias);
    auto rebase = [bias](uint16_t *heads, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t h = heads[i];
            heads[i] = static_cast<uint16_t>(h > bias ? h - bias : 0);
        }
    };
    rebase(index->head4, CHAIN_HEADS);
    rebase(index->head3, CHAIN_HEADS);
    rebase(work->pair_start, PAIR_HEADS);
    rebase(ring4(work), INDEX_RING);
    rebase(ring3(work), INDEX_RING);
    rebase(pair_ring(work), PAIR_RING);
    index->bias = 0;
}

[[gnu::always_inline]] inline uint32_t index_search(const CompressWork *work, const MatchIndex *index,
                                                    uint32_t p, uint32_t lo_u, uint32_t least,
                                                    uint32_t *distance) {
    using namespace detail;
    const uint8_t *at = window_bytes(work) + p;
    const int32_t lo = static_cast<int32_t>(lo_u);
    const int32_t bias = static_cast<int32_t>(index->bias);
    const uint32_t v = load32le(at);

    int32_t q3 = -1;
    if (least <= 3) {
        q3 = nearest_triple(work, index, lo, v);
        if (q3 < lo) return least == 3 ? 0 : pair_search(work, index, p, lo, v, distance);
    }
    // No position in reach shares four bytes (a third of the calls on
    // text): nothing is longer than 3, and the walk's call is saved.
    const int32_t head = index->head4[hash4(v)];
    if (head < lo + bias) return Best{3, q3}.result(p, distance);
    // A look-ahead's candidate shares the 4 bytes its threshold ends in:
    // with none on their chain and no 4-byte candidate nearer than their
    // offset (whose anchor is not indexed yet), there is none.
    if (least >= ANCHOR_LEAST) {
        const int32_t k = static_cast<int32_t>(least) - 4;
        if (head - bias + k <= static_cast<int32_t>(p) - 2 && anchor_head(index, at, k) < lo + bias) return 0;
    }
    return chain_search(work, index, p, lo, least, q3, distance);
}

}  // namespace quillpack

#endif
