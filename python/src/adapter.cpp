// The adapter over the library's public interfaces: the buffer functions
// for one-shot compression, the push compressor and the push decoders
// (bare stream and checked container) for everything that streams.
#include "adapter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "quillpack/compress.h"
#include "quillpack/container.h"
#include "quillpack/parallel.h"

namespace quillpack::python {
namespace {

constexpr size_t PIECE = 64 * 1024;  // output taken from a push encoder at a time
constexpr size_t FIRST_ROOM = 4096;  // output room of a decoder's first step in a call

// Has no chunk to name, so the message is the library's text alone. Failures inside a frame go
// through ThrowContainerResult instead.
[[noreturn]] void ThrowDecodeResult(uint32_t result) {
    throw DataError(quillpack_result_text(result));
}

// With chunk_number 3 the message reads "chunk 3: " and then the library's text. A null reader (a
// bare stream, or no decoder yet) or a chunk number of 0 leaves the prefix out, so Step can use it
// for both kinds of stream.
[[noreturn]] void ThrowContainerResult(uint32_t result, const QuillpackContainerReader *reader) {
    std::string text = quillpack_result_text(result);
    const uint32_t chunk = reader != nullptr ? quillpack_container_reader_counts(reader).chunk_number : 0;
    if (chunk > 0) text = "chunk " + std::to_string(chunk) + ": " + text;
    throw DataError(text);
}

// A container work area: 8-byte aligned, of the given size, not cleared
// (the library does not need it cleared, and untouched pages cost nothing).
struct ContainerWork {
    // 64-bit words give the 8-byte alignment. The byte count is rounded up to whole words, so 13
    // bytes take (13 + 7) / 8 = 2 words, while size keeps the 13 asked for. Plain new leaves the
    // words unset, where std::make_unique would clear them.
    std::unique_ptr<uint64_t[]> words;
    size_t size;
    explicit ContainerWork(size_t bytes) : words(new uint64_t[(bytes + 7) / 8]), size(bytes) {}
    void *get() { return words.get(); }
    // The writer or reader is set up inside the area itself, so the pointer must not be used after
    // this ContainerWork is gone.
    QuillpackContainerWriter *Writer() { return quillpack_container_writer_init(get(), size); }
    QuillpackContainerReader *Reader() { return quillpack_container_reader_init(get(), size); }
};

// Throws unless the first bytes' kind (quillpack_identify) is one format accepts.
void CheckKind(uint32_t kind, int format) {
    // FORMAT_AUTO matches neither exclusion and so takes both kinds. Any other kind fails whatever
    // the format.
    const bool accepted = (kind == QUILLPACK_FORMAT_CONTAINER && format != FORMAT_RAW) ||
                          (kind == QUILLPACK_FORMAT_BARE && format != FORMAT_CHECKED);
    if (accepted) return;
    if (format == FORMAT_CHECKED) ThrowContainerResult(QUILLPACK_NOT_A_CONTAINER, nullptr);
    ThrowDecodeResult(QUILLPACK_BAD_HEADER);
}

// The library's push decoder for one frame or one bare stream, once the
// first bytes have told which.  Both pushes have one shape and one set of
// results, so a step is the same whichever it is.
class StreamDecoder {
public:
    // The kind must already have been accepted, since everything that is not a container is
    // decoded as a bare stream. A frame starts with the area for the smallest chunk size, and Step
    // moves it to a larger one if the frame turns out to need it.
    explicit StreamDecoder(uint32_t kind) {
        if (kind == QUILLPACK_FORMAT_CONTAINER) {
            const size_t bytes = quillpack_container_reader_size(QUILLPACK_CONTAINER_CHUNK_MIN);
            container_ = std::make_unique<ContainerWork>(bytes);
            reader_ = container_->Reader();
            quillpack_container_decompress_begin(reader_);
            // The lambda captures nothing, so it converts to a plain function pointer. It reads
            // reader_ through d at each call and therefore follows the reader when
            // MoveToLargerArea replaces it.
            push_ = [](StreamDecoder &d, const unsigned char **in, size_t *in_left, unsigned char **out,
                       size_t *out_left) {
                return quillpack_container_decompress_push(d.reader_, in, in_left, out, out_left);
            };
        } else {
            bare_.reset(new QuillpackDecodeWork);  // need not be cleared
            quillpack_decode_begin(bare_.get());
            push_ = [](StreamDecoder &d, const unsigned char **in, size_t *in_left, unsigned char **out,
                       size_t *out_left) {
                return quillpack_decode_push(d.bare_.get(), in, in_left, out, out_left);
            };
        }
    }

