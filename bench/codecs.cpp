// Codec adapters.  Peers are compiled in only when the build found them
// (QBENCH_HAVE_*); the deflate peers write raw deflate without a checksum,
// as our format carries none.
#include "codecs.h"

#include <cstring>

#include "decode_state.h"
#include "quillpack/compress.h"
#include "quillpack/internal.h"
#include "quillpack/measure.h"

#ifdef QBENCH_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef QBENCH_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#ifdef QBENCH_HAVE_LZ4
#include <lz4.h>
#endif
#ifdef QBENCH_HAVE_ZSTD
#include <zstd.h>
#endif

namespace qbench {
namespace {

// ---------------------------------------------------------------------------
// Ours: compression through the public interface with in-memory read and
// write functions, as an application would call it; decompression buffer
// to buffer (quillpack_decompress_buffer), as libdeflate's is timed.  Two
// more rows of the 4K settings decode the same streams on the portable
// build of the token loop, and through quillpack_decode_stream's window
// (how the buffer decoder worked before it decoded in place), so that each
// step's share shows in the same run.
enum class DecodeVia { buffer, buffer_portable, stream };

using quillpack::measure::MemoryStream;
using quillpack::measure::ReadMemory;
using quillpack::measure::WriteMemory;

// One setting of our coder. The name is built from the mode, the dictionary size and the decoding
// route, and the report finds some rows by that exact text, for example "quillpack fast bin 4K",
// so a change of wording here drops those rows from its tables.
class Quillpack final : public Codec {
public:
    // The role is picked in order: a row with another decoding route is other, so that it is not
    // taken for a setting of its own; then any fast row is ours_fast; and just the exact level in
    // binary mode with 4096 bytes becomes ours_target.
    Quillpack(uint32_t mode, uint32_t dict_size, DecodeVia via = DecodeVia::buffer)
        : Codec(std::string("quillpack ") + (mode & QUILLPACK_FAST ? "fast " : "") +
                    ((mode & ~QUILLPACK_FAST) == MODE_BINARY ? "bin " : "ascii ") +
                    std::to_string(dict_size / 1024) + "K" +
                    (via == DecodeVia::buffer_portable ? " portable" : via == DecodeVia::stream ? " via stream" : ""),
                via != DecodeVia::buffer ? Role::other
                : mode & QUILLPACK_FAST ? Role::ours_fast
                : mode == MODE_BINARY && dict_size == 4096 ? Role::ours_target
                                                           : Role::ours),
          mode_(mode), dict_size_(dict_size), via_(via) {
        // Zero-filled once, as a fresh work area; later calls reuse it as it
        // stands, as the interface allows.
        std::memset(compress_work_.get(), 0, sizeof(CompressWork));
    }

    size_t bound(size_t n) const override { return quillpack::measure::CompressedBound(n); }

    size_t compress(const uint8_t *in, size_t n, uint8_t *out, size_t cap) override {
        MemoryStream io{in, n, 0, out, cap, 0, false};
        // compress_stream keeps its two modes; the fast level has the internal entry.
        const auto entry = mode_ & QUILLPACK_FAST ? quillpack_internal_compress_stream : compress_stream;
        // The entry takes mode and dictionary size by address, hence the members. A set
        // io.overflow counts as a failure even when the entry returned COMPRESS_OK, and both end
        // as the 0 that Codec promises.
        if (entry(ReadMemory, WriteMemory, compress_work_.get(), &io, &mode_, &dict_size_) !=
                COMPRESS_OK ||
            io.overflow)
            return 0;
        return io.out_size;
    }

