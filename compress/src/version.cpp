// The version the library was built as, for a run-time check against the
// header a program was compiled with.
#include "quillpack/compress.h"

extern "C" uint32_t quillpack_version_number(void) { return QUILLPACK_VERSION_NUMBER; }
