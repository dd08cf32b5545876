// The match search on its own, against a plain search that measures every
// candidate by the match rule (docs/stream-format.md, section 8.2: the
// longest, the nearest among equals, but the farthest when the length is
// the 516 cap) and in lockstep with the plain
// step-by-step search of reference_match_finder.cpp; and the plain per-block
// index itself.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"
#include "internal.h"
#include "match_search.h"
#include "reference_match_finder.h"

using namespace qtest;
using namespace quillpack;

namespace {

struct Result {
    int32_t length;
    uint32_t distance;
    bool operator==(const Result &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Result &r) {
    return os << "(" << r.length << ", " << r.distance << ")";
}

// What the library's search reports for a given plain result: lengths below
// `least`, and pairs farther than 256 bytes, count as no match.
Result as_reported(Result r, uint32_t least) {
    if (r.length < static_cast<int32_t>(least) || (r.length == 2 && r.distance > SHORT_MATCH_LIMIT))
        return {0, 0};
    return r;
}

// The library's index over a work area: positions from `first` on, searched
// in ascending order as the encoding loop does.
struct Search {
    CompressWork *work;
    MatchIndex index{};
    uint32_t first;

    Search(CompressWork *w, uint32_t first_position) : work(w), first(first_position) {
        index_start(work, &index, first);
    }
    Result at(uint32_t p, uint32_t least = 2) {
        index_insert(work, &index, p - 1);
        const uint32_t lo = std::max(first, p - work->dict_size + 1);
        uint32_t d = 0;
        const uint32_t n = index_search(work, &index, p, lo, least, &d);
        return {static_cast<int32_t>(n), n ? d + 1 : 0};
    }
};

struct Finder {
    WorkArea area{0};
    uint32_t dict;
    uint32_t first = 0;  // window position of the first indexed byte
    uint8_t *win;
    std::unique_ptr<Search> search;

