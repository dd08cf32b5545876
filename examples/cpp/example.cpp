// Compresses a file with the Quillpack library, decodes the stream again and
// checks it against the original, all in memory, then writes the stream.
//
//   quillpack-example-cpp INPUT OUTPUT
//
// OUTPUT must not exist yet.  Prints the sizes and the input's CRC-32.  The
// compressed file can be decompressed with the C example (quillpack-example-c d).
#include <quillpack/compress.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The opaque parameter: the library reads from `in` and appends to `out`.
struct Pipe {
    explicit Pipe(const Bytes &input) : in(input) {}
    const Bytes &in;
    size_t pos = 0;
    Bytes out;
};

uint32_t read_pipe(unsigned char *buffer, uint32_t *size, void *param) {
    auto &pipe = *static_cast<Pipe *>(param);
    const size_t n = std::min<size_t>(*size, pipe.in.size() - pipe.pos);
    if (n == 0) return 0;  // end of the input
    std::memcpy(buffer, pipe.in.data() + pipe.pos, n);
    pipe.pos += n;
    return static_cast<uint32_t>(n);
}

uint32_t write_pipe(unsigned char *buffer, uint32_t *size, void *param) {
    auto &pipe = *static_cast<Pipe *>(param);
    pipe.out.insert(pipe.out.end(), buffer, buffer + *size);
    return *size;
}

bool read_file(const char *path, Bytes &data) {
    std::ifstream file(path, std::ios::binary);
    char chunk[65536];
    while (file.read(chunk, sizeof chunk), file.gcount() > 0)
        data.insert(data.end(), chunk, chunk + file.gcount());
    return file.eof() && !file.bad();
}

uint32_t crc32_of(const Bytes &data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t pos = 0; pos < data.size();) {
        const uint32_t length = static_cast<uint32_t>(std::min<size_t>(data.size() - pos, 1u << 20));
        crc = crc32_accumulate(data.data() + pos, &length, &crc);
        pos += length;
    }
    return ~crc;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "Quillpack " << QUILLPACK_VERSION_STRING << " example\n"
                  << "usage: " << argv[0] << " INPUT OUTPUT\n";
        return 2;
    }
    // Refusing an existing OUTPUT means a failed write only ever removes a
    // file this program made.
    std::error_code exists_error;
    if (std::filesystem::exists(argv[2], exists_error) || exists_error) {
        std::cerr << argv[2] << ": already exists\n";
        return 1;
    }
    Bytes input;
    if (!read_file(argv[1], input)) {
        std::cerr << argv[1] << ": cannot read the file\n";
        return 1;
    }

    // make_unique value-initialises: a zero-filled work area gives the same
    // stream for the same input every time.
    const auto compress_work = std::make_unique<CompressWork>();
    const uint32_t mode = MODE_BINARY, dict_size = 4096;
    Pipe packed(input);
    if (compress_stream(read_pipe, write_pipe, compress_work.get(), &packed, &mode, &dict_size) !=
        COMPRESS_OK) {
        std::cerr << "settings refused\n";
        return 1;
    }

    const auto decode_work = std::make_unique<QuillpackDecodeWork>();
    Pipe unpacked(packed.out);
    const uint32_t result = quillpack_decode_stream(read_pipe, write_pipe, decode_work.get(), &unpacked);
    if (result != QUILLPACK_DECODE_OK) {
        std::cerr << argv[1] << ": round trip failed: " << quillpack_decode_result_text(result) << '\n';
        return 1;
    }
    if (unpacked.out != input) {
        std::cerr << argv[1] << ": round trip failed: the data differs\n";
        return 1;
    }

    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char *>(packed.out.data()),
              static_cast<std::streamsize>(packed.out.size()));
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot write the file\n";
        std::error_code ignored;
        std::filesystem::remove(argv[2], ignored);  // no partial output left behind
        return 1;
    }

    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", crc32_of(input));
    std::cout << argv[1] << ": " << input.size() << " -> " << packed.out.size()
              << " bytes, CRC-32 " << crc << ", round trip OK\n";
    return 0;
}
