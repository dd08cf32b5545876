// The tool's work on one input: compress, decompress, test or list.
#ifndef QUILLPACK_CLI_CODEC_H
#define QUILLPACK_CLI_CODEC_H

#include <cstdint>
#include <string>

#include "console.h"
#include "options.h"

namespace quillpack::cli {

// Running state of -l across files: the heading once, totals at the end.
struct ListState {
    bool heading_printed = false;
    int rows = 0;
    uint64_t compressed = 0;
    uint64_t original = 0;
    bool with_crc = false;  // -v adds the CRC-32 of the data
};

// Compresses, decompresses or tests one input ("-" for standard input) as
// the options say; errors and warnings go to the console.
void ProcessFile(const Options &options, const std::string &file, Console &console);

// Lists one input's stream on standard output.
void ListFile(const Options &options, const std::string &file, Console &console, ListState *state);
// Prints the totals line when more than one stream was listed.
void ListTotals(const ListState &state);

// Percentage saved, one decimal ("52.3%", "-100.0%"), or "-" for an empty
// original.
std::string SavedText(uint64_t original, uint64_t compressed);

}  // namespace quillpack::cli

#endif
