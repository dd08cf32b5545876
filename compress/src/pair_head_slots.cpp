// The per-block pair index's first slots: what the bytes just past the
// window hold when a search near the end of the input reads there (see
// encode_block, and docs/stream-format.md, section 8.6).  The match search
// itself is inline, in match_search.h.
#include <cstring>

#include "internal.h"

namespace quillpack {

namespace {

inline uint32_t pair_hash(const uint8_t *at) { return 4u * at[0] + 5u * at[1]; }

}  // namespace

uint16_t pair_first_slot(const CompressWork *work, uint32_t first, uint32_t end) {
    const uint8_t *win = window_bytes(work);
    // The lowest hash by chunks, remembering the first chunk that holds it,
    // so that the search for its first position stays in that chunk.  The
    // chunk's minimum is a loop without exit, which is vectorised; hashes
    // stay below 2296, so 16-bit signed lanes hold them.
    constexpr uint32_t CHUNK = 128;
    int16_t lowest = 0x7FFF;
    uint32_t from = first;
    uint32_t q = first;
    for (; q + CHUNK <= end; q += CHUNK) {
        const uint8_t *at = win + q;
        int16_t m = 0x7FFF;
        for (uint32_t i = 0; i < CHUNK; ++i) {
            const int16_t h = static_cast<int16_t>(4 * at[i] + 5 * at[i + 1]);
            m = h < m ? h : m;
        }
        if (m < lowest) {
            lowest = m;
            from = q;
        }
    }
    for (; q < end; ++q) {
        const int16_t h = static_cast<int16_t>(pair_hash(win + q));
        if (h < lowest) {
            lowest = h;
            from = q;
        }
    }
    q = from;
    while (pair_hash(win + q) != static_cast<uint32_t>(lowest)) ++q;
    return static_cast<uint16_t>(q);
}

void pair_head_slots(CompressWork *work, uint32_t first, uint32_t end) {
    const uint8_t *win = window_bytes(work);
    // The last pair's second byte may be pair_index[0]'s low byte: its hash
    // is taken before anything is stored.
    const uint32_t last_hash = pair_hash(win + end - 1);
    uint16_t start[PAIR_HASH_COUNT] = {};
    for (uint32_t q = first; q + 1 < end; ++q) ++start[pair_hash(win + q)];
    ++start[last_hash];
    // Running sums up to the group that reaches the last slot wanted.
    uint32_t sum = 0, limit = 0;
    for (uint32_t h = 0; h < PAIR_HASH_COUNT; ++h) {
        const uint32_t count = start[h];
        start[h] = static_cast<uint16_t>(sum);
        sum += count;
        limit = h;
        if (sum >= PAIR_HEAD_SLOTS) break;
    }
    uint16_t *slots = work->pair_index;
    for (uint32_t q = first; q < end; ++q) {
        const uint32_t h = q + 1 < end ? pair_hash(win + q) : last_hash;
        if (h > limit) continue;
        const uint32_t slot = start[h]++;
        if (slot < PAIR_HEAD_SLOTS) slots[slot] = static_cast<uint16_t>(q);
    }
}

}  // namespace quillpack
