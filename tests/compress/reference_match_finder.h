#ifndef QUILLPACK_REFERENCE_MATCH_FINDER_H
#define QUILLPACK_REFERENCE_MATCH_FINDER_H

#include <cstdint>

#include "quillpack/compress.h"

namespace qtest {
// The plain index and search of the match rule (docs/stream-format.md,
// sections 8.2 and 8.3), step by step:
// a counting sort of the positions first .. end - 1 by pair hash into
// pair_index, with pair_start on each group's first slot, rebuilt per block,
// and a search that walks the position's group from its cursor.
void reference_sort_pairs(CompressWork *work, const uint8_t *first, const uint8_t *end);
// Longest earlier match (0 or 2..516), match_distance set when non-zero.
int32_t reference_find_match(CompressWork *work, const uint8_t *position);
// The whole encoding loop over the plain index and search: the stream's
// definition.  Same contract as compress_stream's encoding loop (fields and
// tables set by compress_stream); use through reference_compress_stream.
uint32_t reference_compress_stream(ReadFn read_fn, WriteFn write_fn, CompressWork *work, void *param,
                                   const uint32_t *mode, const uint32_t *dict_size);
}  // namespace qtest

#endif
