// The decoder's state inside the caller's opaque QuillpackDecodeWork.
#ifndef QUILLPACK_DECODE_STATE_H
#define QUILLPACK_DECODE_STATE_H

#include <cstdint>
#include <new>

#include "quillpack/compress.h"

namespace quillpack {

struct DecodeState {
    // results, valid after quillpack_decode_stream returns
    uint64_t in_used;   // stream bytes consumed, header included
    uint64_t out_total; // bytes decoded and written
    uint32_t mode;      // header byte 0 when the header was valid, else 0
    uint32_t dict_bits; // header byte 1 when the header was valid, else 0
    // scratch
    ReadFn read_fn;
    WriteFn write_fn;
    void *param;
    uint32_t in_pos;
    uint32_t in_len;
    uint32_t out_pos;
    uint32_t out_start;
    uint32_t input_ended;
    uint8_t in_buf[QUILLPACK_DECODE_IN_SIZE + 8];
    uint8_t out_buf[QUILLPACK_DECODE_HISTORY + QUILLPACK_DECODE_OUT_SIZE + 1024];
};

static_assert(sizeof(DecodeState) <= sizeof(QuillpackDecodeWork), "state fits the work area");
static_assert(alignof(DecodeState) <= QUILLPACK_WORK_ALIGN, "state fits the work area's alignment");
static_assert(sizeof(QuillpackDecodeWork) == QUILLPACK_DECODE_WORK_SIZE, "fixed work area size");

// The state lives in the caller's bytes; every field is set before it is read.
inline DecodeState *decode_state(QuillpackDecodeWork *work) {
    return std::launder(reinterpret_cast<DecodeState *>(work));
}
inline const DecodeState *decode_state(const QuillpackDecodeWork *work) {
    return std::launder(reinterpret_cast<const DecodeState *>(work));
}

}  // namespace quillpack

#endif
