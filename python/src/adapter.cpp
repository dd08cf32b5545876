// The adapter over the library's public interfaces: the buffer functions
// for one-shot compression, the push compressor and the push decoders
// (bare stream and checked container) for everything that streams.
#include "adapter.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "quillpack/compress.h"
#include "quillpack/container.h"

namespace quillpack::python {
namespace {

constexpr size_t PIECE = 64 * 1024;  // output taken from a push encoder at a time
constexpr size_t FIRST_ROOM = 4096;  // output room of a decoder's first step in a call

[[noreturn]] void ThrowDecodeResult(uint32_t result) {
    throw DataError(quillpack_result_text(result));
}

[[noreturn]] void ThrowContainerResult(uint32_t result, const QuillpackContainerReader *reader) {
    std::string text = quillpack_result_text(result);
    const uint32_t chunk = reader != nullptr ? quillpack_container_reader_counts(reader).chunk_number : 0;
    if (chunk > 0) text = "chunk " + std::to_string(chunk) + ": " + text;
    throw DataError(text);
}

// A container work area: 8-byte aligned, of the given size, not cleared
// (the library does not need it cleared, and untouched pages cost nothing).
struct ContainerWork {
    std::unique_ptr<uint64_t[]> words;
    size_t size;
    explicit ContainerWork(size_t bytes) : words(new uint64_t[(bytes + 7) / 8]), size(bytes) {}
    void *get() { return words.get(); }
    QuillpackContainerWriter *Writer() { return quillpack_container_writer_init(get(), size); }
    QuillpackContainerReader *Reader() { return quillpack_container_reader_init(get(), size); }
};

// Throws unless the first bytes' kind (quillpack_identify) is one format accepts.
void CheckKind(uint32_t kind, int format) {
    const bool accepted = (kind == QUILLPACK_FORMAT_CONTAINER && format != FORMAT_RAW) ||
                          (kind == QUILLPACK_FORMAT_BARE && format != FORMAT_CHECKED);
    if (accepted) return;
    if (format == FORMAT_CHECKED) ThrowContainerResult(QUILLPACK_NOT_A_CONTAINER, nullptr);
    ThrowDecodeResult(QUILLPACK_BAD_HEADER);
}

// The library's push decoder for one frame or one bare stream, once the
// first bytes have told which.
class StreamDecoder {
public:
    explicit StreamDecoder(uint32_t kind) {
        if (kind == QUILLPACK_FORMAT_CONTAINER) {
            const size_t bytes = quillpack_container_reader_size(QUILLPACK_CONTAINER_CHUNK_MIN);
            container_ = std::make_unique<ContainerWork>(bytes);
            reader_ = container_->Reader();
            quillpack_container_decompress_begin(reader_);
        } else {
            bare_.reset(new QuillpackDecodeWork);  // need not be cleared
            quillpack_decode_begin(bare_.get());
        }
    }

    // One push: takes input from *in (advancing it), writes up to capacity
    // (above 0) bytes at dst.  OutputFull means "call again".
    Decoder::Status Step(const unsigned char **in, size_t *in_left, unsigned char *dst,
                         size_t capacity, size_t *written) {
        if (bare_) return StepBare(in, in_left, dst, capacity, written);
        return StepContainer(in, in_left, dst, capacity, written);
    }

private:
    Decoder::Status StepBare(const unsigned char **in, size_t *in_left, unsigned char *dst,
                             size_t capacity, size_t *written) {
        unsigned char *out = dst;
        size_t out_left = capacity;
        const uint32_t r = quillpack_decode_push(bare_.get(), in, in_left, &out, &out_left);
        *written = capacity - out_left;
        switch (r) {
        case QUILLPACK_NEED_INPUT: return Decoder::Status::NeedInput;
        case QUILLPACK_OUTPUT_FULL: return Decoder::Status::OutputFull;
        case QUILLPACK_OK:
        case QUILLPACK_TRAILING_DATA: return Decoder::Status::End;
        default: ThrowDecodeResult(r);
        }
    }

