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


[[noreturn]] void ThrowDecodeResult(uint32_t result) {
    throw DataError(quillpack_decode_result_text(result));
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

bool HaveContainer() { return true; }

namespace {

// A container work area: 8-byte aligned, of the given size.
struct ContainerWork {
    std::unique_ptr<uint64_t[]> words;
    size_t size = 0;
    explicit ContainerWork(size_t bytes) : words(new uint64_t[(bytes + 7) / 8]()), size(bytes) {}
    void *get() { return words.get(); }
};

[[noreturn]] void ThrowContainerResult(uint32_t result, const void *work) {
    std::string text = quillpack_container_result_text(result);
    const uint32_t chunk = work != nullptr ? quillpack_container_chunk_number(work) : 0;
    if (chunk > 0) text = "chunk " + std::to_string(chunk) + ": " + text;
    throw DataError(text);
}

constexpr size_t PIECE = 64 * 1024;  // output taken from the container's push calls at a time

}  // namespace

std::string Compress(const unsigned char *src, size_t size, uint32_t mode, uint32_t dict_size,
                     int format) {
    CheckSettings(mode, dict_size, format, true);
    std::string out;
    if (format == FORMAT_CHECKED) {
        Encoder encoder(mode, dict_size, format);
        encoder.Write(src, size, &out);
        encoder.Finish(&out);
        return out;
    }
    CompressBare(src, size, mode, dict_size, &out);
    return out;
}

size_t StreamStartSize() { return 4; }

bool BeginsStream(const unsigned char *data, size_t size, int format) {
    const uint32_t kind = quillpack_identify(data, size);
    if (kind == QUILLPACK_FORMAT_CONTAINER) return format != FORMAT_RAW;
    if (kind == QUILLPACK_FORMAT_BARE) return format != FORMAT_CHECKED;
    return false;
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
    std::unique_ptr<ContainerWork> container;  // FORMAT_CHECKED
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
    state_ = std::make_unique<State>();
    State &s = *state_;
    if (format == FORMAT_CHECKED) {
        const uint32_t chunk = QUILLPACK_CONTAINER_CHUNK_DEFAULT;
        s.container = std::make_unique<ContainerWork>(quillpack_container_write_work_size(chunk));
        const uint32_t r = quillpack_container_encoder_init(s.container->get(), s.container->size, mode,
                                                            dict_size, chunk);
        if (r != QUILLPACK_CONTAINER_OK) ThrowContainerResult(r, nullptr);
        return;
    }
    compress_stream(ReadNothing, WriteNowhere, &s.work, nullptr, &mode, &dict_size);
    s.work.write_fn = WriteToSink;
    s.work.param = &s.sink;
    quillpack::encode_begin(&s.work, &s.steps);  // the header waits in the output buffer
}

Encoder::~Encoder() = default;

namespace {

// Feeds the container encoder until it has taken all of src (and, with
// finish, completed the frame), appending its output.
void ContainerEncode(ContainerWork *work, const unsigned char *src, size_t size, bool finish,
                     std::string *out) {
    unsigned char piece[PIECE];
    for (;;) {
        size_t used = 0, written = 0;
        const uint32_t r = quillpack_container_encode(work->get(), src, size, &used, piece, PIECE,
                                                      &written, finish ? 1 : 0);
        out->append(reinterpret_cast<const char *>(piece), written);
        src += used;
        size -= used;
        if (r == QUILLPACK_CONTAINER_OK) return;
        if (r == QUILLPACK_CONTAINER_NEED_INPUT && !finish && size == 0) return;
        if (r != QUILLPACK_CONTAINER_NEED_INPUT && r != QUILLPACK_CONTAINER_OUTPUT_FULL)
            ThrowContainerResult(r, work->get());
    }
}

}  // namespace

void Encoder::Write(const unsigned char *data, size_t size, std::string *out) {
    State &s = *state_;
    if (s.container) return ContainerEncode(s.container.get(), data, size, false, out);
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
    if (s.container) return ContainerEncode(s.container.get(), nullptr, 0, true, out);
    s.sink = out;
    quillpack::encode_block(&s.work, &s.steps, s.fill, true);
    quillpack::encode_finish(&s.work, &s.steps);
    s.sink = nullptr;
}

// ---------------------------------------------------------------- decoder

struct Decoder::State {
    int format;
    uint32_t kind = QUILLPACK_FORMAT_NEED_MORE;  // what the first bytes showed
    bool ended = false;   // the stream's end has been seen
    std::string unused;
    // Bare streams (STOP-GAP): the stream's input so far, decoded again as it grows.
    std::string input;
    bool tried = true;    // input has not grown since the last attempt
    uint64_t decoded = 0; // bytes the attempts have produced
    std::string pending;  // produced, not yet given out
    size_t pending_pos = 0;
    std::unique_ptr<QuillpackDecodeWork> work;
    // Frames: the push decoder and the input it has not taken yet.
    std::unique_ptr<ContainerWork> container;
    size_t input_pos = 0;
};

Decoder::Decoder(int format) {
    CheckSettings(MODE_BINARY, 4096, format, false);
    state_ = std::make_unique<State>();
    state_->format = format;
}

Decoder::~Decoder() = default;

namespace {

Decoder::Status RunBare(Decoder::State &, std::string *, size_t);
Decoder::Status RunContainer(Decoder::State &, std::string *, size_t);

}  // namespace

Decoder::Status Decoder::Run(const unsigned char *data, size_t size, std::string *out, size_t max_out) {
    State &s = *state_;
    if (s.ended) {
        s.unused.append(reinterpret_cast<const char *>(data), size);
    } else if (size > 0) {
        s.input.append(reinterpret_cast<const char *>(data), size);
        s.tried = false;
    }
    if (s.kind == QUILLPACK_FORMAT_NEED_MORE) {
        const auto *in = reinterpret_cast<const unsigned char *>(s.input.data());
        s.kind = quillpack_identify(in, s.input.size());
        if (s.kind == QUILLPACK_FORMAT_NEED_MORE) return Status::NeedInput;
        const bool container = s.kind == QUILLPACK_FORMAT_CONTAINER;
        if (s.kind == QUILLPACK_FORMAT_UNKNOWN || (container && s.format == FORMAT_RAW) ||
            (!container && s.format == FORMAT_CHECKED)) {
            if (s.format == FORMAT_CHECKED) ThrowContainerResult(QUILLPACK_CONTAINER_NOT_A_CONTAINER, nullptr);
            ThrowDecodeResult(QUILLPACK_DECODE_BAD_HEADER);
        }
        if (container) {
            const size_t bytes = quillpack_container_read_work_size(QUILLPACK_CONTAINER_CHUNK_MIN);
            s.container = std::make_unique<ContainerWork>(bytes);
            const uint32_t r = quillpack_container_decoder_init(s.container->get(), bytes);
            if (r != QUILLPACK_CONTAINER_OK) ThrowContainerResult(r, nullptr);
        } else {
            s.work = std::make_unique<QuillpackDecodeWork>();
        }
    }
    return s.container ? RunContainer(s, out, max_out) : RunBare(s, out, max_out);
}

namespace {

Decoder::Status RunContainer(Decoder::State &s, std::string *out, size_t max_out) {
    size_t given = 0;
    while (!s.ended) {
        const size_t room = max_out - given;
        if (room == 0) return Decoder::Status::OutputFull;
        const size_t want = room < PIECE ? room : PIECE;
        const size_t at = out->size();
        out->resize(at + want);
        size_t used = 0, written = 0;
        const auto *in = reinterpret_cast<const unsigned char *>(s.input.data()) + s.input_pos;
        const uint32_t r = quillpack_container_decode(s.container->get(), in, s.input.size() - s.input_pos,
                                                      &used, reinterpret_cast<unsigned char *>(&(*out)[at]),
                                                      want, &written);
        out->resize(at + written);
        given += written;
        s.input_pos += used;
        if (r == QUILLPACK_CONTAINER_OK) {
            s.ended = true;
            s.unused.assign(s.input, s.input_pos, std::string::npos);
            std::string().swap(s.input);
        } else if (r == QUILLPACK_CONTAINER_NEED_INPUT) {
            s.input.clear();
            s.input_pos = 0;
            return Decoder::Status::NeedInput;
        } else if (r == QUILLPACK_CONTAINER_WORK_TOO_SMALL) {
            const size_t needed = quillpack_container_decoder_needed(s.container->get());
            auto larger = std::make_unique<ContainerWork>(needed);
            const uint32_t m = quillpack_container_decoder_move(larger->get(), needed, s.container->get());
            if (m != QUILLPACK_CONTAINER_OK) ThrowContainerResult(m, nullptr);
            s.container = std::move(larger);
        } else if (r != QUILLPACK_CONTAINER_OUTPUT_FULL) {
            ThrowContainerResult(r, s.container->get());
        }
    }
    return Decoder::Status::End;
}

Decoder::Status RunBare(Decoder::State &s, std::string *out, size_t max_out) {
    const auto *in = reinterpret_cast<const unsigned char *>(s.input.data());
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
    if (s.pending_pos < s.pending.size()) return Decoder::Status::OutputFull;
    if (s.ended) return Decoder::Status::End;
    return Decoder::Status::NeedInput;
}

}  // namespace

const std::string &Decoder::Unused() const { return state_->unused; }

}  // namespace quillpack::python
