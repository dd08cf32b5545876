// The match finder on its own, and against a plain search that measures
// every candidate by the rule: the longest, the nearest among equals, but
// the farthest when the length is the 516 cap.
#include <gtest/gtest.h>

#include "harness.h"
#include "internal.h"
#include "reference_match_finder.h"

using namespace qtest;
using namespace quillpack;

namespace {

struct Finder {
    WorkArea area{0};
    uint32_t dict;
    uint32_t first = 0;  // window position of the first indexed byte
    uint8_t *win;

    explicit Finder(uint32_t dict_size) : dict(dict_size) {
        area.get()->dict_size = dict;
        win = window_bytes(area.get());
    }
    // Places input as a first block does and indexes it (with the one
    // position past it, as the encoding loop does for a last block).
    void first_block(const Bytes &input) {
        first = MAX_MATCH_LEN + dict;
        std::memcpy(win + first, input.data(), input.size());
        sort_pairs(area.get(), win + first, win + first + input.size() + 1);
    }
    // Position given as an offset into the input.
    int32_t at(uint32_t offset) { return find_match(area.get(), win + first + offset); }
    uint32_t distance() { return area.get()->match_distance + 1; }
};

struct Result {
    int32_t length;
    uint32_t distance;
    bool operator==(const Result &) const = default;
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
    EXPECT_EQ(f.at(0), 0);
    EXPECT_EQ(f.at(1), 0);  // its only earlier position is at distance 1
}

TEST(MatchFinder, RunOfEqualBytes) {
    Finder f(1024);
    f.first_block(Bytes(3000, 'A'));
    struct {
        uint32_t offset;
        int32_t length;
        uint32_t distance;
    } rows[] = {{2, 516, 2}, {518, 516, 518}, {1023, 516, 1023}, {1500, 516, 1023}, {2484, 516, 1023}};
    for (const auto &r : rows) {
        EXPECT_EQ(f.at(r.offset), r.length) << r.offset;
        EXPECT_EQ(f.distance(), r.distance) << r.offset;
    }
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
        f.area.get()->match_distance = 4242;
        EXPECT_EQ(f.at(r.offset), r.length) << r.input;
        if (r.length) {
            EXPECT_EQ(f.distance(), r.distance) << r.input;
        } else {
            EXPECT_EQ(f.area.get()->match_distance, 4242u) << "a miss keeps the last distance";
        }
    }
    EXPECT_EQ(4 * 0x61 + 5 * 0x66, 4 * 0x66 + 5 * 0x62);
}

Bytes high_noise(size_t n, uint32_t seed) {
    Bytes b = random_bytes(n, seed, 128);
    for (auto &x : b) x |= 0x80;
    return b;
}

