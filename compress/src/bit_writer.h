// Bit writer, inline so that the encoding loop's calls cost no more than
// the stores they make.
//
// Between calls: bytes before out_pos are complete, out_buf[out_pos] holds
// out_bit bits in its low end, and every bit after those is 0.  A code of up
// to 16 bits that starts in the block's last byte spills into the buffer's
// two spare bytes, and the block goes out before put_bits returns, the
// moment its last byte is complete.
#ifndef QUILLPACK_BIT_WRITER_H
#define QUILLPACK_BIT_WRITER_H

#include <cstring>

#include "internal.h"

namespace quillpack {

inline void flush_block(CompressWork *work) {
    uint32_t count = OUT_BLOCK_SIZE;  // a temporary: the callee may not keep it
    work->write_fn(work->out_buf, &count, work->param);
    const uint8_t spill0 = work->out_buf[OUT_BLOCK_SIZE];
    const uint8_t spill1 = work->out_buf[OUT_BLOCK_SIZE + 1];
    std::memset(work->out_buf, 0, sizeof work->out_buf);
    work->out_buf[0] = spill0;
    work->out_buf[1] = spill1;
    work->out_pos -= OUT_BLOCK_SIZE;
}

inline void append_bits(CompressWork *work, uint32_t nbits, uint32_t value) {
    const uint32_t pos = work->out_pos;
    const uint32_t total = work->out_bit + nbits;
    const uint32_t acc = work->out_buf[pos] | (value << work->out_bit);
    work->out_buf[pos] = static_cast<uint8_t>(acc);
    work->out_buf[pos + 1] = static_cast<uint8_t>(acc >> 8);
    work->out_buf[pos + 2] = static_cast<uint8_t>(acc >> 16);
    work->out_pos = pos + (total >> 3);
    work->out_bit = total & 7;
    if (work->out_pos >= OUT_BLOCK_SIZE) flush_block(work);
}

}  // namespace quillpack

#endif
