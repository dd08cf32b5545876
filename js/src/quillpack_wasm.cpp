// The WebAssembly module's exports: a few calls over the library's public
// interface and the shared six-way run, with buffers in the module's own
// memory that quillpack.mjs fills and reads.  Everything else (options,
// errors as exceptions, streams) lives on the JavaScript side.
//
// Status of the incremental calls, as quillpack.mjs reads it:
//   QP_DONE          the stream is complete and all its output handed out
//   QP_NEED_INPUT    all input taken: give more (or finish)
//   QP_OUTPUT_FULL   the output room is used up: call again with room
//   QP_ERROR         failed; qp_error_text says why, in the library's words
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "quillpack/compress.h"
#include "quillpack/container.h"
#include "quillpack/six_way_run.h"

#define QP_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

enum Status : uint32_t { QP_DONE = 0, QP_NEED_INPUT = 1, QP_OUTPUT_FULL = 2, QP_ERROR = 3 };

// The library's push shape, in the module's memory where quillpack.mjs
// sets and reads it: each call moves in and out past the bytes taken and
// written and counts down what is left.
struct Pieces {
    const unsigned char *in;
    size_t in_left;
    unsigned char *out;
    size_t out_left;
};

char g_error[160];

Status Fail(const char *text) {
    std::snprintf(g_error, sizeof g_error, "%s", text);
    return QP_ERROR;
}

// The progress of a push call, or its fault in the library's words.
Status StatusOf(QuillpackResult result) {
    switch (result) {
    case QUILLPACK_OK: return QP_DONE;
    case QUILLPACK_NEED_INPUT: return QP_NEED_INPUT;
    case QUILLPACK_OUTPUT_FULL: return QP_OUTPUT_FULL;
    default: return Fail(quillpack_result_text(result));
    }
}

}  // namespace

QP_EXPORT(qp_alloc) void *qp_alloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }
QP_EXPORT(qp_free) void qp_free(void *p) { std::free(p); }
QP_EXPORT(qp_error_text) const char *qp_error_text() { return g_error; }

// zlib's crc32(crc, data, size): finished CRC values in and out.
QP_EXPORT(qp_crc32) uint32_t qp_crc32(uint32_t crc, const unsigned char *data, size_t size) {
    return quillpack_crc32(crc, data, size);
}

// ---- compression -----------------------------------------------------------

namespace {

// One stream: a bare stream through the push compressor, or one checked
// frame through a container writer.
struct Encoder {
    void *area;
    QuillpackCompressPush *bare;        // or null
    QuillpackContainerWriter *writer;   // or null
};

}  // namespace

QP_EXPORT(qp_encoder_free) void qp_encoder_free(Encoder *encoder) {
    if (encoder == nullptr) return;
    std::free(encoder->area);
    std::free(encoder);
}

// A compressor for one stream: a bare stream (container 0) or one checked
// frame in chunks of chunk_size.  Null on refused settings (qp_error_text)
// or when memory runs out.
QP_EXPORT(qp_encoder_new)
Encoder *qp_encoder_new(uint32_t mode, uint32_t dict_size, uint32_t container, uint32_t chunk_size) {
    const size_t size = container ? quillpack_container_writer_size(chunk_size) : sizeof(QuillpackCompressPush);
    if (size == 0) {
        Fail(quillpack_result_text(QUILLPACK_BAD_CHUNK_SIZE));
        return nullptr;
    }
    auto *encoder = static_cast<Encoder *>(std::calloc(1, sizeof(Encoder)));
    if (encoder != nullptr) encoder->area = std::aligned_alloc(QUILLPACK_WORK_ALIGN, (size + 7) & ~size_t{7});
    if (encoder == nullptr || encoder->area == nullptr) {
        qp_encoder_free(encoder);
        Fail(quillpack_result_text(QUILLPACK_NO_MEMORY));
        return nullptr;
    }
    QuillpackResult result;
    if (container) {
        encoder->writer = quillpack_container_writer_init(encoder->area, size);
        result = quillpack_container_compress_begin(encoder->writer, mode, dict_size, chunk_size);
    } else {
        encoder->bare = static_cast<QuillpackCompressPush *>(encoder->area);
        result = quillpack_compress_begin(encoder->bare, mode, dict_size);
    }
    if (result != QUILLPACK_OK) {
        Fail(quillpack_result_text(result));
        qp_encoder_free(encoder);
        return nullptr;
    }
    return encoder;
}

