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

// Takes src[0 .. size) (*used says how much) and writes up to capacity
// bytes to dst (*written); finish says src holds the last of the input.
QP_EXPORT(qp_encode)
uint32_t qp_encode(Encoder *encoder, const unsigned char *src, size_t size, size_t *used, unsigned char *dst,
                   size_t capacity, size_t *written, uint32_t finish) {
    const unsigned char *in = src;
    size_t in_left = size;
    unsigned char *out = dst;
    size_t out_left = capacity;
    QuillpackResult r = encoder->writer != nullptr
                            ? quillpack_container_compress_push(encoder->writer, &in, &in_left, &out, &out_left)
                            : quillpack_compress_push(encoder->bare, &in, &in_left, &out, &out_left);
    if (r == QUILLPACK_NEED_INPUT && finish)
        r = encoder->writer != nullptr ? quillpack_container_compress_end(encoder->writer, &out, &out_left)
                                       : quillpack_compress_end(encoder->bare, &out, &out_left);
    *used = size - in_left;
    *written = capacity - out_left;
    return StatusOf(r);
}

// ---- decompression ---------------------------------------------------------
//
// Members one after another: checked frames and bare streams, told apart
// by their first bytes.  After the first member, zero bytes are padding
// and any other byte that begins no member is an error.