TEST(MatchFinder, FarthestAllowedDistanceIsDictMinusOne) {
    for (uint32_t dict : DICTS) {
        for (uint32_t gap : {dict - 1, dict}) {
            Finder f(dict);
            std::memcpy(f.win, high_noise(WINDOW_SIZE, dict).data(), WINDOW_SIZE);
            const uint32_t a = 100, p = a + gap;
            f.win[a] = f.win[p] = '!';
            f.win[a + 1] = f.win[p + 1] = '?';
            sort_pairs(f.area.get(), f.win, f.win + p + 2);
            const int32_t n = find_match(f.area.get(), f.win + p);
            if (gap == dict - 1) {
                EXPECT_EQ(n, 2) << dict;
                EXPECT_EQ(f.area.get()->match_distance, dict - 2) << dict;
            } else {
                EXPECT_EQ(n, 0) << dict;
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
        EXPECT_EQ(f.at(1202), r.length) << r.dict << r.differ_at_516;
        EXPECT_EQ(f.distance(), r.distance) << r.dict << r.differ_at_516;
    }
}

TEST(MatchFinder, CursorMovesPastExpiredEntriesOnly) {
    Finder f(1024);
    f.first_block(Bytes(3000, 'A'));
    const CompressWork &w = *f.area.get();
    const uint32_t h = 4 * 'A' + 5 * 'A';
    const uint16_t group_start = w.pair_start[h];
    f.at(500);
    EXPECT_EQ(w.pair_start[h], group_start) << "nothing had expired";
    const uint32_t p = f.first + 2000;
    f.at(2000);
    EXPECT_EQ(w.pair_index[w.pair_start[h]], p - 1024 + 1);
    EXPECT_EQ(w.pair_index[w.pair_start[h] - 1], p - 1024);
}

TEST(MatchFinder, IndexOfOnePairIsAscendingWithPrefixCounts) {
    Finder f(1024);
    f.first = 1540;
    std::memset(f.win + f.first, 'Z', 702);  // 701 positions and the byte at end
    sort_pairs(f.area.get(), f.win + f.first, f.win + f.first + 701);
    const CompressWork &w = *f.area.get();
    const uint32_t h = 4 * 'Z' + 5 * 'Z';
    for (uint32_t i = 0; i <= 700; ++i) ASSERT_EQ(w.pair_index[i], f.first + i) << i;
    for (uint32_t g = 0; g <= h; ++g) ASSERT_EQ(w.pair_start[g], 0) << g;
    for (uint32_t g = h + 1; g < PAIR_HASH_COUNT; ++g) ASSERT_EQ(w.pair_start[g], 701) << g;
}

// The fast paths (quick tests, the failure-function skips) against measuring
// every candidate, on inputs built to stress them.
Bytes periodic(size_t n, size_t period, uint32_t seed, uint32_t mutate_every) {
    const Bytes unit = random_bytes(period, seed, 4);
    std::mt19937 rng(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = unit[i % period];
        if (mutate_every && rng() % mutate_every == 0) b[i] = static_cast<uint8_t>(rng() % 3);
    }
    return b;
}

TEST(MatchFinder, AgreesWithMeasuringEveryCandidate) {
    std::vector<Bytes> inputs = {
        periodic(4000, 9, 1, 0),  periodic(4000, 9, 2, 300), periodic(4000, 1, 3, 50),
        periodic(4000, 2, 4, 700), periodic(4000, 37, 5, 100), random_bytes(4000, 6, 2),
        random_bytes(4000, 7, 3),  random_bytes(4000, 8, 256),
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
            for (uint32_t off = 0; off < inputs[k].size(); ++off) {
                const uint32_t p = f.first + off;
                const Result expected = plain_search(f.win, f.first, p, dict);
                const int32_t n = f.at(off);
                const Result got{n, n ? f.distance() : 0};
                ASSERT_EQ(got, expected) << "dict " << dict << " input " << k << " offset " << off;
            }
        }
    }
}

}  // namespace