    // One push: takes input from *in (advancing it), writes up to capacity
    // (above 0) bytes at dst.  OutputFull means "call again".
    Decoder::Status Step(const unsigned char **in, size_t *in_left, unsigned char *dst,
                         size_t capacity, size_t *written) {
        // The push moves out and lowers out_left, so what was written is the capacity less what is
        // left: 4096 given and 1000 left means 3096 written.
        unsigned char *out = dst;
        size_t out_left = capacity;
        const uint32_t r = push_(*this, in, in_left, &out, &out_left);
        *written = capacity - out_left;
        switch (r) {
        case QUILLPACK_NEED_INPUT: return Decoder::Status::NeedInput;
        case QUILLPACK_OUTPUT_FULL: return Decoder::Status::OutputFull;
        case QUILLPACK_OK:
        case QUILLPACK_TRAILING_DATA: return Decoder::Status::End;
        // Nothing is wrong with the data here. OutputFull makes Fill call Step again, this time
        // with the larger area, even if this step wrote no bytes.
        case QUILLPACK_WORK_TOO_SMALL:  // a frame's chunks larger than the area suits
            MoveToLargerArea();
            return Decoder::Status::OutputFull;
        default: ThrowContainerResult(r, reader_);
        }
    }

private:
    // The old area must stay alive until the library has moved the reader out of it, so the larger
    // one is allocated beside it and container_ is replaced only afterwards. reader_ has to change
    // as well, because it pointed into the area that is freed by that assignment.
    void MoveToLargerArea() {
        const size_t needed = quillpack_container_reader_needed(reader_);
        auto larger = std::make_unique<ContainerWork>(needed);
        QuillpackContainerReader *moved = quillpack_container_reader_move(larger->get(), needed, reader_);
        if (moved == nullptr) throw std::logic_error(quillpack_result_text(QUILLPACK_BAD_STATE));
        container_ = std::move(larger);
        reader_ = moved;
    }