    explicit Finder(uint32_t dict_size) : dict(dict_size) {
        area.get()->dict_size = dict;
        win = window_bytes(area.get());
    }
    // Places input as a first block does.
    void first_block(const Bytes &input) {
        first = MAX_MATCH_LEN + dict;
        std::memcpy(win + first, input.data(), input.size());
        search = std::make_unique<Search>(area.get(), first);
    }
    // Position given as an offset into the input.
    Result at(uint32_t offset) { return search->at(first + offset); }
};

// Every candidate measured in full.
Result plain_search(const uint8_t *win, uint32_t first, uint32_t p, uint32_t dict) {
    Result best{0, 0};
    const uint32_t lo = std::max(first, p - dict + 1);
    for (uint32_t q = lo; q + 2 <= p; ++q) {
        if (win[q] != win[p] || win[q + 1] != win[p + 1]) continue;
        int32_t n = 2;
        while (n < int32_t(MAX_MATCH_LEN) && win[q + n] == win[p + n]) ++n;
        if (n == int32_t(MAX_MATCH_LEN)) return {n, p - q};  // farthest reaching the cap
        if (n >= best.length) best = {n, p - q};
    }
    return best;
}

TEST(MatchFinder, FirstTwoPositionsHaveNoMatch) {
    Finder f(1024);
    f.first_block(Bytes(100, 'A'));
    EXPECT_EQ(f.at(0).length, 0);
    EXPECT_EQ(f.at(1).length, 0);  // its only earlier position is at distance 1
}

TEST(MatchFinder, RunOfEqualBytes) {
    Finder f(1024);
    f.first_block(Bytes(3000, 'A'));
    struct {
        uint32_t offset;
        int32_t length;
        uint32_t distance;
    } rows[] = {{2, 516, 2}, {518, 516, 518}, {1023, 516, 1023}, {1500, 516, 1023}, {2484, 516, 1023}};
    for (const auto &r : rows) EXPECT_EQ(f.at(r.offset), (Result{r.length, r.distance})) << r.offset;
}

TEST(MatchFinder, ShortCases) {
    struct {
        const char *input;
        uint32_t offset;
        int32_t length;
        uint32_t distance;
    } rows[] = {
        {"AAAABCDEFG", 2, 2, 2},     // four equal bytes, then others
        {"abcXabcYabcZ", 8, 3, 4},   // the nearer of two equal copies
        {"afafafXfbQ", 7, 0, 0},     // "fb" shares the group of "af" but never matches it
    };
    for (const auto &r : rows) {
        Finder f(1024);
        f.first_block(bytes_of(r.input));
        EXPECT_EQ(f.at(r.offset), (Result{r.length, r.distance})) << r.input;
    }
    EXPECT_EQ(4 * 0x61 + 5 * 0x66, 4 * 0x66 + 5 * 0x62);
}

Bytes high_noise(size_t n, uint32_t seed) {
    Bytes b = random_bytes(n, seed, 128);
    for (auto &x : b) x |= 0x80;
    return b;
}

// A pair farther than 256 bytes is no match for the encoding loop, so the
// farthest distance is checked with three bytes (and, for the plain search,
// with two).
TEST(MatchFinder, FarthestAllowedDistanceIsDictMinusOne) {
    for (uint32_t dict : DICTS) {
        for (uint32_t gap : {dict - 1, dict}) {
            for (uint32_t len : {2u, 3u}) {
                WorkArea area(0);
                CompressWork *w = area.get();
                w->dict_size = dict;
                uint8_t *win = window_bytes(w);
                std::memcpy(win, high_noise(WINDOW_SIZE, dict).data(), WINDOW_SIZE);
                const uint32_t a = 100, p = a + gap;
                for (uint32_t i = 0; i < len; ++i) win[a + i] = win[p + i] = static_cast<uint8_t>("!?#"[i]);
                win[a + len] = 1;
                win[p + len] = 2;
                const Result plain = plain_search(win, 1, p, dict);
                const Result want = gap == dict - 1 ? Result{int32_t(len), dict - 1} : Result{0, 0};
                EXPECT_EQ(plain, want) << dict << " " << len;
                Search s(w, 1);
                EXPECT_EQ(s.at(p), as_reported(want, 2)) << dict << " " << len;
            }
        }
    }
}

// Three copies of a 600-byte block, one separating byte after each.
TEST(MatchFinder, CapTakesTheFarthestAndTiesBelowItTheNearest) {
    const Bytes block = high_noise(600, 11);
    struct {
        uint32_t dict;
        bool differ_at_516;
        int32_t length;
        uint32_t distance;
    } rows[] = {{2048, false, 516, 1202}, {2048, true, 515, 601}, {1024, false, 516, 601}, {1024, true, 515, 601}};
    for (const auto &r : rows) {
        Bytes input;
        for (int copy = 0; copy < 3; ++copy) {
            Bytes c = block;
            if (r.differ_at_516) c[515] = static_cast<uint8_t>(copy);
            input.insert(input.end(), c.begin(), c.end());
            input.push_back(static_cast<uint8_t>('0' + copy));
        }
        Finder f(r.dict);
        f.first_block(input);
        for (uint32_t p = 0; p < 1202; p += 1 + p % 5) f.at(p);  // walk up to the third copy
        EXPECT_EQ(f.at(1202), (Result{r.length, r.distance})) << r.dict << r.differ_at_516;
    }
}

// The plain index: its cursors and its order.
TEST(PlainIndex, CursorMovesPastExpiredEntriesOnly) {
    WorkArea area(0);
    CompressWork &w = *area.get();
    w.dict_size = 1024;
    uint8_t *win = window_bytes(&w);
    const uint32_t first = 1540;
    std::memset(win + first, 'A', 3001);
    reference_sort_pairs(&w, win + first, win + first + 3001);
    const uint32_t h = 4 * 'A' + 5 * 'A';
    const uint16_t group_start = w.pair_start[h];
    reference_find_match(&w, win + first + 500);
    EXPECT_EQ(w.pair_start[h], group_start) << "nothing had expired";
    const uint32_t p = first + 2000;
    reference_find_match(&w, win + p);
    EXPECT_EQ(w.pair_index[w.pair_start[h]], p - 1024 + 1);
    EXPECT_EQ(w.pair_index[w.pair_start[h] - 1], p - 1024);
}

TEST(PlainIndex, IndexOfOnePairIsAscendingWithPrefixCounts) {
    WorkArea area(0);
    CompressWork &w = *area.get();
    uint8_t *win = window_bytes(&w);
    const uint32_t first = 1540;
    std::memset(win + first, 'Z', 702);  // 701 positions and the byte at end
    reference_sort_pairs(&w, win + first, win + first + 701);
    const uint32_t h = 4 * 'Z' + 5 * 'Z';
    for (uint32_t i = 0; i <= 700; ++i) ASSERT_EQ(w.pair_index[i], first + i) << i;
    for (uint32_t g = 0; g <= h; ++g) ASSERT_EQ(w.pair_start[g], 0) << g;
    for (uint32_t g = h + 1; g < PAIR_HASH_COUNT; ++g) ASSERT_EQ(w.pair_start[g], 701) << g;
}

// The library's copy of the plain index's first slots, over ranges that
// end inside the window and at its end, where the last pair takes its
// second byte from pair_index[0] as it was.
TEST(PlainIndex, HeadSlotsAndSlotZeroAreThePlainIndexs) {
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        WorkArea fast(0), plain(0);
        const Bytes bytes = random_bytes(sizeof(CompressWork), rng(), round % 2 ? 256 : 1 + round % 5);
        std::memcpy(fast.get(), bytes.data(), bytes.size());
        std::memcpy(plain.get(), bytes.data(), bytes.size());
        const uint32_t end = round % 3 ? WINDOW_SIZE : 4612 + 3000 + rng() % 1000;
        const uint32_t first = rng() % 600;
        const uint16_t slot0 = pair_first_slot(fast.get(), first, end);
        pair_head_slots(fast.get(), first, end);
        reference_sort_pairs(plain.get(), window_bytes(plain.get()) + first, window_bytes(plain.get()) + end);
        EXPECT_EQ(slot0, plain.get()->pair_index[0]) << round;
        for (uint32_t s = 0; s < PAIR_HEAD_SLOTS; ++s)
            ASSERT_EQ(fast.get()->pair_index[s], plain.get()->pair_index[s]) << round << " slot " << s;
    }
}

// Inputs built to stress the shortcuts: periodic data with noise, small
// alphabets, runs, repeated records.
Bytes periodic(size_t n, size_t period, uint32_t seed, uint32_t mutate_every, uint32_t alphabet = 4) {
    const Bytes unit = random_bytes(period, seed, alphabet);
    std::mt19937 rng(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = unit[i % period];
        if (mutate_every && rng() % mutate_every == 0) b[i] = static_cast<uint8_t>(rng() % 3);
    }
    return b;
}

// Runs of random lengths (1 to max_run) over a small alphabet.
Bytes runs(size_t n, uint32_t seed, uint32_t alphabet, uint32_t max_run) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) b.insert(b.end(), 1 + rng() % max_run, static_cast<uint8_t>('a' + rng() % alphabet));
    b.resize(n);
    return b;
}