    size_t decompress(const uint8_t *in, size_t n, uint8_t *out, size_t cap) override {
        // Neither route is given mode_ or dict_size_: the decoder works from the stream alone.
        if (via_ == DecodeVia::stream) {
            MemoryStream io{in, n, 0, out, cap, 0, false};
            if (quillpack_decode_stream(ReadMemory, WriteMemory, decode_work_.get(), &io) != QUILLPACK_OK)
                return SIZE_MAX;
            return io.out_size;
        }
        // The two buffer rows run the same function and differ just in this value, so the gap
        // between their times is the gain of the CPU-specific token loop.
        const uint32_t cpu = via_ == DecodeVia::buffer ? quillpack::decode_cpu_best() : quillpack::DECODE_CPU_PORTABLE;
        size_t made = 0, used = 0;
        if (quillpack::decompress_buffer_on(cpu, out, cap, &made, in, n, &used, decode_work_.get()) !=
            QUILLPACK_OK)
            return SIZE_MAX;
        return made;
    }

private:
    uint32_t mode_;
    // In bytes; the name shows it divided by 1024, so 4096 reads as 4K.
    uint32_t dict_size_;
    DecodeVia via_;
    // The work areas live on the heap and last as long as the codec, so no allocation falls inside
    // a timed call.
    std::unique_ptr<CompressWork> compress_work_ = std::make_unique<CompressWork>();
    std::unique_ptr<QuillpackDecodeWork> decode_work_ = std::make_unique<QuillpackDecodeWork>();
};

// Copies in both directions. It gives the speed of plain memory traffic, which the other rows can
// be read against, and its ratio is 1.
class Memcpy final : public Codec {
public:
    Memcpy() : Codec("memcpy") {}
    size_t bound(size_t n) const override { return n; }
    size_t compress(const uint8_t *in, size_t n, uint8_t *out, size_t cap) override {
        if (n > cap) return 0;
        std::memcpy(out, in, n);
        return n;
    }
    size_t decompress(const uint8_t *in, size_t n, uint8_t *out, size_t cap) override {
        // SIZE_MAX marks the error here, since 0 is a possible decompressed size; compress uses 0,
        // as its callers take an empty stream for a failure.
        if (n > cap) return SIZE_MAX;
        std::memcpy(out, in, n);
        return n;
    }
};

// ---------------------------------------------------------------------------
// Peers.

#ifdef QBENCH_HAVE_ZLIB
class Zlib final : public Codec {
public:
    // Both streams are set up once and just reset for each call. If deflateInit2 fails,
    // inflateInit2 is not tried, ok_ stays false and each later call reports failure.
    Zlib(int level, int window_bits)
        : Codec("zlib-" + std::to_string(level) + " w" + std::to_string(window_bits),
                level == 1 && window_bits == 12 ? Role::zlib_reference : Role::other) {
        // Negative window bits: raw deflate, no header and no checksum.
        ok_ = deflateInit2(&def_, level, Z_DEFLATED, -window_bits, 8, Z_DEFAULT_STRATEGY) == Z_OK &&
              inflateInit2(&inf_, -15) == Z_OK;
    }
    // Ending a stream whose init did not succeed is harmless: its state pointer is still null from
    // the zeroed z_stream, and zlib answers with an error code.
    ~Zlib() override {
        deflateEnd(&def_);
        inflateEnd(&inf_);
    }
    // deflateBound takes a non-const pointer but just reads the settings, so the cast keeps this
    // method const.
    size_t bound(size_t n) const override { return deflateBound(const_cast<z_stream *>(&def_), n); }
    size_t compress(const uint8_t *in, size_t n, uint8_t *out, size_t cap) override {
        // The reset keeps level, window and allocated memory but clears the totals, so total_out
        // below counts this call alone.
        if (!ok_ || deflateReset(&def_) != Z_OK) return 0;
        def_.next_in = const_cast<Bytef *>(in);
        def_.avail_in = static_cast<uInt>(n);
        def_.next_out = out;
        def_.avail_out = static_cast<uInt>(cap);
        // With Z_FINISH and the whole input at hand, one call must reach the end of the stream;
        // another result means that the output did not fit or an error occurred.
        if (deflate(&def_, Z_FINISH) != Z_STREAM_END) return 0;
        return def_.total_out;
    }
    size_t decompress(const uint8_t *in, size_t n, uint8_t *out, size_t cap) override {
        if (!ok_ || inflateReset(&inf_) != Z_OK) return SIZE_MAX;
        // Inflate was set up with the largest window, 15 bits, so it also reads the streams
        // written with 12.
        inf_.next_in = const_cast<Bytef *>(in);
        inf_.avail_in = static_cast<uInt>(n);
        inf_.next_out = out;
        inf_.avail_out = static_cast<uInt>(cap);
        if (inflate(&inf_, Z_FINISH) != Z_STREAM_END) return SIZE_MAX;
        return inf_.total_out;
    }

private:
    // The braces matter: zlib reads zalloc, zfree and opaque during init, and null there selects
    // its default allocator.
    z_stream def_{};
    z_stream inf_{};
    bool ok_;
};
#endif

#ifdef QBENCH_HAVE_LIBDEFLATE
class Libdeflate final : public Codec {
public:
    // Either allocation can return null. The constructor does not report it; compress and
    // decompress test their pointer and return their failure value.
    explicit Libdeflate(int level)
        : Codec("libdeflate-" + std::to_string(level), level == 1 ? Role::libdeflate_fast : Role::other),
          comp_(libdeflate_alloc_compressor(level)), decomp_(libdeflate_alloc_decompressor()) {}
    ~Libdeflate() override {
        libdeflate_free_compressor(comp_);
        libdeflate_free_decompressor(decomp_);
    }
    // libdeflate accepts a null compressor here and then gives a bound that holds for any of its
    // compressors.
    size_t bound(size_t n) const override { return libdeflate_deflate_compress_bound(comp_, n); }
    size_t compress(const uint8_t *in, size_t n, uint8_t *out, size_t cap) override {
        return comp_ ? libdeflate_deflate_compress(comp_, in, n, out, cap) : 0;
    }
    size_t decompress(const uint8_t *in, size_t n, uint8_t *out, size_t cap) override {
        size_t got = 0;
        // Passing got lets the output be shorter than cap. With a null pointer there, libdeflate
        // would demand that the output fill cap exactly, and the caller's buffer is larger than
        // the file.
        if (!decomp_ || libdeflate_deflate_decompress(decomp_, in, n, out, cap, &got) != LIBDEFLATE_SUCCESS)
            return SIZE_MAX;
        return got;
    }

private:
    libdeflate_compressor *comp_;
    libdeflate_decompressor *decomp_;
};
#endif

#ifdef QBENCH_HAVE_LZ4
// Uses the block functions, which keep no state between calls. The block does not record its
// original size, so decompress relies on cap and on the exact compressed length.
class Lz4 final : public Codec {
public:
    Lz4() : Codec("lz4") {}
    size_t bound(size_t n) const override { return static_cast<size_t>(LZ4_compressBound(static_cast<int>(n))); }
    size_t compress(const uint8_t *in, size_t n, uint8_t *out, size_t cap) override {
        const int r = LZ4_compress_default(reinterpret_cast<const char *>(in), reinterpret_cast<char *>(out),
                                           static_cast<int>(n), static_cast<int>(cap));
        // LZ4 reports a failed compression as 0 but a failed decompression as a negative number,
        // so the two methods test different limits.
        return r > 0 ? static_cast<size_t>(r) : 0;
    }
    size_t decompress(const uint8_t *in, size_t n, uint8_t *out, size_t cap) override {
        const int r = LZ4_decompress_safe(reinterpret_cast<const char *>(in), reinterpret_cast<char *>(out),
                                          static_cast<int>(n), static_cast<int>(cap));
        return r >= 0 ? static_cast<size_t>(r) : SIZE_MAX;
    }
};
#endif

#ifdef QBENCH_HAVE_ZSTD
// The two contexts are reused from call to call, so their internal buffers are not allocated anew
// each time; the level, 1, is passed with each call.
class Zstd final : public Codec {
public:
    Zstd() : Codec("zstd-1"), cctx_(ZSTD_createCCtx()), dctx_(ZSTD_createDCtx()) {}
    ~Zstd() override {
        ZSTD_freeCCtx(cctx_);
        ZSTD_freeDCtx(dctx_);
    }
    size_t bound(size_t n) const override { return ZSTD_compressBound(n); }
    size_t compress(const uint8_t *in, size_t n, uint8_t *out, size_t cap) override {
        const size_t r = ZSTD_compressCCtx(cctx_, out, cap, in, n, 1);
        // zstd returns errors as very large size_t values, so the result must go through
        // ZSTD_isError before it can be used as a size.
        return ZSTD_isError(r) ? 0 : r;
    }
    size_t decompress(const uint8_t *in, size_t n, uint8_t *out, size_t cap) override {
        const size_t r = ZSTD_decompressDCtx(dctx_, out, cap, in, n);
        return ZSTD_isError(r) ? SIZE_MAX : r;
    }

private:
    ZSTD_CCtx *cctx_;
    ZSTD_DCtx *dctx_;
};
#endif

}  // namespace

// Builds the rows in the order in which the tables print them. Each peer adds either its codecs
// and a version, or one line to missing, depending on what the build found.
CodecSet make_codecs() {
    CodecSet set;
    // Two levels, two modes and three sizes give twelve rows, exact level first. The level is a
    // flag or-ed into the mode, so 0 leaves the mode as it is.
    for (uint32_t level : {0u, QUILLPACK_FAST})
        for (uint32_t mode : {MODE_BINARY, MODE_ASCII})
            for (uint32_t dict : {1024u, 2048u, 4096u})
                set.codecs.push_back(std::make_unique<Quillpack>(mode | level, dict));
    // Four more rows, two for each mode, at the 4K size and the exact level; they differ from the
    // plain 4K rows just in how they decode.
    for (uint32_t mode : {MODE_BINARY, MODE_ASCII})
        for (DecodeVia via : {DecodeVia::buffer_portable, DecodeVia::stream})
            set.codecs.push_back(std::make_unique<Quillpack>(mode, 4096, via));
    set.versions.push_back(std::string("quillpack ") + QUILLPACK_VERSION_STRING);

#ifdef QBENCH_HAVE_ZLIB
    // Each level comes with a 4 KB and a 32 KB window; level 1 with 12 bits is the row that gets
    // the zlib_reference role.
    for (int level : {1, 6})
        for (int bits : {12, 15}) set.codecs.push_back(std::make_unique<Zlib>(level, bits));
    set.versions.push_back(std::string("zlib ") + zlibVersion());
#else
    set.missing.push_back("zlib (zlib1g-dev was not found when the benchmark was built)");
#endif
#ifdef QBENCH_HAVE_LIBDEFLATE
    for (int level : {1, 6}) set.codecs.push_back(std::make_unique<Libdeflate>(level));
    // This is the version of the header compiled against, while zlib, lz4 and zstd are asked at
    // run time for the version of the library in use.
    set.versions.push_back("libdeflate " LIBDEFLATE_VERSION_STRING);
#else
    set.missing.push_back("libdeflate (libdeflate-dev was not found when the benchmark was built)");
#endif
#ifdef QBENCH_HAVE_LZ4
    set.codecs.push_back(std::make_unique<Lz4>());
    set.versions.push_back(std::string("lz4 ") + LZ4_versionString());
#else
    set.missing.push_back("lz4 (liblz4-dev was not found when the benchmark was built)");
#endif
#ifdef QBENCH_HAVE_ZSTD
    set.codecs.push_back(std::make_unique<Zstd>());
    set.versions.push_back(std::string("zstd ") + ZSTD_versionString());
#else
    set.missing.push_back("zstd (libzstd-dev was not found when the benchmark was built)");
#endif
    set.codecs.push_back(std::make_unique<Memcpy>());
    return set;
}

}  // namespace qbench
