// Bit writer entry points; put_bits and flush_output are in bit_writer.h.
#include "bit_writer.h"

#include "codes.h"

namespace quillpack {

void start_output(CompressWork *work) {
    // Header: the mode and the dictionary's bit count.
    work->out_buf[0] = static_cast<uint8_t>(work->mode);
    work->out_buf[1] = static_cast<uint8_t>(work->dict_bits);
    std::memset(work->out_buf + 2, 0, sizeof work->out_buf - 2);
    work->out_pos = 2;
    work->out_bit = 0;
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