// Two bytes in turn with a random byte every 3 to `gap` bytes.
Bytes alternation(size_t n, uint32_t seed, uint32_t gap) {
    std::mt19937 rng(seed);
    Bytes b(n);
    size_t next = 3 + rng() % (gap - 2);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>("AB"[i % 2]);
        if (i == next) {
            b[i] = static_cast<uint8_t>(rng() % 4 ? rng() : 'A' + rng() % 2);
            next += 3 + rng() % (gap - 2);
        }
    }
    return b;
}

TEST(MatchFinder, AgreesWithMeasuringEveryCandidate) {
    std::vector<Bytes> inputs = {
        periodic(4000, 9, 1, 0),  periodic(4000, 9, 2, 300), periodic(4000, 1, 3, 50),
        periodic(4000, 2, 4, 700), periodic(4000, 37, 5, 100), random_bytes(4000, 6, 2),
        random_bytes(4000, 7, 3),  random_bytes(4000, 8, 256), runs(4000, 9, 2, 40),
        runs(4000, 10, 2, 700),    runs(4000, 11, 1, 4000),   alternation(4000, 12, 24),
        alternation(4000, 13, 6),  alternation(4000, 14, 700),
    };
    // Repeated records with one varying byte.
    Bytes records;
    for (int i = 0; records.size() < 4000; ++i) {
        Bytes r = bytes_of("record-0000-payload;");
        r[8] = static_cast<uint8_t>('0' + i % 10);
        records.insert(records.end(), r.begin(), r.end());
    }
    records.resize(4000);
    inputs.push_back(records);

    for (uint32_t dict : DICTS) {
        for (size_t k = 0; k < inputs.size(); ++k) {
            Finder f(dict);
            f.first_block(inputs[k]);
            for (uint32_t off = 0; off + 1 < inputs[k].size(); ++off) {
                const Result expected = plain_search(f.win, f.first, f.first + off, dict);
                ASSERT_EQ(f.at(off), as_reported(expected, 2)) << "dict " << dict << " input " << k << " offset " << off;
            }
        }
    }
}

