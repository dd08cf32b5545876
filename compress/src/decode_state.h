// The decoder's state inside the caller's opaque QuillpackDecodeWork.
//
// One resumable core decodes tokens from whatever input it is handed into
// out_buf and stops when that input runs out, when out_buf is full or at the
// end code; quillpack_decode_stream and quillpack_decode_push are drivers
// around it.  Everything the core needs between two of its calls is here.
#ifndef QUILLPACK_DECODE_STATE_H
#define QUILLPACK_DECODE_STATE_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "quillpack/compress.h"

namespace quillpack {

// Why the core stopped, kept in DecodeState::stop.  The values shared with
// the public results are those results; the rest are internal.
enum DecodeStop : uint32_t {
    STOP_END = QUILLPACK_OK,                // the end code has been decoded
    STOP_BAD_HEADER = QUILLPACK_BAD_HEADER,
    STOP_BAD_DISTANCE = QUILLPACK_BAD_DISTANCE,
    STOP_TRUNCATED = QUILLPACK_TRUNCATED,   // the input ended inside a token
    STOP_NEED_INPUT = QUILLPACK_NEED_INPUT, // the next token is not all there yet
    STOP_OUT_FULL = QUILLPACK_OUTPUT_FULL,  // out_buf reached DECODE_OUT_LIMIT
    STOP_FAST_DONE = 0x100,                        // the fast loop's inputs ran short
};

// The builds of the token loop: the portable one, and one for CPUs with
// BMI1 and BMI2 (shifts by a variable count and bit extraction without
// flag dependencies), where the compiler targets x86.
enum DecodeCpu : uint32_t {
    DECODE_CPU_PORTABLE = 0,
    DECODE_CPU_BMI2 = 1,
};

// The best build this CPU runs.  Cheap (a cached CPUID result) and
// thread-safe; called once per stream.
uint32_t decode_cpu_best();
// Whether this CPU can run `cpu`'s build.
bool decode_cpu_runs(uint32_t cpu);

// out_buf: [0, HISTORY) history, then the data decoded since the last slide.
inline constexpr uint32_t DECODE_OUT_LIMIT = QUILLPACK_DECODE_HISTORY + QUILLPACK_DECODE_OUT_SIZE;

struct DecodeState {
    // The core's state between calls.
    uint64_t loaded;     // stream bytes taken into bitbuf so far
    uint64_t out_total;  // bytes handed to the caller
    uint64_t bitbuf;     // bitcount bits of input, bit 0 next; bits above are 0
    uint32_t bitcount;   // 0..63
    uint32_t stop;       // a DecodeStop: why the core last stopped
    uint32_t header;     // header bytes read and accepted, 0..2
    uint32_t mode;       // header byte 0 once accepted
    uint32_t dict_bits;  // header byte 1 once accepted, else 0
    uint32_t out_pos;    // out_buf index where the next byte goes
    uint32_t out_start;  // out_buf index of the first byte not yet handed over
    uint32_t out_first;  // out_buf index of the first byte of output (distance limit)
    uint32_t cpu;        // a DecodeCpu: the token loop's build for this stream
    // quillpack_decode_stream's own.
    uint32_t in_pos;
    uint32_t in_len;
    uint32_t input_ended;
    ReadFn read_fn;
    WriteFn write_fn;
    void *param;
    uint8_t in_buf[QUILLPACK_DECODE_IN_SIZE];
    // A match may end 518 bytes past the limit and its copy runs 31 further.
    uint8_t out_buf[DECODE_OUT_LIMIT + 1024];
};

static_assert(sizeof(DecodeState) <= sizeof(QuillpackDecodeWork), "state fits the work area");
static_assert(alignof(DecodeState) <= QUILLPACK_WORK_ALIGN, "state fits the work area's alignment");
static_assert(sizeof(QuillpackDecodeWork) == QUILLPACK_DECODE_WORK_SIZE, "fixed work area size");

// The state lives in the caller's bytes; quillpack_decode_begin (or
// quillpack_decode_stream) sets every field before it is read.
inline DecodeState *decode_state(QuillpackDecodeWork *work) {
    return std::launder(reinterpret_cast<DecodeState *>(work));
}
inline const DecodeState *decode_state(const QuillpackDecodeWork *work) {
    return std::launder(reinterpret_cast<const DecodeState *>(work));
}

// The public entry points with the token loop's build given, for the tests
// that run every build on the same streams (`cpu` must be one that
// decode_cpu_runs accepts).  The public functions pass decode_cpu_best().
uint32_t decode_stream_on(uint32_t cpu, ReadFn read_fn, WriteFn write_fn, QuillpackDecodeWork *work,
                          void *param);
void decode_begin_on(uint32_t cpu, QuillpackDecodeWork *work);
uint32_t decompress_buffer_on(uint32_t cpu, unsigned char *dst, size_t dst_capacity, size_t *dst_size,
                              const unsigned char *src, size_t src_size, size_t *src_used,
                              QuillpackDecodeWork *work);

}  // namespace quillpack

#endif