    Decoder::Status StepContainer(const unsigned char **in, size_t *in_left, unsigned char *dst,
                                  size_t capacity, size_t *written) {
        unsigned char *out = dst;
        size_t out_left = capacity;
        const uint32_t r = quillpack_container_decompress_push(reader_, in, in_left, &out, &out_left);
        *written = capacity - out_left;
        switch (r) {
        case QUILLPACK_NEED_INPUT: return Decoder::Status::NeedInput;
        case QUILLPACK_OUTPUT_FULL: return Decoder::Status::OutputFull;
        case QUILLPACK_OK:
        case QUILLPACK_TRAILING_DATA: return Decoder::Status::End;
        case QUILLPACK_WORK_TOO_SMALL: {
            // The frame's chunks are larger than the area suits: carry the
            // decoder over to one that fits and go on.
            const size_t needed = quillpack_container_reader_needed(reader_);
            auto larger = std::make_unique<ContainerWork>(needed);
            QuillpackContainerReader *moved = quillpack_container_reader_move(larger->get(), needed, reader_);
            if (moved == nullptr) throw std::logic_error(quillpack_result_text(QUILLPACK_BAD_STATE));
            container_ = std::move(larger);
            reader_ = moved;
            return Decoder::Status::OutputFull;
        }
        default: ThrowContainerResult(r, reader_);
        }
    }

