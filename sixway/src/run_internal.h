// Pieces of the six-way run that its tests reach directly: the record the
// run hands to the library as its opaque parameter, the run's read and
// write functions, and the run with a replaceable work-area allocator.
#ifndef QUILLPACK_SIXWAY_RUN_INTERNAL_H
#define QUILLPACK_SIXWAY_RUN_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "quillpack/compress.h"
#include "quillpack/six_way_run.h"

namespace quillpack {

// The library's opaque parameter for one combination.  The files stay in
// `files`; the flags say which of them this combination has open.
struct RunContext {
    RunFiles *files = nullptr;
    RunView *view = nullptr;     // told of each read, when set
    uint64_t bytes_read = 0;     // by this combination
    bool input_open = false;
    bool scratch_open = false;
    uint32_t crc = 0xFFFFFFFFu;  // running, not yet complemented
    bool read_failed = false;    // the input could not be read to its end
    bool write_failed = false;   // some output did not reach the scratch file
};

// ReadFn over a RunContext: reads up to *size bytes of the input, adds
// exactly those to the running CRC and reports the count so far to the
// view.  A read error, or a seam that claims
// more bytes than were asked, is recorded in read_failed and returns 0,
// which ends the library's input.
uint32_t ReadInputBlock(unsigned char *buffer, uint32_t *size, void *param);

// WriteFn over a RunContext: writes all *size bytes to the scratch file.
// The first failure is recorded in write_failed; nothing is written after
// it, so the size measured afterwards is never taken for a result.
uint32_t WriteOutputBlock(unsigned char *buffer, uint32_t *size, void *param);

// Allocates `size` zero-filled bytes, or returns nullptr; the result is
// released with std::free.
using WorkAllocator = void *(*)(std::size_t size);

// RunSixWay with the work area taken from `allocate`, so that tests can
// make the allocation fail.
void RunSixWayWith(RunView &view, RunFiles &files, WorkAllocator allocate);

}  // namespace quillpack

#endif
