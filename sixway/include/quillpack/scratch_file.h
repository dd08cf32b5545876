// The scratch file of the six-way run and of the tool's speed measurement.
#ifndef QUILLPACK_SCRATCH_FILE_H
#define QUILLPACK_SCRATCH_FILE_H

namespace quillpack {

// Creates a new, nameless file of our own, open for reading and writing,
// in TMPDIR (else /tmp): nobody else can open, replace or see it, and it
// vanishes when its descriptor is closed.  Returns the descriptor, or -1
// with errno set.
int CreateScratchFile();

}  // namespace quillpack

#endif