    std::unique_ptr<QuillpackDecodeWork> bare_;
    std::unique_ptr<ContainerWork> container_;
    QuillpackContainerReader *reader_ = nullptr;  // over container_
};

// Decodes from *in until the input is used up, the stream ends, or max_out
// bytes have been appended to out.  The room given to each step grows with
// what has been appended, so an unbounded call costs a few reallocations.
Decoder::Status Fill(StreamDecoder &decoder, const unsigned char **in, size_t *in_left, Output *out,
                     size_t max_out) {
    size_t given = 0;
    for (;;) {
        if (given == max_out) return Decoder::Status::OutputFull;
        size_t room = out->size() > FIRST_ROOM ? out->size() : FIRST_ROOM;
        if (room > max_out - given) room = max_out - given;
        size_t written = 0;
        const Decoder::Status status = decoder.Step(in, in_left, out->Room(room), room, &written);
        out->Commit(written);
        given += written;
        if (status != Decoder::Status::OutputFull) return status;
    }
}

}  // namespace

Output::~Output() { std::free(data_); }

unsigned char *Output::Room(size_t n) {
    if (capacity_ - size_ < n) {
        if (n > std::numeric_limits<size_t>::max() - size_) throw std::bad_alloc();
        size_t capacity = capacity_ > std::numeric_limits<size_t>::max() / 2 ? size_ + n : 2 * capacity_;
        if (capacity < size_ + n) capacity = size_ + n;
        void *larger = std::realloc(data_, capacity);
        if (larger == nullptr) throw std::bad_alloc();
        data_ = static_cast<unsigned char *>(larger);
        capacity_ = capacity;
    }
    return data_ + size_;
}

uint32_t DefaultChunkSize() { return QUILLPACK_CONTAINER_CHUNK_DEFAULT; }

bool ValidChunkSize(unsigned long long chunk_size) {
    return chunk_size <= std::numeric_limits<uint32_t>::max() &&
           quillpack_container_writer_size(static_cast<uint32_t>(chunk_size)) != 0;
}

void CheckSettings(const Settings &settings) {
    if (settings.mode != MODE_BINARY && settings.mode != MODE_ASCII)
        throw std::invalid_argument("mode must be \"binary\" or \"ascii\"");
    if (settings.dict_size != 1024 && settings.dict_size != 2048 && settings.dict_size != 4096)
        throw std::invalid_argument("dictionary must be 1024, 2048 or 4096");
    if (settings.format != FORMAT_CHECKED && settings.format != FORMAT_RAW)
        throw std::invalid_argument("format must be FORMAT_CHECKED or FORMAT_RAW");
    if (!ValidChunkSize(settings.chunk_size))
        throw std::invalid_argument("chunk_size must be a power of two from 65536 to 67108864");
}

void CheckDecodeFormat(int format) {
    if (format != FORMAT_AUTO && format != FORMAT_CHECKED && format != FORMAT_RAW)
        throw std::invalid_argument("format must be FORMAT_AUTO, FORMAT_CHECKED or FORMAT_RAW");
}

size_t CompressBound(size_t size, const Settings &settings) {
    CheckSettings(settings);
    if (settings.format == FORMAT_CHECKED)
        return quillpack_container_compress_bound(size, settings.chunk_size);
    return quillpack_compress_bound(size, settings.mode, settings.dict_size);
}

size_t Compress(unsigned char *dst, size_t capacity, const unsigned char *src, size_t size,
                const Settings &settings) {
    CheckSettings(settings);
    size_t written = 0;
    if (settings.format == FORMAT_CHECKED) {
        ContainerWork work(quillpack_container_writer_size(settings.chunk_size));
        const uint32_t r = quillpack_container_compress_buffer(dst, capacity, &written, src, size,
                                                               settings.mode, settings.dict_size,
                                                               settings.chunk_size, work.Writer());
        if (r != QUILLPACK_OK) throw std::logic_error(quillpack_result_text(r));
        return written;
    }
    // Zero-filled, so that the bytes are those compress_stream gives on a fresh area.
    auto work = std::make_unique<CompressWork>();
    const uint32_t r = quillpack_compress_buffer(dst, capacity, &written, src, size, settings.mode,
                                                 settings.dict_size, work.get());
    if (r != COMPRESS_OK) throw std::logic_error(quillpack_result_text(r));
    return written;
}

size_t StreamStartSize() { return 4; }

bool BeginsStream(const unsigned char *data, size_t size, int format) {
    const uint32_t kind = quillpack_identify(data, size);
    if (kind == QUILLPACK_FORMAT_CONTAINER) return format != FORMAT_RAW;
    if (kind == QUILLPACK_FORMAT_BARE) return format != FORMAT_CHECKED;
    return false;
}

void Decompress(const unsigned char *src, size_t size, int format, Output *out) {
    CheckDecodeFormat(format);
    const unsigned char *in = src;
    size_t in_left = size;
    do {
        const uint32_t kind = quillpack_identify(in, in_left);
        if (kind == QUILLPACK_FORMAT_NEED_MORE) ThrowDecodeResult(QUILLPACK_TRUNCATED);
        CheckKind(kind, format);
        StreamDecoder decoder(kind);
        if (Fill(decoder, &in, &in_left, out, std::numeric_limits<size_t>::max()) != Decoder::Status::End)
            ThrowDecodeResult(QUILLPACK_TRUNCATED);
    } while (BeginsStream(in, in_left, format));
}

uint32_t Crc32(const unsigned char *data, size_t size, uint32_t value) {
    return quillpack_crc32(value, data, size);
}

// ---------------------------------------------------------------- encoder

struct Encoder::State {
    std::unique_ptr<QuillpackCompressPush> push;  // FORMAT_RAW
    std::unique_ptr<ContainerWork> container;     // FORMAT_CHECKED
    QuillpackContainerWriter *writer = nullptr;   // over container
};

Encoder::Encoder(const Settings &settings) : state_(std::make_unique<State>()) {
    CheckSettings(settings);
    State &s = *state_;
    if (settings.format == FORMAT_CHECKED) {
        s.container = std::make_unique<ContainerWork>(quillpack_container_writer_size(settings.chunk_size));
        s.writer = s.container->Writer();
        const uint32_t r = quillpack_container_compress_begin(s.writer, settings.mode, settings.dict_size,
                                                              settings.chunk_size);
        if (r != QUILLPACK_OK) throw std::logic_error(quillpack_result_text(r));
        return;
    }
    s.push.reset(new QuillpackCompressPush);  // need not be cleared
    const uint32_t r = quillpack_compress_begin(s.push.get(), settings.mode, settings.dict_size);
    if (r != COMPRESS_OK) throw std::logic_error(quillpack_result_text(r));
}

Encoder::~Encoder() = default;

namespace {

// Feeds the container writer until it has taken all of src (and, with
// finish, completed the frame), appending its output.
void ContainerEncode(QuillpackContainerWriter *writer, const unsigned char *src, size_t size,
                     bool finish, std::string *out) {
    unsigned char piece[PIECE];
    for (;;) {
        unsigned char *dst = piece;
        size_t room = PIECE;
        const uint32_t r = finish ? quillpack_container_compress_end(writer, &dst, &room)
                                  : quillpack_container_compress_push(writer, &src, &size, &dst, &room);
        out->append(reinterpret_cast<const char *>(piece), PIECE - room);
        if (r == QUILLPACK_OK || r == QUILLPACK_NEED_INPUT) return;
        if (r != QUILLPACK_OUTPUT_FULL) throw std::logic_error(quillpack_result_text(r));
    }
}

}  // namespace

void Encoder::Write(const unsigned char *data, size_t size, std::string *out) {
    State &s = *state_;
    if (s.container) return ContainerEncode(s.writer, data, size, false, out);
    unsigned char piece[PIECE];
    for (;;) {
        unsigned char *dst = piece;
        size_t room = PIECE;
        const uint32_t r = quillpack_compress_push(s.push.get(), &data, &size, &dst, &room);
        out->append(reinterpret_cast<const char *>(piece), PIECE - room);
        if (r == QUILLPACK_NEED_INPUT) return;
        if (r != QUILLPACK_OUTPUT_FULL) throw std::logic_error(quillpack_result_text(r));
    }
}

void Encoder::Finish(std::string *out) {
    State &s = *state_;
    if (s.container) return ContainerEncode(s.writer, nullptr, 0, true, out);
    unsigned char piece[PIECE];
    for (;;) {
        unsigned char *dst = piece;
        size_t room = PIECE;
        const uint32_t r = quillpack_compress_end(s.push.get(), &dst, &room);
        out->append(reinterpret_cast<const char *>(piece), PIECE - room);
        if (r == COMPRESS_OK) return;
        if (r != QUILLPACK_OUTPUT_FULL) throw std::logic_error(quillpack_result_text(r));
    }
}

// ---------------------------------------------------------------- decoder

struct Decoder::State {
    int format;
    std::unique_ptr<StreamDecoder> decoder;  // once the first bytes have told the kind
    bool ended = false;
    // Input given but not taken yet (the output was bounded, or the first
    // bytes were too few to tell the kind): held[held_pos ..).
    std::string held;
    size_t held_pos = 0;
    std::string unused;
};

Decoder::Decoder(int format) : state_(std::make_unique<State>()) {
    CheckDecodeFormat(format);
    state_->format = format;
}

Decoder::~Decoder() = default;

Decoder::Status Decoder::Run(const unsigned char *data, size_t size, Output *out, size_t max_out) {
    State &s = *state_;
    if (s.ended) {
        s.unused.append(reinterpret_cast<const char *>(data), size);
        return Status::End;
    }
    // This call's input: what is held, then data (used in place when nothing is held).
    const bool holding = s.held_pos < s.held.size();
    if (holding) {
        if (s.held_pos > s.held.size() / 2) {
            s.held.erase(0, s.held_pos);
            s.held_pos = 0;
        }
        s.held.append(reinterpret_cast<const char *>(data), size);
    }
    const auto *held = reinterpret_cast<const unsigned char *>(s.held.data());
    const unsigned char *in = holding ? held + s.held_pos : data;
    size_t in_left = holding ? s.held.size() - s.held_pos : size;

    if (!s.decoder) {
        const uint32_t kind = quillpack_identify(in, in_left);
        if (kind == QUILLPACK_FORMAT_NEED_MORE) {
            if (!holding) {
                s.held.assign(reinterpret_cast<const char *>(in), in_left);
                s.held_pos = 0;
            }
            return Status::NeedInput;
        }
        CheckKind(kind, s.format);
        s.decoder = std::make_unique<StreamDecoder>(kind);
    }

    const Status status = Fill(*s.decoder, &in, &in_left, out, max_out);
    if (status == Status::End) {
        s.ended = true;
        s.unused.assign(reinterpret_cast<const char *>(in), in_left);
        std::string().swap(s.held);
        s.held_pos = 0;
    } else if (holding) {
        s.held_pos = static_cast<size_t>(in - held);
    } else {
        s.held.assign(reinterpret_cast<const char *>(in), in_left);
        s.held_pos = 0;
    }
    if (s.held_pos == s.held.size()) {
        s.held.clear();
        s.held_pos = 0;
    }
    return status;
}

const std::string &Decoder::Unused() const { return state_->unused; }

}  // namespace quillpack::python
