#ifndef QUILLPACK_REFERENCE_MATCH_FINDER_H
#define QUILLPACK_REFERENCE_MATCH_FINDER_H

#include <cstdint>

#include "quillpack/compress.h"

namespace qtest {
// The plain search: same contract as find_match.
int32_t reference_find_match(CompressWork *work, const uint8_t *position);
}  // namespace qtest

#endif
