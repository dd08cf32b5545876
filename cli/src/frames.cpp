#include "frames.h"

#include <cerrno>
#include <new>

#include "quillpack/internal.h"

namespace quillpack::cli {
namespace {

using Kind = MembersOutcome::Kind;

// "frame 2: " or "stream 3: " for a frame or stream after the first one,
// whose messages then say where they are.
std::string Where(int member, bool container) {
    if (member == 1) return "";
    return (container ? "frame " : "stream ") + std::to_string(member) + ": ";
}

MembersOutcome Fault(std::string text) {
    MembersOutcome outcome;
    outcome.kind = Kind::Fault;
    outcome.fault = std::move(text);
    return outcome;
}

// Where a frame's fault lies, for its message.
enum class Part { Header, Chunk, Trailer };

std::string ContainerFault(uint32_t result, Part part, uint32_t chunk, int member) {
    std::string text = Where(member, true);
    if (part == Part::Chunk)
        text += "chunk " + std::to_string(chunk) + ": ";
    else if (result == QUILLPACK_TRUNCATED)
        text += part == Part::Header ? "header: " : "trailer: ";
    return text + quillpack_result_text(result);
}

// Reads the header at the reader's position (without taking it) and makes
// the work area that its chunk size needs.  On failure returns the fault.
bool PrepareFrame(Work &work, int member, QuillpackContainerHeader *header, void **area,
                  std::string *fault) {
    Reader &in = work.stream.in;
    const size_t got = FillReader(&in, QUILLPACK_CONTAINER_HEADER_SIZE);
    const uint32_t result = quillpack_container_read_header(in.buffer + in.pos, got, header);
    if (result != QUILLPACK_OK) {
        *fault = ContainerFault(result, Part::Header, 0, member);
        return false;
    }
    *area = work.ContainerArea(quillpack_container_reader_size(header->chunk_size));
    if (*area == nullptr) {
        *fault = Where(member, true) + ErrorText(ENOMEM);
        return false;
    }
    return true;
}

// Decodes the bare stream at the reader's position through the push
// decoder, which stops exactly at the stream's end and leaves what follows
// in the reader.  Returns the decoder's result: OK for a complete stream.
uint32_t DecodeBare(Work &work) {
    Reader &in = work.stream.in;
    Writer &out = work.stream.out;
    quillpack_decode_begin(&work.decode);
    for (;;) {
        const size_t got = FillReader(&in, 1);
        const bool ended = got == 0;
        const unsigned char *next = in.buffer + in.pos;
        size_t left = got;
        uint32_t result;
        do {
            unsigned char *room = work.decoded;
            size_t room_left = sizeof work.decoded;
            result = ended ? quillpack_decode_end(&work.decode, &room, &room_left)
                           : quillpack_decode_push(&work.decode, &next, &left, &room, &room_left);
            if (!PutWriter(&out, work.decoded, static_cast<size_t>(room - work.decoded)))
                return QUILLPACK_WRITE_FAILED;
        } while (result == QUILLPACK_OUTPUT_FULL);
        if (ended) return result;
        ConsumeReader(&in, got - left);
        if (result == QUILLPACK_TRAILING_DATA) return QUILLPACK_OK;
        if (result != QUILLPACK_NEED_INPUT) return result;
    }
}

std::string BareFault(uint32_t result, int member) {
    return Where(member, false) + quillpack_result_text(result);
}

// Runs `read_one(member, container)` for each frame or stream in turn,
// and passes over the zero padding after the last (any other bytes there
// damage the input).
template <typename ReadOne>
MembersOutcome EachMember(Work &work, ReadOne read_one) {
    MembersOutcome outcome;
    Reader &in = work.stream.in;
    QuillpackMembers members;
    quillpack_members_begin(&members, QUILLPACK_MEMBERS_ANY);
    for (;;) {
        // Fewer than 4 bytes only at the end of the input (or at a read
        // error, which the caller reports first).
        const size_t got = FillReader(&in, 4);
        uint32_t format = 0;
        size_t padding = 0;
        const uint32_t next = quillpack_members_next(&members, in.buffer + in.pos, got, got < 4,
                                                     &format, &padding);
        ConsumeReader(&in, padding);
        if (next == QUILLPACK_NEED_INPUT) continue;
        if (next == QUILLPACK_TRUNCATED) {
            // The bytes left begin a frame's magic or a stream's header.
            const int member = static_cast<int>(members.count) + 1;
            if (got > 0 && in.buffer[in.pos] > 1)
                return Fault(ContainerFault(QUILLPACK_TRUNCATED, Part::Header, 0, member));
            return Fault(BareFault(QUILLPACK_TRUNCATED, member));
        }
        if (next != QUILLPACK_OK) return Fault(quillpack_result_text(next));
        if (format == QUILLPACK_FORMAT_END) return outcome;
        const bool container = format == QUILLPACK_FORMAT_CONTAINER;
        std::string fault = read_one(static_cast<int>(members.count), container);
        if (!fault.empty() || in.error != 0 || work.stream.out.error != 0)
            return Fault(std::move(fault));
        (container ? outcome.frames : outcome.streams) += 1;
    }
}

// One setting of a listing: the first value seen, or UINT32_MAX for a
// value that differs.
void Agree(uint32_t *setting, uint32_t value) {
    if (*setting == 0)
        *setting = value;
    else if (*setting != value)
        *setting = UINT32_MAX;
}

// Passes over a frame at the reader's position, checking its structure:
// every chunk header, the trailer, and that the trailer's size fits the
// number of chunks.  Adds its sizes and CRC to `listing`.
std::string ListFrame(Work &work, int member, Listing *listing) {
    Reader &in = work.stream.in;
    QuillpackContainerHeader header;
    // No work area: the chunks are passed over, not decoded.
    const size_t got = FillReader(&in, QUILLPACK_CONTAINER_HEADER_SIZE);
    const uint32_t header_result = quillpack_container_read_header(in.buffer + in.pos, got, &header);
    if (header_result != QUILLPACK_OK)
        return ContainerFault(header_result, Part::Header, 0, member);
    ConsumeReader(&in, QUILLPACK_CONTAINER_HEADER_SIZE);
    const uint64_t start = in.total - QUILLPACK_CONTAINER_HEADER_SIZE;

    // The chunks are counted, not decoded: the trailer's size is checked
    // against their number only.
    QuillpackFrameTally tally;
    quillpack_internal_tally_begin(&tally, header.chunk_size);
    for (;;) {
        const uint32_t chunk = tally.chunks + 1;
        size_t have = FillReader(&in, QUILLPACK_CONTAINER_CHUNK_HEADER_SIZE);
        uint32_t type = 0, stored = 0;
        uint32_t result = quillpack_container_read_chunk_header(in.buffer + in.pos, have,
                                                                header.chunk_size, &type, &stored);
        if (result == QUILLPACK_OK && type == QUILLPACK_CONTAINER_END_MARK) break;
        if (result != QUILLPACK_OK) return ContainerFault(result, Part::Chunk, chunk, member);
        const uint64_t record = QUILLPACK_CONTAINER_CHUNK_OVERHEAD + static_cast<uint64_t>(stored);
        if (SkipReader(&in, record) != record)
            return ContainerFault(QUILLPACK_TRUNCATED, Part::Chunk, chunk, member);
        quillpack_internal_tally_chunk(&tally);
    }
    const size_t have = FillReader(&in, QUILLPACK_CONTAINER_TRAILER_SIZE);
    uint64_t total_size = 0;
    uint32_t total_crc = 0;
    const uint32_t result = quillpack_container_read_trailer(in.buffer + in.pos, have, &total_size,
                                                            &total_crc);
    if (result != QUILLPACK_OK) return ContainerFault(result, Part::Trailer, 0, member);
    const uint32_t sizes = quillpack_internal_check_trailer(&tally, in.buffer + in.pos, 0);
    ConsumeReader(&in, QUILLPACK_CONTAINER_TRAILER_SIZE);
    if (sizes != QUILLPACK_OK) return ContainerFault(sizes, Part::Trailer, 0, member);

    listing->compressed += in.total - start;
    listing->crc = quillpack_crc32_combine(listing->crc, total_crc, total_size);
    listing->original += total_size;
    Agree(&listing->mode, header.mode + 1);
    Agree(&listing->dict_size, header.dict_size);
    Agree(&listing->chunk_size, header.chunk_size);
    return "";
}

// The parallel decoder of one input's frames: made at its first frame and
// kept for the rest, so that many small frames share its threads and
// buffers.
class FrameDecoder {
public:
    explicit FrameDecoder(uint32_t threads) : threads_(threads) {}
    ~FrameDecoder() { quillpack_parallel_decoder_free(decoder_); }
    FrameDecoder(const FrameDecoder &) = delete;
    FrameDecoder &operator=(const FrameDecoder &) = delete;

