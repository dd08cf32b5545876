// Compresses a file with the Quillpack library, decodes the stream again and
// checks it against the original, all in memory, then writes the stream.
//
//   quillpack-example-cpp INPUT OUTPUT
//
// OUTPUT must not exist yet.  Prints the sizes and the input's CRC-32.  The
// compressed file can be decompressed with the C example (quillpack-example-c d).
//
// It shows the buffer functions (compress into a buffer of the bound's size,
// a counting decode, decode into a buffer of exactly that size) and the push
// compressor, fed in small pieces as data from a socket would come, which
// must give the same bytes.
#include <quillpack/compress.h>

#include <algorithm>
#include <cstddef>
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

// Compresses with the push compressor, handing in pieces of `piece` bytes
// and taking output into a buffer of `room` bytes, as a program that gets
// its input from elsewhere bit by bit would.
bool push_compress(const Bytes &input, uint32_t mode, uint32_t dict_size, size_t piece, size_t room,
                   Bytes &stream) {
    const auto push = std::make_unique<QuillpackCompressPush>();
    if (quillpack_compress_begin(push.get(), mode, dict_size) != QUILLPACK_OK) return false;
    Bytes buffer(room);
    // One call with the whole buffer as room; what it wrote joins the stream.
    auto with_room = [&](auto &&call) {
        unsigned char *out = buffer.data();
        size_t out_left = buffer.size();
        const uint32_t result = call(&out, &out_left);
        stream.insert(stream.end(), buffer.data(), out);
        return result;
    };
    for (size_t pos = 0; pos < input.size(); pos += piece) {
        const unsigned char *in = input.data() + pos;
        size_t in_left = std::min(piece, input.size() - pos);
        uint32_t result;
        do {
            result = with_room([&](unsigned char **out, size_t *out_left) {
                return quillpack_compress_push(push.get(), &in, &in_left, out, out_left);
            });
        } while (result == QUILLPACK_OUTPUT_FULL);
        if (result != QUILLPACK_NEED_INPUT) return false;
    }
    uint32_t result;
    do {
        result = with_room([&](unsigned char **out, size_t *out_left) {
            return quillpack_compress_end(push.get(), out, out_left);
        });
    } while (result == QUILLPACK_OUTPUT_FULL);
    return result == QUILLPACK_OK;
}

bool read_file(const char *path, Bytes &data) {
    std::ifstream file(path, std::ios::binary);
    char chunk[65536];
    while (file.read(chunk, sizeof chunk), file.gcount() > 0)
        data.insert(data.end(), chunk, chunk + file.gcount());
    return file.eof() && !file.bad();
}

uint32_t crc32_of(const Bytes &data) { return quillpack_crc32(0, data.data(), data.size()); }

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
    Bytes packed(quillpack_compress_bound(input.size(), mode, dict_size));  // never too small
    size_t packed_size = 0;
    const uint32_t packed_result = quillpack_compress_buffer(packed.data(), packed.size(), &packed_size,
                                                             input.data(), input.size(), mode, dict_size,
                                                             compress_work.get());
    if (packed_result != QUILLPACK_OK) {
        std::cerr << argv[1] << ": " << quillpack_result_text(packed_result) << '\n';
        return 1;
    }
    packed.resize(packed_size);

    Bytes pushed;
    if (!push_compress(input, mode, dict_size, 1000, 100, pushed) || pushed != packed) {
        std::cerr << argv[1] << ": the push compressor gave other bytes\n";
        return 1;
    }

    // A counting decode gives the size, then one call decodes into a buffer
    // of exactly that size.
    const auto decode_work = std::make_unique<QuillpackDecodeWork>();
    size_t unpacked_size = 0, used = 0;
    uint32_t result = quillpack_decompress_buffer(nullptr, 0, &unpacked_size, packed.data(), packed.size(), &used,
                                                  decode_work.get());
    Bytes unpacked(result == QUILLPACK_OK ? unpacked_size : 0);
    if (result == QUILLPACK_OK)
        result = quillpack_decompress_buffer(unpacked.data(), unpacked.size(), &unpacked_size, packed.data(),
                                             packed.size(), &used, decode_work.get());
    if (result != QUILLPACK_OK) {
        std::cerr << argv[1] << ": round trip failed: " << quillpack_result_text(result) << '\n';
        return 1;
    }
    if (unpacked != input || used != packed.size()) {
        std::cerr << argv[1] << ": round trip failed: the data differs\n";
        return 1;
    }

    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char *>(packed.data()), static_cast<std::streamsize>(packed.size()));
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot write the file\n";
        std::error_code ignored;
        std::filesystem::remove(argv[2], ignored);  // no partial output left behind
        return 1;
    }

    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", crc32_of(input));
    std::cout << argv[1] << ": " << input.size() << " -> " << packed.size()
              << " bytes, CRC-32 " << crc << ", round trip OK\n";
    return 0;
}