namespace {

// The library's search in lockstep with the plain one, over whole windows of
// varied content, every position of the indexed range in order, including
// searches whose comparisons run past the window's end.
TEST(MatchFinder, SameResultsAndCursorsAsThePlainSearch) {
    std::mt19937 rng(77);
    auto content = [&](int kind) {
        switch (kind) {
        case 0: return random_bytes(WINDOW_SIZE, rng(), 256);
        case 1: return random_bytes(WINDOW_SIZE, rng(), 2 + rng() % 3);
        case 2: return periodic(WINDOW_SIZE, 1 + rng() % 12, rng(), rng() % 2 ? 0 : 200 + rng() % 2000);
        case 3: return periodic(WINDOW_SIZE, 9, rng(), 0);
        default: {
            Bytes b(WINDOW_SIZE);
            for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i % 61 == 0 ? rng() : 'x');
            return b;
        }
        }
    };
    for (int round = 0; round < 60; ++round) {
        const uint32_t dict = DICTS[round % 3];
        WorkArea fast(0), plain(0);
        const Bytes area_bytes = random_bytes(sizeof(CompressWork), rng());
        std::memcpy(fast.get(), area_bytes.data(), sizeof(CompressWork));
        const Bytes win = content(round % 5);
        std::memcpy(window_bytes(fast.get()), win.data(), WINDOW_SIZE);
        fast.get()->dict_size = dict;
        std::memcpy(plain.get(), fast.get(), sizeof(CompressWork));

        const uint32_t first = rng() % 600;
        const uint32_t end = round % 2 ? WINDOW_SIZE : dict + 4096 + 1;
        sort_pairs(fast.get(), window_bytes(fast.get()) + first, window_bytes(fast.get()) + end);
        sort_pairs(plain.get(), window_bytes(plain.get()) + first, window_bytes(plain.get()) + end);
        // The last indexed position is never searched: its pair takes its
        // second byte from past the range.
        for (uint32_t p = std::max(first, dict); p + 1 < end; p += 1 + (rng() % 4 == 0 ? rng() % 3 : 0)) {
            const uint8_t *at = window_bytes(fast.get()) + p;
            const int32_t got = find_match(fast.get(), at);
            const int32_t want = reference_find_match(plain.get(), window_bytes(plain.get()) + p);
            ASSERT_EQ(got, want) << "round " << round << " position " << p;
            ASSERT_EQ(fast.get()->match_distance, plain.get()->match_distance) << round << " " << p;
            const uint32_t h = 4u * at[0] + 5u * at[1];
            ASSERT_EQ(fast.get()->pair_start[h], plain.get()->pair_start[h]) << round << " " << p;
        }
    }
}

}  // namespace

namespace {

// Runs of expired entries of every length up to 19, in the group that fills
// the index's last slots, followed by 1 to 4 live entries: the cursor's skip
// is checked against the plain search where the run ends inside the last
// eight slots and where it does not.
TEST(MatchFinder, ExpiredRunsUpToTheIndexEnd) {
    for (uint32_t dict : DICTS) {
        for (uint32_t expired = 0; expired < 20; ++expired) {
            for (uint32_t live = 1; live <= 4; ++live) {
                WorkArea fast(0), plain(0);
                uint8_t *win = window_bytes(fast.get());
                const Bytes low = random_bytes(WINDOW_SIZE, dict + expired * 8 + live, 128);
                std::memcpy(win, low.data(), WINDOW_SIZE);
                // 0xFF 0xFF has the highest hash, so its group ends the index.
                // The nearest expired entry lies just out of the first
                // search's reach.
                for (uint32_t i = 0; i < expired; ++i) {
                    const uint32_t q = 8692 - dict - 3 * i;
                    win[q] = win[q + 1] = 0xFF;
                }
                for (uint32_t j = 0; j < live; ++j) win[8692 + 3 * j] = win[8693 + 3 * j] = 0xFF;
                fast.get()->dict_size = dict;
                std::memcpy(plain.get(), fast.get(), sizeof(CompressWork));
                sort_pairs(fast.get(), win, win + WINDOW_SIZE);
                sort_pairs(plain.get(), window_bytes(plain.get()), window_bytes(plain.get()) + WINDOW_SIZE);
                for (uint32_t j = 0; j < live; ++j) {
                    const uint32_t p = 8692 + 3 * j;
                    const int32_t got = find_match(fast.get(), win + p);
                    const int32_t want = reference_find_match(plain.get(), window_bytes(plain.get()) + p);
                    ASSERT_EQ(got, want) << dict << " " << expired << " " << live << " " << j;
                    ASSERT_EQ(fast.get()->match_distance, plain.get()->match_distance) << dict << " " << expired;
                    const uint32_t h = 4u * 0xFF + 5u * 0xFF;
                    ASSERT_EQ(fast.get()->pair_start[h], plain.get()->pair_start[h]) << dict << " " << expired;
                    ASSERT_EQ(fast.get()->pair_index[fast.get()->pair_start[h]], 8692u) << "the first live entry";
                }
            }
        }
    }
}

}  // namespace
