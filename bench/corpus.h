// The benchmark's corpus: deterministic inputs built from files every Debian
// build machine has, or generated where such a file is missing, plus inputs
// made to be the compressor's worst cases.
#ifndef QUILLPACK_BENCH_CORPUS_H
#define QUILLPACK_BENCH_CORPUS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qbench {

struct CorpusFile {
    std::string name;    // short name used in the tables and by --file
    std::string origin;  // where the bytes came from, for the report
    bool worst_case;     // built to stress the match finder, not typical data
    std::vector<uint8_t> data;
};

// Sizes of the ordinary files and of the worst-case files in bytes.
struct CorpusSizes {
    size_t ordinary;
    size_t worst_case;
};

// Builds every file, in table order: text, source, executable, log, random,
// repetitive, then the worst cases.  The same machine always gives the same
// bytes; each file's CRC-32 is in the report so runs can be compared.
std::vector<CorpusFile> build_corpus(const CorpusSizes &sizes);

}  // namespace qbench

#endif
