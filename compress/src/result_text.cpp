// The one wording of every result, for every function of both libraries.
#include <iterator>

#include "quillpack/compress.h"

namespace {

// Indexed by result value; the static_assert keeps the table and the
// header's numbering together.
constexpr const char *RESULT_TEXT[] = {
    "OK",
    "Dictionary size is not 1024, 2048 or 4096",
    "Mode is neither binary nor ASCII",
    "More input needed",
    "Output buffer full",
    "Trailing data after the end of the stream",
    "Chunk size is not a power of two from 64 KiB to 64 MiB",
    "Segment size is not a multiple of 4096 from 16 KiB",
    "Work area too small for the chunk size",
    "Work area not set up for this call",
    "Input given after the end of the input",
    "Output buffer too small",
    "Write failed",
    "Out of memory",
    "Unexpected end of input",
    "File format not recognized",
    "Compressed data is corrupt",
    "Not a checked container",
    "Unsupported container version",
    "Header CRC mismatch",
    "Invalid settings in the header",
    "Invalid chunk type",
    "Stored size out of range",
    "CRC mismatch",
    "Invalid compressed data",
    "Chunk holds the wrong amount of data",
    "Total size mismatch",
    "Total CRC mismatch",
    "Trailing garbage after the compressed data",
};
// Only the number of texts is checked, 29 for the values 0 to 28; two swapped texts would still
// compile. A new result needs its text at the position of its value, and a new last result must
// replace QUILLPACK_TRAILING_GARBAGE here.
static_assert(std::size(RESULT_TEXT) == QUILLPACK_TRAILING_GARBAGE + 1,
              "one text per result");

}  // namespace

extern "C" const char *quillpack_result_text(QuillpackResult result) {
    // The bound keeps a value outside the table from indexing past it: 28 gives the last text, 29
    // "Unknown error". The texts are string literals, so the pointer stays valid and the caller
    // must not free it.
    return result < std::size(RESULT_TEXT) ? RESULT_TEXT[result] : "Unknown error";
}
