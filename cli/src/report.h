// The -b report: the six-way run on a file, printed as the compression
// dialog would show it, or as CSV records.
#ifndef QUILLPACK_CLI_REPORT_H
#define QUILLPACK_CLI_REPORT_H

#include <string>
#include <vector>

#include "console.h"
#include "options.h"

namespace quillpack::cli {

// The reports of `files` in their order, the six-way runs of several files
// on the threads that -T asks for.
void ReportFiles(const Options &options, const std::vector<std::string> &files, Console &console);

}  // namespace quillpack::cli

#endif
