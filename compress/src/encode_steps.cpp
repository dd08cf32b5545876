// The block-stepping calls of the encoding loop, exported for the parallel
// library through quillpack/internal.h.
#include <new>

#include "fast_parse.h"
#include "internal.h"
#include "quillpack/internal.h"

using namespace quillpack;

// The caller's storage is used in place as an EncodeState, so both types must have one size.
static_assert(sizeof(EncodeState) == QUILLPACK_ENCODE_STATE_SIZE, "the exported state's size");
static_assert(FAST_SEGMENT == QUILLPACK_FAST_SEGMENT, "the exported segment size");
static_assert(alignof(EncodeState) <= alignof(QuillpackEncodeState), "the exported state's alignment");

namespace {

EncodeState *state_of(QuillpackEncodeState *state) {
    // The pointer is only reinterpreted, so begin or resume must have filled the storage first.
    return std::launder(reinterpret_cast<EncodeState *>(state));
}

}  // namespace

extern "C" uint32_t quillpack_internal_prepare(CompressWork *work, WriteFn write_fn, void *param,
                                               uint32_t mode, uint32_t dict_size) {
    // No read function is passed: the caller puts input straight into the window.
    return prepare_compress(nullptr, write_fn, work, param, &mode, &dict_size, LEVEL_FAST_ALLOWED);
}

extern "C" void quillpack_internal_encode_begin(CompressWork *work, QuillpackEncodeState *state) {
    *state = QuillpackEncodeState{};
    encode_begin(work, state_of(state));
}

extern "C" unsigned char *quillpack_internal_encode_block_input(CompressWork *work) {
    // The address is the same for each block, because encode_block shifts the window down after a
    // full one.
    return encode_block_input(work);
}

extern "C" void quillpack_internal_encode_block(CompressWork *work, QuillpackEncodeState *state,
                                                uint32_t block_fill, int input_ended) {
    // Unless input_ended is set, the block must be full, as the scan end then ignores block_fill;
    // 8192 input bytes take two full blocks and an empty last one.
    encode_block(work, state_of(state), block_fill, input_ended != 0);
}

extern "C" void quillpack_internal_encode_finish(CompressWork *work, QuillpackEncodeState *state) {
    encode_finish(work, state_of(state));
}

extern "C" void quillpack_internal_encode_resume(CompressWork *work, QuillpackEncodeState *state,
                                                 uint32_t block, uint32_t scan_pos,
                                                 uint32_t first_bits, uint32_t nbits) {
    *state = QuillpackEncodeState{};
    // Window history must already be in place; nbits of 3 keeps 5 from first_bits 0x2D.
    encode_resume(work, state_of(state), block, scan_pos, first_bits, nbits);
}

extern "C" uint32_t quillpack_internal_encode_pending_bits(const CompressWork *work) {
    return encode_pending_bits(work);
}

extern "C" uint32_t quillpack_internal_encode_scan_pos(const QuillpackEncodeState *state) {
    // This is a window position, already lowered by IN_BLOCK_SIZE after a full block.
    return std::launder(reinterpret_cast<const EncodeState *>(state))->scan_pos;
}

extern "C" void quillpack_internal_fast_segment(CompressWork *work, const unsigned char *data, uint32_t size,
                                                int last, uint64_t *bits) {
    // Unless last is set, a partial final byte is written whole: 83 bits give 11 bytes, and *bits
    // tells how many count.
    fast_segment(work, data, size, last != 0, bits);
}
