// The -b report: the six-way run on a file, printed as the compression
// dialog would show it, or as CSV records; with -v also the speed of each
// combination, with its round trip checked.
#ifndef QUILLPACK_CLI_REPORT_H
#define QUILLPACK_CLI_REPORT_H

#include <string>

#include "console.h"
#include "options.h"

namespace quillpack::cli {

struct ReportState {
    int files = 0;  // reports printed so far
};

void ReportFile(const Options &options, const std::string &file, Console &console, ReportState *state);

}  // namespace quillpack::cli

#endif