// The library's search in lockstep with the plain step-by-step one, over
// whole windows of varied content, every position of the range in order,
// including searches whose comparisons run past the window's end: the same
// length and distance at every call, for the full search and for a
// look-ahead's threshold.
void lockstep(const Bytes &window, uint32_t dict, uint32_t first, uint32_t end, std::mt19937 &rng,
              const std::string &what) {
    WorkArea fast(0), plain(0);
    const Bytes area_bytes = random_bytes(sizeof(CompressWork), rng());
    std::memcpy(fast.get(), area_bytes.data(), sizeof(CompressWork));
    std::memcpy(window_bytes(fast.get()), window.data(), WINDOW_SIZE);
    fast.get()->dict_size = dict;
    std::memcpy(plain.get(), fast.get(), sizeof(CompressWork));
    // What the searches read past the window: the plain index's first slots.
    reference_sort_pairs(plain.get(), window_bytes(plain.get()) + first, window_bytes(plain.get()) + end);
    if (end == WINDOW_SIZE) pair_head_slots(fast.get(), first, end);

    Search s(fast.get(), first);
    // The last indexed position is never searched: its pair takes its
    // second byte from past the range.
    for (uint32_t p = std::max(first, dict); p + 1 < end; p += 1 + (rng() % 4 == 0 ? rng() % 3 : 0)) {
        const int32_t n = reference_find_match(plain.get(), window_bytes(plain.get()) + p);
        const Result want{n, n ? plain.get()->match_distance + 1 : 0};
        ASSERT_EQ(s.at(p), as_reported(want, 2)) << what << " position " << p;
        const uint32_t least = 3 + rng() % 7;
        ASSERT_EQ(s.at(p, least), as_reported(want, least)) << what << " position " << p << " least " << least;
        // Higher thresholds, up to the cap: the walk then starts on the
        // chain of the bytes the threshold ends in, and candidates nearer
        // than the threshold are measured on the way.
        const uint32_t high = 10 + (p * 2654435761u >> 11) % (MAX_MATCH_LEN - 9);
        ASSERT_EQ(s.at(p, high), as_reported(want, high)) << what << " position " << p << " least " << high;
    }
}

TEST(MatchFinder, LockstepWithThePlainSearch) {
    std::mt19937 rng(77);
    auto content = [&](int kind) {
        switch (kind) {
        case 0: return random_bytes(WINDOW_SIZE, rng(), 256);
        case 1: return random_bytes(WINDOW_SIZE, rng(), 2 + rng() % 3);
        case 2: return periodic(WINDOW_SIZE, 1 + rng() % 12, rng(), rng() % 2 ? 0 : 200 + rng() % 2000);
        case 3: return periodic(WINDOW_SIZE, 9, rng(), 0);
        case 4: return runs(WINDOW_SIZE, rng(), 2, 2 + rng() % 600);
        case 5: return alternation(WINDOW_SIZE, rng(), 4 + rng() % 700);
        default: {
            Bytes b(WINDOW_SIZE);
            for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i % 61 == 0 ? rng() : 'x');
            return b;
        }
        }
    };
    for (int round = 0; round < 84; ++round) {
        const uint32_t dict = DICTS[round % 3];
        const uint32_t first = rng() % 600;
        const uint32_t end = round % 2 ? WINDOW_SIZE : dict + 4096 + 1;
        lockstep(content(round % 7), dict, first, end, rng, "round " + std::to_string(round));
    }
}

