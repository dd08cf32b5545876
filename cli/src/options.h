// Command-line options of the quillpack tool and their parser.
#ifndef QUILLPACK_CLI_OPTIONS_H
#define QUILLPACK_CLI_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

namespace quillpack::cli {

enum class Operation { Compress, Decompress, Test, List, Report };

struct Options {
    Operation operation = Operation::Compress;
    bool to_stdout = false;      // -c
    bool has_output = false;     // -o given
    std::string output;          // -o OUT
    bool remove_input = false;   // --rm (keeping is the default)
    bool force = false;          // -f
    int verbosity = 1;           // 0 with -q, 2 and more with -v
    uint32_t mode = 0;           // MODE_BINARY unless --ascii
    uint32_t dict_size = 4096;   // --dict
    bool raw = false;            // --raw: the bare stream, no container
    bool fast = false;           // --fast: the fast level
    // The mode as the compressing calls take it, with the level.
    uint32_t compress_mode() const;
    uint32_t chunk_size = 1u << 20;  // --chunk-size, of the container
    bool chunk_size_given = false;
    bool csv = false;            // --csv, with -b
    // -T: worker threads, 0 for one per core (the default: the output
    // never depends on it); 1 is the one-thread path.
    uint32_t threads = 0;
    // Holes for runs of zeros when decompressing: --sparse 1, --no-sparse
    // 0; by default (-1) for file outputs but not for standard output.
    int sparse = -1;
    std::vector<std::string> files;  // "-" stands for standard input
};

enum class ParseOutcome {
    Run,    // options are in place, go ahead
    Done,   // --help or --version was printed: exit 0
    Error,  // the message is in *error: exit 1
};

ParseOutcome ParseArguments(int argc, char **argv, Options *options, std::string *error);

// The --help text.
const char *UsageText();

}  // namespace quillpack::cli

#endif