// Takes input and writes output through *io; finish says the input
// there is the last.
QP_EXPORT(qp_encode) uint32_t qp_encode(Encoder *encoder, Pieces *io, uint32_t finish) {
    QuillpackResult r =
        encoder->writer != nullptr
            ? quillpack_container_compress_push(encoder->writer, &io->in, &io->in_left, &io->out, &io->out_left)
            : quillpack_compress_push(encoder->bare, &io->in, &io->in_left, &io->out, &io->out_left);
    if (r == QUILLPACK_NEED_INPUT && finish)
        r = encoder->writer != nullptr ? quillpack_container_compress_end(encoder->writer, &io->out, &io->out_left)
                                       : quillpack_compress_end(encoder->bare, &io->out, &io->out_left);
    return StatusOf(r);
}

// ---- decompression ---------------------------------------------------------
//
// Members one after another, checked frames and bare streams, by the
// library's rule of members (quillpack_members_next): what follows the
// last one may only be zero padding.

namespace {

enum class Member { Boundary, Container, Bare, End };

struct Decoder {
    QuillpackMembers members;
    Member member = Member::Boundary;
    unsigned char head[4];       // the bytes at a member boundary
    size_t head_size = 0;
    bool failed = false;
    QuillpackDecodeWork bare;
    void *area = nullptr;        // the frame reader's, as large as the largest chunk size seen
    QuillpackContainerReader *reader = nullptr;
};

// A fault, said as the tool says it: where a member after the first one
// begins, and for a frame the chunk, or the header or trailer that was cut.
Status DecoderFail(Decoder *d, QuillpackResult result) {
    d->failed = true;
    char where[64] = "";
    size_t at = 0;
    const bool in_member = d->member == Member::Container || d->member == Member::Bare;
    if (in_member && d->members.count > 1)
        at = std::snprintf(where, sizeof where, "%s %u: ", d->member == Member::Container ? "frame" : "stream",
                           static_cast<unsigned>(d->members.count));
    if (d->member == Member::Container) {
        const QuillpackContainerCounts counts = quillpack_container_reader_counts(d->reader);
        if (counts.chunk_number > 0)
            std::snprintf(where + at, sizeof where - at, "chunk %u: ", static_cast<unsigned>(counts.chunk_number));
        else if (result == QUILLPACK_TRUNCATED)
            std::snprintf(where + at, sizeof where - at, "%s",
                          counts.in_used < QUILLPACK_CONTAINER_HEADER_SIZE ? "header: " : "trailer: ");
    } else if (d->member == Member::Boundary && result == QUILLPACK_TRUNCATED) {
        // Cut in a member's first bytes: a frame's magic, or a stream's header.
        const bool frame = d->head_size > 0 && d->head[0] > 1;
        const unsigned member = static_cast<unsigned>(d->members.count) + 1;
        if (member > 1) at = std::snprintf(where, sizeof where, "%s %u: ", frame ? "frame" : "stream", member);
        if (frame) std::snprintf(where + at, sizeof where - at, "header: ");
    }
    std::snprintf(g_error, sizeof g_error, "%s%s", where, quillpack_result_text(result));
    return QP_ERROR;
}

// At a member boundary with the bytes in d->head: what comes next.
Status NextMember(Decoder *d, bool ended) {
    uint32_t format = 0;
    size_t skip = 0;
    const QuillpackResult r = quillpack_members_next(&d->members, d->head, d->head_size, ended, &format, &skip);
    std::memmove(d->head, d->head + skip, d->head_size - skip);
    d->head_size -= skip;
    if (r == QUILLPACK_NEED_INPUT) return QP_NEED_INPUT;
    if (r != QUILLPACK_OK) return DecoderFail(d, r);
    if (format == QUILLPACK_FORMAT_END) {
        d->member = Member::End;
        return QP_DONE;
    }
    if (format == QUILLPACK_FORMAT_BARE) {
        d->member = Member::Bare;
        quillpack_decode_begin(&d->bare);
        return QP_NEED_INPUT;
    }
    if (d->reader == nullptr) {
        const size_t size = quillpack_container_reader_size(QUILLPACK_CONTAINER_CHUNK_MIN);
        d->area = std::aligned_alloc(QUILLPACK_WORK_ALIGN, size);
        if (d->area == nullptr) return Fail(quillpack_result_text(QUILLPACK_NO_MEMORY));
        d->reader = quillpack_container_reader_init(d->area, size);
    }
    d->member = Member::Container;
    quillpack_container_decompress_begin(d->reader);
    return QP_NEED_INPUT;
}

// Feeds *in to the current member; moves *in and *out.  A frame's reader
// grows when the frame's chunk size asks for it.
QuillpackResult PushMember(Decoder *d, const unsigned char **in, size_t *in_left, unsigned char **out,
                           size_t *out_left) {
    if (d->member == Member::Bare) return quillpack_decode_push(&d->bare, in, in_left, out, out_left);
    QuillpackResult r = quillpack_container_decompress_push(d->reader, in, in_left, out, out_left);
    while (r == QUILLPACK_WORK_TOO_SMALL) {
        const size_t size = quillpack_container_reader_needed(d->reader);
        void *larger = std::aligned_alloc(QUILLPACK_WORK_ALIGN, size);
        if (larger == nullptr) return QUILLPACK_NO_MEMORY;
        d->reader = quillpack_container_reader_move(larger, size, d->reader);
        std::free(d->area);
        d->area = larger;
        r = quillpack_container_decompress_push(d->reader, in, in_left, out, out_left);
    }
    return r;
}

}  // namespace

