// compress_stream on a fresh zero-filled work area, standard input to
// standard output: the bytes the package's FORMAT_RAW must equal.
//   quillpack_python_reference MODE DICT < input > stream
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "quillpack/compress.h"
#include "quillpack/internal.h"

namespace {

uint32_t Read(unsigned char *buffer, uint32_t *size, void *) {
    return static_cast<uint32_t>(std::fread(buffer, 1, *size, stdin));
}

uint32_t Write(unsigned char *buffer, uint32_t *size, void *param) {
    const size_t n = std::fwrite(buffer, 1, *size, stdout);
    if (n != *size) *static_cast<bool *>(param) = true;
    return static_cast<uint32_t>(n);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODE DICT < input > stream\n", argv[0]);
        return 2;
    }
    const uint32_t mode = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const uint32_t dict = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    auto work = std::make_unique<CompressWork>();
    bool failed = false;
    // compress_stream keeps its two modes; the fast level has the internal entry.
    const auto entry = mode & QUILLPACK_FAST ? quillpack_internal_compress_stream : compress_stream;
    const uint32_t result = entry(Read, Write, work.get(), &failed, &mode, &dict);
    if (std::fclose(stdout) != 0) failed = true;
    if (result != COMPRESS_OK || failed || std::ferror(stdin)) return 1;
    return 0;
}
