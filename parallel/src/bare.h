// The bare-stream compressor behind quillpack_parallel_compress_stream,
// with the knobs the tests turn to reach every path.
#ifndef QUILLPACK_PARALLEL_BARE_H
#define QUILLPACK_PARALLEL_BARE_H

#include "quillpack/parallel.h"

namespace quillpack::parallel {

struct Tuning {
    bool skip_periodic = true;    // segments start after stretches that repeat
    uint32_t run_on_blocks = 4;   // how far a segment parses past the next one's start
};

// May throw std::bad_alloc.
uint32_t compress_bare(WriteFn write_fn, void *param, const uint8_t *in, size_t size,
                       CompressWork *work, uint32_t mode, uint32_t dict,
                       const QuillpackParallelOptions &options, QuillpackParallelReport &report,
                       const Tuning &tuning);

uint32_t compress_bare_read(ReadFn read_fn, WriteFn write_fn, void *param, CompressWork *work,
                            uint32_t mode, uint32_t dict, const QuillpackParallelOptions &options,
                            QuillpackParallelReport &report, const Tuning &tuning);

}  // namespace quillpack::parallel

#endif
