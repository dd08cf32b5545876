// The adapter over the library's stream interfaces.
//
// STOP-GAP (until the library's buffer and push interfaces and the checked
// container are available): the encoder drives the compressor's internal
// block-stepping functions itself, and the decoder keeps the input of its
// stream and decodes all of it again each time more arrives, giving out
// only the bytes it had not given before.  Results are exact; the decoder's
// memory and time are not yet what a push interface gives.
#include "adapter.h"

#include <cstring>
#include <limits>

#include "internal.h"
#include "quillpack/compress.h"

namespace quillpack::python {
namespace {

// Reads from a memory range.
struct MemoryReader {
    const unsigned char *data;
    size_t size;
    size_t pos = 0;
};

uint32_t ReadMemory(unsigned char *buffer, uint32_t *size, void *param) {
    auto *r = static_cast<MemoryReader *>(param);
    size_t n = r->size - r->pos;
    if (n > *size) n = *size;
    if (n > 0) std::memcpy(buffer, r->data + r->pos, n);
    r->pos += n;
    return static_cast<uint32_t>(n);
}

struct CompressParam {
    MemoryReader in;
    std::string *out;
};

uint32_t CompressRead(unsigned char *buffer, uint32_t *size, void *param) {
    return ReadMemory(buffer, size, &static_cast<CompressParam *>(param)->in);
}

uint32_t CompressWrite(unsigned char *buffer, uint32_t *size, void *param) {
    static_cast<CompressParam *>(param)->out->append(reinterpret_cast<const char *>(buffer), *size);
    return *size;
}

// One bare stream of src, appended to out, on a zero-filled work area so
// that the bytes are those compress_stream gives on a fresh one.
void CompressBare(const unsigned char *src, size_t size, uint32_t mode, uint32_t dict_size,
                  std::string *out) {
    auto work = std::make_unique<CompressWork>();  // value-initialised: zero-filled
    CompressParam param{{src, size}, out};
    compress_stream(CompressRead, CompressWrite, work.get(), &param, &mode, &dict_size);
}

// The decoder's parameter: the input, and the output with the count of
// leading bytes to drop (those given out by an earlier attempt).
struct DecodeParam {
    MemoryReader in;
    uint64_t skip;
    std::string *out;
};

uint32_t DecodeRead(unsigned char *buffer, uint32_t *size, void *param) {
    return ReadMemory(buffer, size, &static_cast<DecodeParam *>(param)->in);
}

uint32_t DecodeWrite(unsigned char *buffer, uint32_t *size, void *param) {
    auto *p = static_cast<DecodeParam *>(param);
    uint32_t n = *size, from = 0;
    if (p->skip >= n) {
        p->skip -= n;
        return n;
    }
    from = static_cast<uint32_t>(p->skip);
    p->skip = 0;
    p->out->append(reinterpret_cast<const char *>(buffer) + from, n - from);
    return n;
}

bool IsBareHeader(const unsigned char *data, size_t size) {
    if (size >= 1 && data[0] != MODE_BINARY && data[0] != MODE_ASCII) return false;
    if (size >= 2 && (data[1] < 4 || data[1] > 6)) return false;
    return true;
}

[[noreturn]] void ThrowDecodeResult(uint32_t result) {
    throw DataError(quillpack_decode_result_text(result));
}

[[noreturn]] void ThrowNoContainer() {
    throw Unsupported("the checked container is not available in this build yet; use FORMAT_RAW");
}

}  // namespace

void CheckSettings(uint32_t mode, uint32_t dict_size, int format, bool for_compression) {
    if (mode != MODE_BINARY && mode != MODE_ASCII) throw std::invalid_argument("mode must be \"binary\" or \"ascii\"");
    if (dict_size != 1024 && dict_size != 2048 && dict_size != 4096)
        throw std::invalid_argument("dictionary must be 1024, 2048 or 4096");
    const bool known = format == FORMAT_CHECKED || format == FORMAT_RAW ||
                       (!for_compression && format == FORMAT_AUTO);
    if (!known)
        throw std::invalid_argument(for_compression ? "format must be FORMAT_CHECKED or FORMAT_RAW"
                                                    : "format must be FORMAT_AUTO, FORMAT_CHECKED or FORMAT_RAW");
}

bool HaveContainer() { return false; }

std::string Compress(const unsigned char *src, size_t size, uint32_t mode, uint32_t dict_size,
                     int format) {
    CheckSettings(mode, dict_size, format, true);
    if (format == FORMAT_CHECKED) ThrowNoContainer();
    std::string out;
    CompressBare(src, size, mode, dict_size, &out);
    return out;
}

size_t StreamStartSize() { return 2; }

bool BeginsStream(const unsigned char *data, size_t size, int format) {
    if (size < 2) return false;
    if (format == FORMAT_CHECKED) return false;  // no container yet
    return IsBareHeader(data, size);
}

std::string Decompress(const unsigned char *src, size_t size, int format) {
    CheckSettings(MODE_BINARY, 4096, format, false);
    std::string out;
    size_t pos = 0;
    do {
        Decoder decoder(format);
        const Decoder::Status status =
            decoder.Run(src + pos, size - pos, &out, std::numeric_limits<size_t>::max());
        if (status != Decoder::Status::End) ThrowDecodeResult(QUILLPACK_DECODE_TRUNCATED);
        pos = size - decoder.Unused().size();
    } while (BeginsStream(src + pos, size - pos, format));
    return out;
}

uint32_t Crc32(const unsigned char *data, size_t size, uint32_t value) {
    uint32_t crc = ~value;
    while (size > 0) {
        const uint32_t n = size > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(size);
        crc = crc32_accumulate(data, &n, &crc);
        data += n;
        size -= n;
    }
    return ~crc;
}

// ---------------------------------------------------------------- encoder

// STOP-GAP: the compressor's internal block steps, as compress_stream's
// loop takes them: full blocks as they fill, then the last, shorter block
// (possibly empty) and the end.  The work area is set up by compressing an
// empty input, which leaves the window and the match index zero-filled, so
// the stream is the one compress_stream gives on a fresh work area.
struct Encoder::State {
    CompressWork work{};  // value-initialised: zero-filled
    quillpack::EncodeState steps{};
    uint32_t fill = 0;    // bytes of the block being gathered
    std::string *sink = nullptr;
};

namespace {

uint32_t ReadNothing(unsigned char *, uint32_t *, void *) { return 0; }
uint32_t WriteNowhere(unsigned char *, uint32_t *size, void *) { return *size; }

uint32_t WriteToSink(unsigned char *buffer, uint32_t *size, void *param) {
    (*static_cast<std::string **>(param))->append(reinterpret_cast<const char *>(buffer), *size);
    return *size;
}

}  // namespace

Encoder::Encoder(uint32_t mode, uint32_t dict_size, int format) {
    CheckSettings(mode, dict_size, format, true);
    if (format == FORMAT_CHECKED) ThrowNoContainer();
    state_ = std::make_unique<State>();
    State &s = *state_;
    compress_stream(ReadNothing, WriteNowhere, &s.work, nullptr, &mode, &dict_size);
    s.work.write_fn = WriteToSink;
    s.work.param = &s.sink;
    quillpack::encode_begin(&s.work, &s.steps);  // the header waits in the output buffer
}

Encoder::~Encoder() = default;

void Encoder::Write(const unsigned char *data, size_t size, std::string *out) {
    State &s = *state_;
    s.sink = out;
    unsigned char *const block = quillpack::encode_block_input(&s.work);
    while (size > 0) {
        const size_t room = IN_BLOCK_SIZE - s.fill;
        const size_t n = size < room ? size : room;
        std::memcpy(block + s.fill, data, n);
        s.fill += static_cast<uint32_t>(n);
        data += n;
        size -= n;
        if (s.fill == IN_BLOCK_SIZE) {
            quillpack::encode_block(&s.work, &s.steps, s.fill, false);
            s.fill = 0;
        }
    }
    s.sink = nullptr;
}

void Encoder::Finish(std::string *out) {
    State &s = *state_;
    s.sink = out;
    quillpack::encode_block(&s.work, &s.steps, s.fill, true);
    quillpack::encode_finish(&s.work, &s.steps);
    s.sink = nullptr;
}

// ---------------------------------------------------------------- decoder

struct Decoder::State {
    int format;
    std::string input;    // STOP-GAP: the stream's input so far
    bool tried = true;    // input has not grown since the last attempt
    bool ended = false;   // the stream's end has been seen
    uint64_t decoded = 0; // bytes the attempts have produced
    std::string pending;  // produced, not yet given out
    size_t pending_pos = 0;
    std::string unused;
    std::unique_ptr<QuillpackDecodeWork> work = std::make_unique<QuillpackDecodeWork>();
};

Decoder::Decoder(int format) {
    CheckSettings(MODE_BINARY, 4096, format, false);
    if (format == FORMAT_CHECKED) ThrowNoContainer();
    state_ = std::make_unique<State>();
    state_->format = format;
}

Decoder::~Decoder() = default;

Decoder::Status Decoder::Run(const unsigned char *data, size_t size, std::string *out, size_t max_out) {
    State &s = *state_;
    if (s.ended) {
        s.unused.append(reinterpret_cast<const char *>(data), size);
    } else if (size > 0) {
        s.input.append(reinterpret_cast<const char *>(data), size);
        s.tried = false;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(s.input.data());
    if (!s.tried && !s.ended && !IsBareHeader(in, s.input.size())) {
        // Not a bare stream: the container's magic, or nothing known.
        ThrowDecodeResult(QUILLPACK_DECODE_BAD_HEADER);
    }
    if (!s.tried && !s.ended && s.input.size() >= 2) {
        s.tried = true;
        if (s.pending_pos == s.pending.size()) {
            s.pending.clear();
            s.pending_pos = 0;
        }
        DecodeParam param{{in, s.input.size()}, s.decoded, &s.pending};
        const uint32_t result = quillpack_decode_stream(DecodeRead, DecodeWrite, s.work.get(), &param);
        s.decoded = quillpack_decode_out_total(s.work.get());
        if (result == QUILLPACK_DECODE_OK || result == QUILLPACK_DECODE_TRAILING_DATA) {
            s.ended = true;
            const size_t used = static_cast<size_t>(quillpack_decode_in_used(s.work.get()));
            s.unused.assign(s.input, used, std::string::npos);
            std::string().swap(s.input);
        } else if (result != QUILLPACK_DECODE_TRUNCATED) {
            ThrowDecodeResult(result);
        }
    }
    const size_t available = s.pending.size() - s.pending_pos;
    const size_t n = available < max_out ? available : max_out;
    out->append(s.pending, s.pending_pos, n);
    s.pending_pos += n;
    if (s.pending_pos < s.pending.size()) return Status::OutputFull;
    if (s.ended) return Status::End;
    return Status::NeedInput;
}

const std::string &Decoder::Unused() const { return state_->unused; }

}  // namespace quillpack::python