namespace {

enum class Member { Start, Container, Bare, Padding };

struct Decoder {
    Member member = Member::Start;
    uint32_t members = 0;        // members complete
    unsigned char head[4];       // a member's first bytes while they are too few to tell
    size_t head_size = 0;
    bool failed = false;
    QuillpackDecodeWork bare;
    void *area = nullptr;        // the frame reader's, as large as the largest chunk size seen
    QuillpackContainerReader *reader = nullptr;
};

bool AllZero(const unsigned char *bytes, size_t size) {
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

// A fault, said as the tool says it: where a member after the first one
// begins, and for a frame the chunk, or the header or trailer that was cut.
Status DecoderFail(Decoder *d, QuillpackResult result) {
    d->failed = true;
    char where[64] = "";
    size_t at = 0;
    if (d->members > 0 && d->member != Member::Padding && d->member != Member::Start)
        at = std::snprintf(where, sizeof where, "%s %u: ", d->member == Member::Container ? "frame" : "stream",
                           static_cast<unsigned>(d->members + 1));
    if (d->member == Member::Container) {
        const QuillpackContainerCounts counts = quillpack_container_reader_counts(d->reader);
        if (counts.chunk_number > 0)
            std::snprintf(where + at, sizeof where - at, "chunk %u: ", static_cast<unsigned>(counts.chunk_number));
        else if (result == QUILLPACK_TRUNCATED)
            std::snprintf(where + at, sizeof where - at, "%s",
                          counts.in_used < QUILLPACK_CONTAINER_HEADER_SIZE ? "header: " : "trailer: ");
    }
    std::snprintf(g_error, sizeof g_error, "%s%s", where, quillpack_result_text(result));
    return QP_ERROR;
}

// Begins the member whose first bytes are in d->head.
Status BeginMember(Decoder *d) {
    switch (quillpack_identify(d->head, d->head_size)) {
    case QUILLPACK_FORMAT_NEED_MORE: return QP_NEED_INPUT;
    case QUILLPACK_FORMAT_BARE:
        d->member = Member::Bare;
        quillpack_decode_begin(&d->bare);
        return QP_NEED_INPUT;
    case QUILLPACK_FORMAT_CONTAINER:
        if (d->reader == nullptr) {
            const size_t size = quillpack_container_reader_size(QUILLPACK_CONTAINER_CHUNK_MIN);
            d->area = std::aligned_alloc(QUILLPACK_WORK_ALIGN, size);
            if (d->area == nullptr) return Fail(quillpack_result_text(QUILLPACK_NO_MEMORY));
            d->reader = quillpack_container_reader_init(d->area, size);
        }
        d->member = Member::Container;
        quillpack_container_decompress_begin(d->reader);
        return QP_NEED_INPUT;
    default:
        if (d->members > 0 && AllZero(d->head, d->head_size)) {
            d->member = Member::Padding;
            return QP_NEED_INPUT;
        }
        return DecoderFail(d, d->members > 0 ? QUILLPACK_TRAILING_GARBAGE : QUILLPACK_BAD_HEADER);
    }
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
    return memory == nullptr ? nullptr : new (memory) Decoder;
}

QP_EXPORT(qp_decoder_free) void qp_decoder_free(Decoder *d) {
    if (d == nullptr) return;
    std::free(d->area);
    std::free(d);
}

// Takes src[0 .. size) and writes up to capacity data bytes to dst, as
// qp_encode does.  With finish (no input left at all) it checks that the
// input ended cleanly: QP_DONE, QP_OUTPUT_FULL or QP_ERROR.
QP_EXPORT(qp_decode)
uint32_t qp_decode(Decoder *d, const unsigned char *src, size_t size, size_t *used, unsigned char *dst,
                   size_t capacity, size_t *written, uint32_t finish) {
    const unsigned char *in = src;
    size_t in_left = size;
    unsigned char *out = dst;
    size_t out_left = capacity;
    Status status = d->failed ? QP_ERROR : QP_NEED_INPUT;
    while (status == QP_NEED_INPUT && in_left > 0) {
        if (d->member == Member::Start) {
            while (in_left > 0 && d->head_size < sizeof d->head &&
                   quillpack_identify(d->head, d->head_size) == QUILLPACK_FORMAT_NEED_MORE) {
                d->head[d->head_size++] = *in++;
                --in_left;
            }
            status = BeginMember(d);
            continue;
        }
        if (d->member == Member::Padding) {
            if (!AllZero(in, in_left)) {
                status = DecoderFail(d, QUILLPACK_TRAILING_GARBAGE);
                break;
            }
            in += in_left;
            in_left = 0;
            break;
        }
        // The bytes that identified the member go in first.  Every header
        // is longer than those, so they are all taken and nothing comes out.
        QuillpackResult r = QUILLPACK_NEED_INPUT;
        if (d->head_size > 0) {
            const unsigned char *head = d->head;
            size_t head_left = d->head_size;
            r = PushMember(d, &head, &head_left, &out, &out_left);
            d->head_size = 0;
        }
        if (r == QUILLPACK_NEED_INPUT) r = PushMember(d, &in, &in_left, &out, &out_left);
        if (r == QUILLPACK_OK || r == QUILLPACK_TRAILING_DATA) {
            d->members += 1;
            d->member = Member::Start;
        } else if (r == QUILLPACK_OUTPUT_FULL) {
            status = QP_OUTPUT_FULL;
        } else if (r != QUILLPACK_NEED_INPUT) {
            status = DecoderFail(d, r);
        }
    }
    // Data still waiting in the member after its input.
    if (status == QP_NEED_INPUT && in_left == 0 && (d->member == Member::Bare || d->member == Member::Container)) {
        const QuillpackResult r = PushMember(d, &in, &in_left, &out, &out_left);
        if (r == QUILLPACK_OUTPUT_FULL) status = QP_OUTPUT_FULL;
        else if (r == QUILLPACK_OK || r == QUILLPACK_TRAILING_DATA) {
            d->members += 1;
            d->member = Member::Start;
        } else if (r != QUILLPACK_NEED_INPUT) status = DecoderFail(d, r);
    }
    *used = size - in_left;
    *written = capacity - out_left;
    if (status != QP_NEED_INPUT || !finish) return status;

    // The input has ended.
    switch (d->member) {
    case Member::Padding: return QP_DONE;
    case Member::Start:
        if (d->members > 0 && AllZero(d->head, d->head_size))
            return QP_DONE;  // padding too short to tell from a stream's header
        if (d->head_size > 0 && d->head[0] > 1) {
            // A frame's magic, cut.
            d->failed = true;
            std::snprintf(g_error, sizeof g_error, "header: %s", quillpack_result_text(QUILLPACK_TRUNCATED));
            return QP_ERROR;
        }
        return DecoderFail(d, QUILLPACK_TRUNCATED);
    case Member::Bare:
    case Member::Container: {
        const QuillpackResult r = d->member == Member::Bare
                                      ? quillpack_decode_end(&d->bare, &out, &out_left)
                                      : quillpack_container_decompress_end(d->reader, &out, &out_left);
        *written = capacity - out_left;
        if (r == QUILLPACK_OK) return QP_DONE;
        return r == QUILLPACK_OUTPUT_FULL ? QP_OUTPUT_FULL : DecoderFail(d, r);
    }
    }
    return QP_DONE;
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
