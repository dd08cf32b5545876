/* The parallel header compiles as C99 on its own. */
#include "quillpack/parallel.h"

uint32_t parallel_c99_check(void) { return quillpack_parallel_threads(1); }
