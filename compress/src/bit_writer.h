// Bit writer (docs/stream-format.md, sections 3 and 6: bytes fill from bit
// 0, the stream goes out in blocks of 2048 bytes).  put_bits and
// flush_output are the operations; BitWriter is their one implementation,
// which the encoding loop also uses directly to keep the pending bits in
// registers for a whole block.
//
// Between calls (and after BitWriter::drain): bytes before out_pos are
// complete, out_buf[out_pos] holds out_bit bits in its low end, and every bit
// after those is 0.  Inside a BitWriter up to 63 pending bits live in a
// register; complete bytes go to out_buf after every token, and the moment
// bytes 0..2047 are complete they go to the write function, before anything
// else is stored.  So the write calls carry the same bytes in the same order
// as a byte-at-a-time writer's, and a drain before every read keeps the
// calls interleaved as they were.
#ifndef QUILLPACK_BIT_WRITER_H
#define QUILLPACK_BIT_WRITER_H

#include <cstring>

#include "internal.h"

namespace quillpack {

// Hands out_buf[0..2047] to the write function, clears the buffer and keeps
// a partly filled byte at index 2048, if there is one, at index 0.  Called
// when out_pos has reached 2048.
inline void flush_output(CompressWork *work) {
    uint32_t count = OUT_BLOCK_SIZE;  // a temporary: the callee may not keep it
    work->write_fn(work->out_buf, &count, work->param);
    const uint8_t kept = work->out_buf[OUT_BLOCK_SIZE];
    std::memset(work->out_buf, 0, sizeof work->out_buf);
    work->out_pos -= OUT_BLOCK_SIZE;
    if (work->out_bit != 0) work->out_buf[work->out_pos] = kept;
}

class BitWriter {
public:
    explicit BitWriter(CompressWork *work)
        : work_(work), pos_(work->out_pos), bits_(work->out_bit), acc_(work->out_buf[work->out_pos]) {}

    // Appends the low nbits (1..16) of value, bit 0 first; value must have
    // no bit set at or above nbits.  At most 32 bits between settle calls.
    void put(uint32_t nbits, uint32_t value) {
        acc_ |= static_cast<uint64_t>(value) << bits_;
        bits_ += nbits;
    }
    // Moves every complete byte to out_buf, without a branch on how many
    // there are: four bytes are stored and pos_ moves by the complete ones
    // (the bytes after them are 0, as acc_ holds nothing above bits_).  At
    // most 39 bits may be pending.  Near the block's end, byte by byte: the
    // one test also keeps the fast path from completing the block.
    void settle() {
        if (pos_ + 4 >= OUT_BLOCK_SIZE) {
            while (bits_ >= 8) store_byte();
            return;
        }
        store_low_word(work_->out_buf + pos_);
        const uint32_t complete = bits_ >> 3;  // 0 to 4
        pos_ += complete;  // at most OUT_BLOCK_SIZE - 1
        acc_ >>= 8 * complete;
        bits_ &= 7;
    }
    // Moves every complete byte to out_buf and leaves the partly filled one
    // at out_pos, as between calls.
    void drain() {
        while (bits_ >= 8) store_byte();
        work_->out_buf[pos_] = static_cast<uint8_t>(acc_);
        work_->out_pos = pos_;
        work_->out_bit = bits_;
    }

private:
    // The low 4 bytes of acc_ at `at`, first byte first.
    void store_low_word(uint8_t *at) const {
        const uint32_t low = static_cast<uint32_t>(acc_);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(at, &low, 4);
#else
        at[0] = static_cast<uint8_t>(low);
        at[1] = static_cast<uint8_t>(low >> 8);
        at[2] = static_cast<uint8_t>(low >> 16);
        at[3] = static_cast<uint8_t>(low >> 24);
#endif
    }
    void store_byte() {
        work_->out_buf[pos_++] = static_cast<uint8_t>(acc_);
        acc_ >>= 8;
        bits_ -= 8;
        if (pos_ == OUT_BLOCK_SIZE) flush();
    }
    void flush() {
        // The pending bits are in acc_, none in the buffer.
        work_->out_pos = pos_;
        work_->out_bit = 0;
        flush_output(work_);
        pos_ = work_->out_pos;
    }

    CompressWork *work_;
    uint32_t pos_;
    uint32_t bits_;
    uint64_t acc_;
};

// Appends the low nbits (1..16) of value, bit 0 first; value must have no
// bit set at or above nbits.  Hands a block over the moment it is complete.
inline void put_bits(CompressWork *work, uint32_t nbits, uint32_t value) {
    BitWriter writer(work);
    writer.put(nbits, value);
    writer.drain();
}

}  // namespace quillpack

#endif
