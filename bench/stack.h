// Stack use of one library call, measured by painting: the call runs on a
// thread whose stack is a buffer filled with a pattern, and the deepest
// byte the pattern no longer holds marks the stack's high-water mark.
#ifndef QUILLPACK_BENCH_STACK_H
#define QUILLPACK_BENCH_STACK_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qbench {

struct StackUse {
    size_t compress_bytes = 0;  // deepest compress_stream call, all six settings
    size_t thread_bytes = 0;    // the same thread running an empty function
    bool ok = false;
};

// Runs compress_stream in every setting on each input.
StackUse measure_stack(const std::vector<const std::vector<uint8_t> *> &inputs);

}  // namespace qbench

#endif