    using Push = QuillpackResult (*)(StreamDecoder &, const unsigned char **, size_t *, unsigned char **,
                                     size_t *);
    // Chosen once in the constructor to match whichever of bare_ and container_ was made.
    Push push_;
    std::unique_ptr<QuillpackDecodeWork> bare_;
    std::unique_ptr<ContainerWork> container_;
    QuillpackContainerReader *reader_ = nullptr;  // over container_; null for a bare stream
};

// Decodes from *in until the input is used up, the stream ends, or max_out
// bytes have been appended to out.  The room given to each step grows with
// what has been appended, so an unbounded call costs a few reallocations.
Decoder::Status Fill(StreamDecoder &decoder, const unsigned char **in, size_t *in_left, Output *out,
                     size_t max_out) {
    // Counts only what this call has appended. out may already hold bytes from earlier calls or
    // members, and those do not count towards max_out.
    size_t given = 0;
    for (;;) {
        // Tested before the step, so a max_out of 0 returns at once and Step is not given a
        // capacity of 0.
        if (given == max_out) return Decoder::Status::OutputFull;
        // Starting from an empty out and filling each step, the rooms are 4096, 4096, 8192, 16384
        // and so on, as each one equals what is already there. The cut to max_out - given cannot
        // wrap, because given is at most max_out.
        size_t room = out->size() > FIRST_ROOM ? out->size() : FIRST_ROOM;
        if (room > max_out - given) room = max_out - given;
        size_t written = 0;
        const Decoder::Status status = decoder.Step(in, in_left, out->Room(room), room, &written);
        // Comes before the status is looked at, so that bytes written by the step that ends the
        // stream or runs out of input are counted too.
        out->Commit(written);
        given += written;
        if (status != Decoder::Status::OutputFull) return status;
    }
}

}  // namespace

Output::~Output() { std::free(data_); }

// On failure realloc returns null and leaves the old block as it was, so Room stores the result in
// data_ only after testing it.
unsigned char *Output::Resize(size_t capacity) {
    return static_cast<unsigned char *>(std::realloc(data_, capacity));
}

// Makes room for n more bytes and returns where they go, leaving size_ unchanged; the caller
// reports what it wrote through Commit. Growing may move the block, so a pointer from an earlier
// call must not be used after this one.
unsigned char *Output::Room(size_t n) {
    if (capacity_ - size_ < n) {
        // Ensures that size_ + n below cannot wrap round to a small number.
        if (n > std::numeric_limits<size_t>::max() - size_) throw std::bad_alloc();
        // Doubling keeps the number of reallocations low. With capacity 4096, size 4000 and n
        // 4096, 8096 bytes are needed and 8192 are taken. Where doubling would overflow, or is
        // still too little, exactly size_ + n is asked for.
        size_t capacity = capacity_ > std::numeric_limits<size_t>::max() / 2 ? size_ + n : 2 * capacity_;
        if (capacity < size_ + n) capacity = size_ + n;
        unsigned char *larger = Resize(capacity);
        if (larger == nullptr) throw std::bad_alloc();
        data_ = larger;
        capacity_ = capacity;
    }
    return data_ + size_;
}

uint32_t DefaultChunkSize() { return QUILLPACK_CONTAINER_CHUNK_DEFAULT; }

// The range is tested before narrowing to 32 bits. Otherwise 4295032832, which is 2^32 + 65536,
// would be cut to 65536 and accepted. The library's size function marks a chunk size it does not
// take by returning 0.
bool ValidChunkSize(unsigned long long chunk_size) {
    return chunk_size <= std::numeric_limits<uint32_t>::max() &&
           quillpack_container_writer_size(static_cast<uint32_t>(chunk_size)) != 0;
}

// Throws std::invalid_argument for the first setting found wrong. chunk_size is checked for
// FORMAT_RAW too, although no frame is written then, and the thread count is not checked here.
void CheckSettings(const Settings &settings) {
    // QUILLPACK_FAST is a flag that may be joined to either coding, so it is masked off before the
    // comparison.
    const uint32_t coding = settings.mode & ~QUILLPACK_FAST;
    if (coding != MODE_BINARY && coding != MODE_ASCII)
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

// The settings are checked first, as in Compress, so a bad one throws here rather than reaching
// the library's bound functions.
size_t CompressBound(size_t size, const Settings &settings) {
    CheckSettings(settings);
    if (settings.format == FORMAT_CHECKED)
        return quillpack_container_compress_bound(size, settings.chunk_size);
    return quillpack_compress_bound(size, settings.mode, settings.dict_size);
}

namespace {

QuillpackParallelOptions ParallelOptions(uint32_t threads) {
    QuillpackParallelOptions options{};
    options.threads = threads;
    return options;
}

// Takes a bare stream's pieces into a buffer known to be large enough.
struct BufferSink {
    unsigned char *at;
    size_t left;
};

// Copies a piece whole or not at all. Returning 0 instead of the piece's size tells the library
// that the write failed.
uint32_t WriteToBuffer(unsigned char *buffer, uint32_t *size, void *param) {
    auto *sink = static_cast<BufferSink *>(param);
    if (*size > sink->left) return 0;
    std::memcpy(sink->at, buffer, *size);
    sink->at += *size;
    sink->left -= *size;
    return *size;
}

// Expects settings that have been checked and a dst large enough for the result. That is why a
// failure other than lack of memory is thrown as std::logic_error and not as an error in the data.
size_t CompressParallel(unsigned char *dst, size_t capacity, const unsigned char *src, size_t size,
                        const Settings &settings) {
    const QuillpackParallelOptions options = ParallelOptions(settings.threads);
    if (settings.format == FORMAT_CHECKED) {
        size_t written = 0;
        const uint32_t r = quillpack_parallel_container_compress_buffer(
            dst, capacity, &written, src, size, settings.mode, settings.dict_size, settings.chunk_size,
            &options, nullptr);
        if (r == QUILLPACK_NO_MEMORY) throw std::bad_alloc();
        if (r != QUILLPACK_OK) throw std::logic_error(quillpack_result_text(r));
        return written;
    }
    auto work = std::make_unique<CompressWork>();  // zero-filled, as in Compress
    BufferSink sink{dst, capacity};
    const uint32_t r = quillpack_parallel_compress_stream(WriteToBuffer, &sink, src, size, work.get(),
                                                          settings.mode, settings.dict_size, &options,
                                                          nullptr);
    if (r == QUILLPACK_NO_MEMORY) throw std::bad_alloc();
    // Bare-stream calls report success as COMPRESS_OK, frame calls as QUILLPACK_OK; each branch
    // has to test its own.
    if (r != COMPRESS_OK) throw std::logic_error(quillpack_result_text(r));
    // The sink counts down from capacity: with 1000 bytes given and 400 left, 600 were written.
    return capacity - sink.left;
}

}  // namespace

// A thread count of 1 uses the plain buffer functions; any other value, 0 included, is passed on
// to the parallel library. Returns the number of bytes written to dst.
size_t Compress(unsigned char *dst, size_t capacity, const unsigned char *src, size_t size,
                const Settings &settings) {
    CheckSettings(settings);
    if (settings.threads != 1) return CompressParallel(dst, capacity, src, size, settings);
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

// The same rule as CheckKind, but answering false instead of throwing. Too few bytes to tell the
// kind also give false, so the caller cannot tell that case from a mismatch.
bool BeginsStream(const unsigned char *data, size_t size, int format) {
    const uint32_t kind = quillpack_identify(data, size);
    if (kind == QUILLPACK_FORMAT_CONTAINER) return format != FORMAT_RAW;
    if (kind == QUILLPACK_FORMAT_BARE) return format != FORMAT_CHECKED;
    return false;
}

namespace {

// Anything other than FORMAT_CHECKED and FORMAT_RAW means both kinds are taken; the format is not
// validated here.
uint32_t MembersOf(int format) {
    return format == FORMAT_CHECKED ? QUILLPACK_MEMBERS_CONTAINER
           : format == FORMAT_RAW   ? QUILLPACK_MEMBERS_BARE
                                    : QUILLPACK_MEMBERS_ANY;
}

}  // namespace

// Keeps nothing between calls: a new QuillpackMembers is set up each time from what the caller
// passes in. ended says that no bytes follow data, which lets the library decide where it would
// otherwise ask for more. An error from the library is thrown as DataError.
MemberAfterStatus MemberAfter(const unsigned char *data, size_t size, bool ended, int format,
                              bool padding, size_t *skip) {
    QuillpackMembers members;
    quillpack_members_begin(&members, MembersOf(format));
    members.count = 1;  // called after a member
    members.padding = padding ? 1 : 0;
    uint32_t kind = 0;
    const uint32_t r = quillpack_members_next(&members, data, size, ended ? 1 : 0, &kind, skip);
    if (r == QUILLPACK_NEED_INPUT) return NeedInput;
    if (r != QUILLPACK_OK) ThrowDecodeResult(r);
    return kind == QUILLPACK_FORMAT_END ? InputComplete : MemberBegins;
}

namespace {

// The parallel frame reader's view of the input and of the output.
struct FrameSource {
    const unsigned char *in;
    size_t left;
    Output *out;
    // Set by WriteToOutput when the output cannot grow, since its return value can only say that
    // the write failed, not why.
    bool out_of_memory = false;
};

// Gives at most what is left, so a request for 65536 bytes with 100 remaining returns 100, and
// later ones return 0, the end of the input.
uint32_t ReadFromSource(unsigned char *buffer, uint32_t *size, void *param) {
    auto *source = static_cast<FrameSource *>(param);
    const size_t n = *size < source->left ? *size : source->left;
    std::memcpy(buffer, source->in, n);
    source->in += n;
    source->left -= n;
    return static_cast<uint32_t>(n);
}

uint32_t WriteToOutput(unsigned char *buffer, uint32_t *size, void *param) {
    auto *source = static_cast<FrameSource *>(param);
    try {
        // Room may throw, and the exception is turned into a flag and a return of 0 so that it
        // does not pass through the library. DecodeFrameParallel throws it anew.
        std::memcpy(source->out->Room(*size), buffer, *size);
    } catch (const std::bad_alloc &) {
        source->out_of_memory = true;
        return 0;
    }
    source->out->Commit(*size);
    return *size;
}

// One frame from *in on the parallel library's reader, which takes exactly
// the frame's bytes.
void DecodeFrameParallel(const unsigned char **in, size_t *in_left, uint32_t threads, Output *out) {
    // The callbacks advance this copy of the position. The caller's *in and *in_left change only
    // after the whole frame has decoded, while the output is appended as it comes and stays in out
    // after a failure.
    FrameSource source{*in, *in_left, out};
    const QuillpackParallelOptions options = ParallelOptions(threads);
    QuillpackParallelReport report{};
    const uint32_t r = quillpack_parallel_container_decompress(ReadFromSource, WriteToOutput, &source,
                                                               &options, &report);
    // Tested before the other results, so that a write refused for lack of memory is not reported
    // as damaged data.
    if (source.out_of_memory || r == QUILLPACK_NO_MEMORY) throw std::bad_alloc();
    if (r != QUILLPACK_OK) {
        std::string text = quillpack_result_text(r);
        if (report.chunk_number > 0) text = "chunk " + std::to_string(report.chunk_number) + ": " + text;
        throw DataError(text);
    }
    *in = source.in;
    *in_left = source.left;
}

}  // namespace

// Appends the contents of one member after another to out until the library reports the end. What
// was decoded before an error stays in out.
void Decompress(const unsigned char *src, size_t size, int format, uint32_t threads, Output *out) {
    CheckDecodeFormat(format);
    const unsigned char *in = src;
    size_t in_left = size;
    QuillpackMembers members;
    quillpack_members_begin(&members, MembersOf(format));
    for (;;) {
        uint32_t kind = 0;
        size_t padding = 0;
        const uint32_t r = quillpack_members_next(&members, in, in_left, 1, &kind, &padding);
        if (r != QUILLPACK_OK) ThrowDecodeResult(r);
        if (kind == QUILLPACK_FORMAT_END) return;
        // Only frames go to the parallel reader. Bare streams are decoded by StreamDecoder
        // whatever the thread count.
        if (kind == QUILLPACK_FORMAT_CONTAINER && threads != 1) {
            DecodeFrameParallel(&in, &in_left, threads, out);
            continue;
        }
        StreamDecoder decoder(kind);
        // With no practical limit on the output, Fill can stop short of End only because the input
        // ran out inside the member, hence the truncation error.
        if (Fill(decoder, &in, &in_left, out, std::numeric_limits<size_t>::max()) != Decoder::Status::End)
            ThrowDecodeResult(QUILLPACK_TRUNCATED);
    }
}

// The running value comes last here but first in the library's call.
uint32_t Crc32(const unsigned char *data, size_t size, uint32_t value) {
    return quillpack_crc32(value, data, size);
}

// ---------------------------------------------------------------- encoder

namespace {

// FORMAT_CHECKED on several threads: whole chunks are gathered, a batch
// of two per thread, and each batch becomes a frame on the parallel
// library; the batches' chunk records, between one header and one trailer,
// are the frame the one-thread encoder writes, since every chunk is made
// on its own.
struct ParallelFrame {
    Settings settings;
    std::string pending;  // input not compressed yet: less than one batch
    bool begun = false;
    // Number of input bytes compressed so far; with crc, which covers the same bytes, it goes into
    // the trailer. Bytes in pending are in neither yet.
    uint64_t total = 0;
    uint32_t crc = 0;

    // Two chunks per thread: a thread that finishes early takes another.
    size_t Batch() const { return 2 * static_cast<size_t>(settings.chunk_size) * settings.threads; }

    // Called by both Write and Finish, so that an encoder given no input still produces a header
    // and a trailer.
    void Begin(std::string *out) {
        if (begun) return;
        unsigned char header[QUILLPACK_CONTAINER_HEADER_SIZE];
        const uint32_t r = quillpack_container_write_header(header, settings.mode, settings.dict_size,
                                                            settings.chunk_size);
        if (r != QUILLPACK_OK) throw std::logic_error(quillpack_result_text(r));
        out->append(reinterpret_cast<const char *>(header), sizeof header);
        begun = true;
    }

    // Appends the chunk records of src (whole chunks but perhaps the last).
    void Chunks(const unsigned char *src, size_t size, std::string *out) {
        // Write passes 0 when data holds no whole batch, and Finish when nothing is pending.
        if (size == 0) return;
        const size_t bound = quillpack_container_compress_bound(size, settings.chunk_size);
        std::unique_ptr<unsigned char[]> frame(new unsigned char[bound]);
        const size_t length = CompressParallel(frame.get(), bound, src, size, settings);
        uint64_t size_read = 0;
        uint32_t crc_read = 0;
        const unsigned char *trailer = frame.get() + length - QUILLPACK_CONTAINER_TRAILER_SIZE;
        const uint32_t r = quillpack_container_read_trailer(trailer, QUILLPACK_CONTAINER_TRAILER_SIZE,
                                                            &size_read, &crc_read);
        if (r != QUILLPACK_OK) throw std::logic_error(quillpack_result_text(r));
        out->append(reinterpret_cast<const char *>(frame.get()) + QUILLPACK_CONTAINER_HEADER_SIZE,
                    trailer - frame.get() - QUILLPACK_CONTAINER_HEADER_SIZE);
        // The first batch's checksum is taken as it is. Later ones are joined to the running
        // value, which needs the length of the part being added, and total must be raised only
        // after it has been tested for 0.
        crc = total == 0 ? crc_read : quillpack_crc32_combine(crc, crc_read, size_read);
        total += size_read;
    }

    void Write(const unsigned char *data, size_t size, std::string *out) {
        Begin(out);
        // With chunks of 65536 and 4 threads a batch is 524288 bytes. The thread count must not be
        // 0, as the division below would then be by zero; the Encoder constructor stores a
        // resolved count above 1.
        const size_t batch = Batch();
        // Allowed only when nothing is pending, because pending bytes come earlier in the stream.
        // With a batch of 524288 and 1200000 bytes given, 1048576 are compressed in place and
        // 151424 are copied to pending.
        if (pending.empty()) {  // whole batches straight from data
            const size_t whole = size / batch * batch;
            Chunks(data, whole, out);
            data += whole;
            size -= whole;
        }
        while (size > 0) {
            // pending is shorter than a batch at this point, so n is at least 1 and the loop moves
            // on. Clearing it as soon as it is full keeps that true.
            const size_t n = std::min(size, batch - pending.size());
            pending.append(reinterpret_cast<const char *>(data), n);
            data += n;
            size -= n;
            if (pending.size() == batch) {
                Chunks(reinterpret_cast<const unsigned char *>(pending.data()), batch, out);
                pending.clear();
            }
        }
    }

    void Finish(std::string *out) {
        Begin(out);
        // The one place where a part of a batch is compressed, and so where a chunk may be short.
        // It has to come before the trailer, since it updates total and crc.
        Chunks(reinterpret_cast<const unsigned char *>(pending.data()), pending.size(), out);
        // Swapping with an empty string gives the memory back, which clear() need not do.
        std::string().swap(pending);
        unsigned char trailer[QUILLPACK_CONTAINER_TRAILER_SIZE];
        quillpack_container_write_trailer(trailer, total, crc);
        out->append(reinterpret_cast<const char *>(trailer), sizeof trailer);
    }
};

}  // namespace

// The constructor sets up one of three ways of encoding: parallel, container with writer, or push.
// Write and Finish choose by which pointer is set.
struct Encoder::State {
    std::unique_ptr<QuillpackCompressPush> push;  // FORMAT_RAW
    std::unique_ptr<ContainerWork> container;     // FORMAT_CHECKED
    QuillpackContainerWriter *writer = nullptr;   // over container
    std::unique_ptr<ParallelFrame> parallel;      // FORMAT_CHECKED on several threads
};

Encoder::Encoder(const Settings &settings) : state_(std::make_unique<State>()) {
    CheckSettings(settings);
    State &s = *state_;
    // Several threads are used only if the resolved count is above 1. That count replaces the one
    // in the settings because Batch multiplies by it. FORMAT_RAW goes on to the push encoder below
    // and ignores the thread count.
    if (settings.format == FORMAT_CHECKED && quillpack_parallel_threads(settings.threads) > 1) {
        s.parallel = std::make_unique<ParallelFrame>();
        s.parallel->settings = settings;
        s.parallel->settings.threads = quillpack_parallel_threads(settings.threads);
        return;
    }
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
        // Appended before the result is tested, because the last call can return output together
        // with QUILLPACK_OK or QUILLPACK_NEED_INPUT.
        out->append(reinterpret_cast<const char *>(piece), PIECE - room);
        if (r == QUILLPACK_OK || r == QUILLPACK_NEED_INPUT) return;
        if (r != QUILLPACK_OUTPUT_FULL) throw std::logic_error(quillpack_result_text(r));
    }
}

}  // namespace

// May append nothing even though input was taken, since the encoders hold bytes back until they
// have enough; Finish brings out the rest.
void Encoder::Write(const unsigned char *data, size_t size, std::string *out) {
    State &s = *state_;
    if (s.parallel) return s.parallel->Write(data, size, out);
    if (s.container) return ContainerEncode(s.writer, data, size, false, out);
    unsigned char piece[PIECE];
    for (;;) {
        unsigned char *dst = piece;
        size_t room = PIECE;
        const uint32_t r = quillpack_compress_push(s.push.get(), &data, &size, &dst, &room);
        out->append(reinterpret_cast<const char *>(piece), PIECE - room);
        // The push advances data and lowers size itself, so the loop repeats only to empty a full
        // piece.
        if (r == QUILLPACK_NEED_INPUT) return;
        if (r != QUILLPACK_OUTPUT_FULL) throw std::logic_error(quillpack_result_text(r));
    }
}

// To be called once, after the last Write, as it writes the end of the stream.
void Encoder::Finish(std::string *out) {
    State &s = *state_;
    if (s.parallel) return s.parallel->Finish(out);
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

// Decodes what was held from earlier calls and then data, appending at most max_out bytes. After
// OutputFull, call again, with size 0 if there is no new input, to go on with the input that was
// held.
Decoder::Status Decoder::Run(const unsigned char *data, size_t size, Output *out, size_t max_out) {
    State &s = *state_;
    if (s.ended) {
        s.unused.append(reinterpret_cast<const char *>(data), size);
        return Status::End;
    }
    // This call's input: what is held, then data (used in place when nothing is held).
    const bool holding = s.held_pos < s.held.size();
    if (holding) {
        // The used front is dropped only once it is more than half: with 1000 bytes held and 600
        // used, 400 are moved down, while with 400 used nothing moves. Each move therefore copies
        // fewer bytes than it frees.
        if (s.held_pos > s.held.size() / 2) {
            s.held.erase(0, s.held_pos);
            s.held_pos = 0;
        }
        s.held.append(reinterpret_cast<const char *>(data), size);
    }
    // Taken after the erase and append above, either of which can move the string's contents.
    const auto *held = reinterpret_cast<const unsigned char *>(s.held.data());
    const unsigned char *in = holding ? held + s.held_pos : data;
    size_t in_left = holding ? s.held.size() - s.held_pos : size;

    if (!s.decoder) {
        const uint32_t kind = quillpack_identify(in, in_left);
        if (kind == QUILLPACK_FORMAT_NEED_MORE) {
            // When already holding, data has been appended to held above, so only the first short
            // piece needs to be stored here.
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
        // Later calls decode nothing and add their data to unused, after the bytes left over from
        // this one.
        s.ended = true;
        s.unused.assign(reinterpret_cast<const char *>(in), in_left);
        std::string().swap(s.held);
        s.held_pos = 0;
    } else if (holding) {
        // in points into held here, so its distance from the start is the new position and nothing
        // is copied.
        s.held_pos = static_cast<size_t>(in - held);
    } else {
        // in points into the caller's data, which cannot be relied on after the return, so the
        // part not taken is copied.
        s.held.assign(reinterpret_cast<const char *>(in), in_left);
        s.held_pos = 0;
    }
    // Once everything is used, held is emptied so that the next call can read its data in place.
    if (s.held_pos == s.held.size()) {
        s.held.clear();
        s.held_pos = 0;
    }
    return status;
}

// Empty until the stream has ended. The reference is to the decoder's own string, which later
// calls to Run may extend and which goes with the decoder.
const std::string &Decoder::Unused() const { return state_->unused; }

}  // namespace quillpack::python