QP_EXPORT(qp_decoder_new) Decoder *qp_decoder_new() {
    void *memory = std::aligned_alloc(QUILLPACK_WORK_ALIGN, (sizeof(Decoder) + 7) & ~size_t{7});
    if (memory == nullptr) return nullptr;
    auto *d = new (memory) Decoder;
    quillpack_members_begin(&d->members, QUILLPACK_MEMBERS_ANY);
    return d;
}

QP_EXPORT(qp_decoder_free) void qp_decoder_free(Decoder *d) {
    if (d == nullptr) return;
    std::free(d->area);
    std::free(d);
}

// Takes input and writes data through *io, as qp_encode does.  finish
// says the input there is the last: the call then also checks that the
// input ended cleanly, and returns QP_DONE, QP_OUTPUT_FULL (call again
// with room) or QP_ERROR.
QP_EXPORT(qp_decode) uint32_t qp_decode(Decoder *d, Pieces *io, uint32_t finish) {
    Status status = d->failed ? QP_ERROR : QP_NEED_INPUT;
    while (status == QP_NEED_INPUT) {
        if (d->member == Member::End) {
            status = QP_DONE;
            break;
        }
        if (d->member == Member::Boundary) {
            const size_t take = std::min(sizeof d->head - d->head_size, io->in_left);
            std::memcpy(d->head + d->head_size, io->in, take);
            d->head_size += take;
            io->in += take;
            io->in_left -= take;
            const bool ended = finish && io->in_left == 0;
            if (d->head_size < sizeof d->head && !ended) break;
            status = NextMember(d, ended);
            if (status == QP_DONE) break;
            continue;
        }
        // The bytes at the boundary go in first.  Every header is longer
        // than those, so they are all taken and nothing comes out.
        QuillpackResult r = QUILLPACK_NEED_INPUT;
        if (d->head_size > 0) {
            const unsigned char *head = d->head;
            size_t head_left = d->head_size;
            r = PushMember(d, &head, &head_left, &io->out, &io->out_left);
            d->head_size = 0;
        }
        if (r == QUILLPACK_NEED_INPUT) r = PushMember(d, &io->in, &io->in_left, &io->out, &io->out_left);
        if (r == QUILLPACK_NEED_INPUT && finish && io->in_left == 0)
            r = d->member == Member::Bare ? quillpack_decode_end(&d->bare, &io->out, &io->out_left)
                                          : quillpack_container_decompress_end(d->reader, &io->out, &io->out_left);
        if (r == QUILLPACK_OK || r == QUILLPACK_TRAILING_DATA) {
            d->member = Member::Boundary;
        } else if (r == QUILLPACK_OUTPUT_FULL) {
            status = QP_OUTPUT_FULL;
        } else if (r != QUILLPACK_NEED_INPUT) {
            status = DecoderFail(d, r);
        } else {
            break;  // all input taken
        }
    }
    return status;
}

