// Resuming a parse at a given block and position (see internal.h).
#include <cstring>

#include "internal.h"
#include "match_search.h"

namespace quillpack {

void encode_resume(CompressWork *work, EncodeState *state, uint32_t block, uint32_t scan_pos,
                   uint32_t first_bits, uint32_t nbits) {
    std::memset(work->out_buf, 0, sizeof work->out_buf);
    work->out_buf[0] = static_cast<uint8_t>(first_bits & ((1u << nbits) - 1));
    work->out_pos = 0;
    work->out_bit = nbits;
    state->scan_pos = scan_pos;
    state->block = block;
    // From the third block on, the searches reach back dict_size - 1 bytes
    // at most, and the first search indexes everything from here to it.
    index_start(work, &state->index, scan_pos - work->dict_size);
}

uint32_t encode_pending_bits(const CompressWork *work) { return work->out_pos * 8 + work->out_bit; }

}  // namespace quillpack