    uint32_t threads() const { return threads_; }

    // Decodes the frame at the stream's reader position.
    uint32_t Decode(Stream &stream, QuillpackParallelReport *report) {
        if (decoder_ == nullptr) {
            QuillpackParallelOptions options{};
            options.threads = threads_;
            options.progress = [](uint64_t done, void *param) {
                static_cast<const FrameDecoder *>(param)->call_->Progress(done);
            };
            options.progress_param = this;
            decoder_ = quillpack_parallel_decoder_new(&options);
            if (decoder_ == nullptr) return QUILLPACK_NO_MEMORY;
        }
        const ParallelCall call(stream, threads_);
        call_ = &call;
        const uint32_t result = quillpack_parallel_decoder_decompress(decoder_, ReadFunction,
                                                                      WriteFunction, &stream, report);
        call_ = nullptr;
        return result;
    }

private:
    uint32_t threads_;
    QuillpackParallelDecoder *decoder_ = nullptr;
    const ParallelCall *call_ = nullptr;  // during Decode
};

// Checks and decodes the frame at the reader's position on the decoder's
// threads, with the results and messages of the one-thread path.
std::string DecodeFrameParallel(Work &work, int member, FrameDecoder &decoder,
                                MembersOutcome *outcome) {
    Stream &stream = work.stream;
    Reader &in = stream.in;
    // The header's faults are found here, as the one-thread path finds them.
    const size_t got = FillReader(&in, QUILLPACK_CONTAINER_HEADER_SIZE);
    QuillpackContainerHeader header;
    const uint32_t header_result = quillpack_container_read_header(in.buffer + in.pos, got, &header);
    if (header_result != QUILLPACK_OK)
        return ContainerFault(header_result, Part::Header, 0, member);
    const uint32_t usable =
        quillpack_parallel_decompress_threads(decoder.threads(), header.chunk_size, 0);
    if (usable < decoder.threads() && outcome->capped_threads == 0) {
        outcome->capped_threads = usable;
        outcome->capped_chunk_size = header.chunk_size;
    }
    const uint64_t start = in.total;
    QuillpackParallelReport report{};
    const uint32_t result = decoder.Decode(stream, &report);
    if (result == QUILLPACK_OK || result == QUILLPACK_WRITE_FAILED) return "";
    if (result == QUILLPACK_NO_MEMORY) return Where(member, true) + ErrorText(ENOMEM);
    // The reads ran ahead of a damaged chunk: a read error there is one
    // that the one-thread path, stopping at the damage, never meets.
    if (in.error != 0 && result != QUILLPACK_TRUNCATED && start + report.in_used < in.total)
        in.error = 0;
    const uint32_t chunk = report.chunk_number;
    return ContainerFault(result, chunk > 0 ? Part::Chunk : Part::Trailer, chunk, member);
}

}  // namespace

void *Work::ContainerArea(size_t size) {
    if (size > container_size_) {
        container_.reset();
        container_size_ = 0;
        container_.reset(new (std::nothrow) uint64_t[(size + 7) / 8]);
        if (container_ == nullptr) return nullptr;
        container_size_ = (size + 7) / 8 * 8;
    }
    return container_.get();
}

Work &TheWork() {
    static const std::unique_ptr<Work> work = std::make_unique<Work>();
    return *work;
}

uint32_t ThreadCount(uint32_t requested) { return quillpack_parallel_threads(requested); }

ParallelCall::ParallelCall(Stream &stream, uint32_t threads)
    : stream_(stream), console_(stream.in.progress), base_(stream.in.total) {
    options_.threads = threads;
    // On one thread the reader's count is the work done.
    if (threads < 2) return;
    stream_.in.progress = nullptr;
    if (console_ != nullptr) {
        options_.progress = OnProgress;
        options_.progress_param = this;
    }
}

ParallelCall::~ParallelCall() { stream_.in.progress = console_; }

void ParallelCall::OnProgress(uint64_t done, void *param) {
    static_cast<const ParallelCall *>(param)->Progress(done);
}

void ParallelCall::Progress(uint64_t done) const {
    if (console_ != nullptr) console_->ProgressUpdate(base_ + done);
}

MembersOutcome DecodeMembers(Work &work, uint32_t threads) {
    FrameDecoder decoder(threads);
    MembersOutcome capped;
    MembersOutcome outcome = EachMember(work, [&](int member, bool container) -> std::string {
        if (!container) {
            const uint32_t result = DecodeBare(work);
            return result == QUILLPACK_OK || result == QUILLPACK_WRITE_FAILED
                       ? ""
                       : BareFault(result, member);
        }
        if (threads > 1) return DecodeFrameParallel(work, member, decoder, &capped);
        QuillpackContainerHeader header;
        void *area = nullptr;
        std::string fault;
        if (!PrepareFrame(work, member, &header, &area, &fault)) return fault;
        // The reader asks for exactly the frame's bytes, so whatever
        // follows stays in the input for the next round.
        QuillpackContainerReader *reader = quillpack_container_reader_init(area, work.container_size());
        const uint32_t result =
            quillpack_container_decompress(ReadFunction, WriteFunction, reader, &work.stream);
        if (result == QUILLPACK_OK || result == QUILLPACK_WRITE_FAILED) return "";
        // The header was read above, so a fault outside the chunks lies in
        // the trailer.
        const uint32_t chunk = quillpack_container_reader_counts(reader).chunk_number;
        return ContainerFault(result, chunk > 0 ? Part::Chunk : Part::Trailer, chunk, member);
    });
    outcome.capped_threads = capped.capped_threads;
    outcome.capped_chunk_size = capped.capped_chunk_size;
    return outcome;
}

MembersOutcome ListMembers(Work &work, bool want_crc, Listing *listing) {
    *listing = Listing{};
    return EachMember(work, [&](int member, bool container) -> std::string {
        if (container) return ListFrame(work, member, listing);
        Writer &out = work.stream.out;
        const uint64_t in_before = work.stream.in.total, out_before = out.total;
        out.want_crc = want_crc;
        out.crc = 0xFFFFFFFFu;
        const uint32_t result = DecodeBare(work);
        if (result != QUILLPACK_OK) return BareFault(result, member);
        const uint64_t size = out.total - out_before;
        listing->compressed += work.stream.in.total - in_before;
        listing->original += size;
        if (want_crc) listing->crc = quillpack_crc32_combine(listing->crc, ~out.crc, size);
        Agree(&listing->mode, quillpack_decode_mode(&work.decode) + 1);
        Agree(&listing->dict_size, quillpack_decode_dict_size(&work.decode));
        return "";
    });
}

}  // namespace quillpack::cli