// ---- the six-way report ----------------------------------------------------
//
// The shared six-way run, with its input read from the JavaScript side
// (a byte array, or a file read piece by piece in a worker) and its
// scratch file only counted.

extern "C" {
// The input's size in bytes.
__attribute__((import_module("env"), import_name("qp_input_size"))) double qp_input_size();
// Reads up to size bytes at offset into buffer for the setting-th
// compression: the count, 0 at the end, or -1 when the input cannot be read.
__attribute__((import_module("env"), import_name("qp_input_read"))) int32_t
qp_input_read(unsigned char *buffer, uint32_t size, double offset, int32_t setting);
}

namespace {

class ImportedFiles final : public quillpack::RunFiles {
public:
    int setting = 0;

    bool OpenInput(const std::string &) override {
        offset_ = 0;
        return true;
    }
    bool InputSize(uint64_t *size) override {
        *size = static_cast<uint64_t>(qp_input_size());
        return true;
    }
    int64_t ReadInput(unsigned char *buffer, uint32_t size) override {
        const int32_t got = qp_input_read(buffer, size, static_cast<double>(offset_), setting);
        if (got > 0) offset_ += static_cast<uint64_t>(got);
        return got;
    }
    void CloseInput() override {}
    bool CreateScratch() override {
        written_ = 0;
        return true;
    }
    bool WriteScratch(const unsigned char *, uint32_t size) override {
        written_ += size;
        return true;
    }
    bool ScratchPosition(uint64_t *position) override {
        *position = written_;
        return true;
    }
    void CloseScratch() override {}

private:
    uint64_t offset_ = 0;
    uint64_t written_ = 0;
};

// What quillpack.mjs reads after qp_six_way; sizes of settings not done are -1.
struct SixWayReport {
    double original_size;
    double sizes[quillpack::kRunSettingCount];
    uint32_t crc;
    uint32_t messages_size;
    const char *messages;  // the message lines, each ending in '\n'
};

class ReportView final : public quillpack::RunView {
public:
    ReportView(std::string name, ImportedFiles &files, SixWayReport &report)
        : name_(std::move(name)), files_(files), report_(report) {}

    std::string GetFileName() override { return name_; }
    void OnBusy() override {}
    void OnIdle() override {}
    void OnSettingStart(int setting) override { files_.setting = setting; }
    void OnOriginalSize(uint64_t size) override { report_.original_size = static_cast<double>(size); }
    void OnCrc(uint32_t crc) override { report_.crc = crc; }
    void OnResult(const quillpack::SettingResult &result) override {
        report_.sizes[result.setting] = static_cast<double>(result.compressed_size);
        messages += quillpack::MessageLine(result) + "\n";
    }
    void OnFailure(const quillpack::RunFailure &failure) override {
        if (const auto line = quillpack::MessageLine(failure)) messages += *line + "\n";
    }

    std::string messages;

private:
    std::string name_;
    ImportedFiles &files_;
    SixWayReport &report_;
};

SixWayReport g_report;
std::string g_messages;

}  // namespace

// Runs the six compressions of the imported input, named name (for the
// message lines of failures), and returns the report, valid until the next
// call.
QP_EXPORT(qp_six_way) const SixWayReport *qp_six_way(const char *name) {
    g_report = SixWayReport{};
    g_report.original_size = -1;
    for (double &size : g_report.sizes) size = -1;
    ImportedFiles files;
    ReportView view(name, files, g_report);
    quillpack::RunSixWay(view, files);
    g_messages = std::move(view.messages);
    g_report.messages = g_messages.c_str();
    g_report.messages_size = static_cast<uint32_t>(g_messages.size());
    return &g_report;
}
