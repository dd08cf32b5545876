// Bit writer: builds the stream in out_buf and hands out every full block
// of OUT_BLOCK_SIZE bytes the moment its last byte is complete.
//
// Between calls: bytes before out_pos are complete, out_buf[out_pos] holds
// out_bit bits in its low end, and every bit after those is 0.  Index 2048
// is used only for a moment, by a byte that spills over the block's end.
#include <cstring>

#include "codes.h"
#include "internal.h"

namespace quillpack {

void start_output(CompressWork *work) {
    // Header: the mode and the dictionary's bit count.
    work->out_buf[0] = static_cast<uint8_t>(work->mode);
    work->out_buf[1] = static_cast<uint8_t>(work->dict_bits);
    std::memset(work->out_buf + 2, 0, sizeof work->out_buf - 2);
    work->out_pos = 2;
    work->out_bit = 0;
}

// Appends n (1..8) bits of v; moves out_pos by at most one.
static inline void put_byte_bits(CompressWork *work, uint32_t n, uint32_t v) {
    const uint32_t b = work->out_bit;
    work->out_buf[work->out_pos] |= static_cast<uint8_t>(v << b);
    if (b + n > 8) {
        work->out_buf[++work->out_pos] = static_cast<uint8_t>(v >> (8 - b));
        work->out_bit = b + n - 8;
    } else {
        work->out_bit = (b + n) & 7;
        if (work->out_bit == 0) ++work->out_pos;
    }
    if (work->out_pos == OUT_BLOCK_SIZE) flush_output(work);
}

void put_bits(CompressWork *work, uint32_t nbits, uint32_t value) {
    if (nbits > 8) {
        put_byte_bits(work, 8, value & 0xFF);
        put_byte_bits(work, nbits - 8, value >> 8);
    } else {
        put_byte_bits(work, nbits, value);
    }
}

void flush_output(CompressWork *work) {
    uint32_t count = OUT_BLOCK_SIZE;  // a temporary: the callee may not keep it
    work->write_fn(work->out_buf, &count, work->param);
    const uint8_t spilled = work->out_buf[OUT_BLOCK_SIZE];
    work->out_pos -= OUT_BLOCK_SIZE;
    std::memset(work->out_buf, 0, sizeof work->out_buf);
    if (work->out_bit != 0) work->out_buf[work->out_pos] = spilled;
}

void finish_output(CompressWork *work) {
    // The end code: flag, group 15, extra value 255; 16 bits, 0xFF01.
    put_bits(work, work->sym_bits[END_SYMBOL], work->sym_codes[END_SYMBOL]);
    if (work->out_bit != 0) ++work->out_pos;
    // The count is out_pos itself: 0 when the end code closed a block that
    // has just gone out, 2048 when it ended in the block's last byte.
    work->write_fn(work->out_buf, &work->out_pos, work->param);
}

}  // namespace quillpack