// Periods from 1 to 4096, with and without noise, each over the whole
// window with the 4096 dictionary (searches that read past the window
// included) and over the 1024 one.
TEST(MatchFinder, LockstepOnEveryPeriod) {
    std::mt19937 rng(91);
    for (uint32_t period = 1; period <= 4096; period += period < 40 ? 1 : period < 600 ? 37 : 293) {
        const uint32_t dict = period % 2 ? 4096 : 1024;
        const Bytes w = periodic(WINDOW_SIZE, period, period, period % 3 ? 0 : 500, 2 + period % 3);
        lockstep(w, dict, rng() % 600, dict == 4096 ? WINDOW_SIZE : dict + 4097, rng,
                 "period " + std::to_string(period));
    }
}

// Random bytes with stretches of a new short period each: the longest
// match of a look-ahead inside one is a near candidate whose 4 bytes at the
// threshold's end occur nowhere indexed yet.
TEST(MatchFinder, LockstepOnFreshPeriodicStretches) {
    std::mt19937 rng(31);
    for (int round = 0; round < 6; ++round) {
        Bytes w;
        while (w.size() < WINDOW_SIZE) {
            const Bytes gap = random_bytes(1 + rng() % 20, rng(), 256);
            w.insert(w.end(), gap.begin(), gap.end());
            const size_t period = 1 + rng() % 9;
            const Bytes unit = random_bytes(period, rng(), 256);
            for (size_t i = 0, n = period + 6 + rng() % 40; i < n; ++i) w.push_back(unit[i % period]);
        }
        w.resize(WINDOW_SIZE);
        const uint32_t dict = DICTS[round % 3];
        lockstep(w, dict, rng() % 600, round % 2 ? WINDOW_SIZE : dict + 4096 + 1, rng, "round " + std::to_string(round));
    }
}

// Whole streams against the encoding loop over the plain index and search,
// on the same work-area contents, and the work area's pair_index[0] after:
// a later call's last pair can take its second byte from there.
struct StreamCheck {
    Bytes input;
    uint32_t mode, dict;
    Bytes area;  // the work area's bytes at the call
};

void same_stream(const StreamCheck &c, const std::string &what) {
    WorkArea fast(0), plain(0);
    std::memcpy(fast.get(), c.area.data(), sizeof(CompressWork));
    std::memcpy(plain.get(), c.area.data(), sizeof(CompressWork));
    const Compressed got = compress(c.input, c.mode, c.dict, fast.get());
    Recorder r;
    r.input = &c.input;
    const uint32_t result =
        reference_compress_stream(record_read, record_write, plain.get(), &r, &c.mode, &c.dict);
    ASSERT_EQ(result, COMPRESS_OK);
    ASSERT_EQ(got.stream, r.output) << what;
    ASSERT_EQ(got.calls.size(), r.calls.size()) << what;
    ASSERT_EQ(fast.get()->pair_index[0], plain.get()->pair_index[0]) << what;
    ASSERT_EQ(0, std::memcmp(window_bytes(fast.get()), window_bytes(plain.get()), WINDOW_SIZE)) << what;
}

TEST(Streams, SameAsThePlainLoopAroundBlockBoundaries) {
    std::mt19937 rng(5);
    const size_t sizes[] = {1, 2, 3, 517, 3579, 3580, 3581, 3582, 3583, 4094, 4095, 4096, 4097,
                            4612, 7675, 8191, 8192, 8193, 8190 + 4095 - 4094, 12287, 12288, 12289, 16383};
    int k = 0;
    for (size_t n : sizes) {
        for (uint32_t dict : DICTS) {
            const int kind = k++ % 6;
            Bytes input = kind == 0   ? random_bytes(n, rng(), 2)
                          : kind == 1 ? runs(n, rng(), 2, 900)
                          : kind == 5 ? alternation(n, rng(), 30)
                          : kind == 2 ? periodic(n, 1 + rng() % 300, rng(), rng() % 2 ? 0 : 400)
                          : kind == 3 ? random_bytes(n, rng(), 256)
                                      : Bytes(n, 'a');
            const Bytes area = random_bytes(sizeof(CompressWork), rng(), 1 + rng() % 3);
            same_stream({input, static_cast<uint32_t>(k % 2), dict, area},
                        "size " + std::to_string(n) + " dict " + std::to_string(dict) + " kind " +
                            std::to_string(kind));
        }
    }
}

