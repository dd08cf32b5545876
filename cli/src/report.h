// The -b report: the six-way run on a file, printed as the compression
// dialog would show it, or as CSV records; with -v also the speed of each
// combination, with its round trip checked.
#ifndef QUILLPACK_CLI_REPORT_H
#define QUILLPACK_CLI_REPORT_H

#include <string>
#include <vector>

#include "console.h"
#include "options.h"

namespace quillpack::cli {

// The reports of `files` in their order, the six-way runs of several files
// on the threads that -T asks for (one at a time with -v, which measures
// speeds).
void ReportFiles(const Options &options, const std::vector<std::string> &files, Console &console);

}  // namespace quillpack::cli

#endif