// A last block of 4095 bytes fills the window to its last byte with the
// 4096 dictionary: its last pair takes pair_index[0]'s low byte, which an
// earlier block or call left there.  Inputs end inside runs.
TEST(Streams, LastBlockOf4095OnVariedEarlierContents) {
    std::mt19937 rng(6);
    for (int round = 0; round < 24; ++round) {
        const size_t n = 4095 + 4096 * (round % 3);
        Bytes input = round % 2 ? runs(n, rng(), 2, 50 + rng() % 700) : periodic(n, 1 + rng() % 5, rng(), 0);
        Bytes area = random_bytes(sizeof(CompressWork), rng(), round % 4 == 0 ? 256 : 2);
        if (round % 3 == 0) {
            // A previous call on the same area, with another dictionary.
            WorkArea before(0);
            std::memcpy(before.get(), area.data(), area.size());
            compress(random_bytes(3000 + rng() % 9000, rng(), 3), MODE_BINARY, DICTS[rng() % 3], before.get());
            std::memcpy(area.data(), before.get(), area.size());
        }
        for (uint32_t mode : MODES) same_stream({input, mode, 4096, area}, "round " + std::to_string(round));
    }
}

// Long enough that the index's stored positions are rebased several times
// (about every 14 blocks), with matches reaching back across each rebase:
// mixed stretches of small alphabets, runs, periods and alternations.
TEST(Streams, SameAsThePlainLoopAcrossRebases) {
    std::mt19937 rng(11);
    Bytes input;
    while (input.size() < 45 * 4096) {
        const size_t n = 500 + rng() % 6000;
        Bytes part;
        switch (rng() % 6) {
        case 0: part = random_bytes(n, rng(), 2 + rng() % 6); break;
        // Thousands of 3-byte strings, repeating within the dictionary:
        // the gate meets hash collisions across a rebase.
        case 5: part = random_bytes(n, rng(), 12 + rng() % 30); break;
        case 1: part = runs(n, rng(), 2, 2 + rng() % 300); break;
        case 2: part = periodic(n, 1 + rng() % 40, rng(), rng() % 2 ? 0 : 50 + rng() % 500); break;
        case 3: part = alternation(n, rng(), 4 + rng() % 300); break;
        default: part = random_bytes(n, rng(), 256); break;
        }
        input.insert(input.end(), part.begin(), part.end());
    }
    const Bytes area = random_bytes(sizeof(CompressWork), rng(), 256);
    for (uint32_t dict : DICTS) same_stream({input, MODE_BINARY, dict, area}, "dict " + std::to_string(dict));
}

// One work area through the six settings in turn, as the six-way run uses
// it, on several inputs: every stream the plain loop's.
TEST(Streams, SixSettingsOnOneArea) {
    std::mt19937 rng(7);
    WorkArea fast(0), plain(0);
    for (int round = 0; round < 4; ++round) {
        const Bytes input = round % 2 ? runs(8191 + round, rng(), 2, 300) : random_bytes(4095 + 4096 * round, rng(), 2);
        for (uint32_t mode : MODES) {
            for (uint32_t dict : DICTS) {
                const Compressed got = compress(input, mode, dict, fast.get());
                Recorder r;
                r.input = &input;
                reference_compress_stream(record_read, record_write, plain.get(), &r, &mode, &dict);
                ASSERT_EQ(got.stream, r.output) << round << " " << mode << " " << dict;
                ASSERT_EQ(fast.get()->pair_index[0], plain.get()->pair_index[0]);
            }
        }
    }
}

}  // namespace
