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

#include "quillpack/compress.h"
#include "quillpack/six_way_run.h"

#define QP_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

enum Status : uint32_t { QP_DONE = 0, QP_NEED_INPUT = 1, QP_OUTPUT_FULL = 2, QP_ERROR = 3 };

char g_error[160];

Status Fail(const char *text) {
    std::snprintf(g_error, sizeof g_error, "%s", text);
    return QP_ERROR;
}

}  // namespace

QP_EXPORT(qp_alloc) void *qp_alloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }
QP_EXPORT(qp_free) void qp_free(void *p) { std::free(p); }
QP_EXPORT(qp_error_text) const char *qp_error_text() { return g_error; }

// zlib's crc32(crc, data, size): finished CRC values in and out.
QP_EXPORT(qp_crc32) uint32_t qp_crc32(uint32_t crc, const unsigned char *data, size_t size) {
    uint32_t running = ~crc;
    const uint32_t length = static_cast<uint32_t>(size);
    return ~crc32_accumulate(data, &length, &running);
}

// ---- compression -----------------------------------------------------------

namespace {

struct Encoder {
    bool container;
    void *work;  // QuillpackCompressPush or the container writer's area
};

}  // namespace

QP_EXPORT(qp_encoder_free) void qp_encoder_free(Encoder *encoder) {
    if (encoder == nullptr) return;
    std::free(encoder->work);
    std::free(encoder);
}

// A compressor for one stream: a bare stream (container 0) or one checked
// frame in chunks of chunk_size.  Null on refused settings (qp_error_text)
// or when memory runs out.
QP_EXPORT(qp_encoder_new)
Encoder *qp_encoder_new(uint32_t mode, uint32_t dict_size, uint32_t container, uint32_t chunk_size) {
    const size_t work_size = container ? quillpack_container_write_work_size(chunk_size)
                                       : sizeof(QuillpackCompressPush);
    if (work_size == 0) {
        Fail(quillpack_container_result_text(QUILLPACK_CONTAINER_BAD_CHUNK_SIZE));
        return nullptr;
    }
    auto *encoder = static_cast<Encoder *>(std::malloc(sizeof(Encoder)));
    void *work = std::aligned_alloc(8, (work_size + 7) & ~size_t{7});
    if (encoder == nullptr || work == nullptr) {
        std::free(encoder);
        std::free(work);
        Fail("not enough memory");
        return nullptr;
    }
    encoder->container = container != 0;
    encoder->work = work;
    const uint32_t result =
        container ? quillpack_container_encoder_init(encoder->work, work_size, mode, dict_size, chunk_size)
                  : quillpack_compress_begin(reinterpret_cast<QuillpackCompressPush *>(encoder->work), mode,
                                             dict_size);
    if (result != 0) {
        Fail(container ? quillpack_container_result_text(result) : quillpack_compress_result_text(result));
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
    *used = *written = 0;
    if (encoder->container) {
        const uint32_t r = quillpack_container_encode(encoder->work, src, size, used, dst, capacity, written,
                                                      finish != 0);
        if (r == QUILLPACK_CONTAINER_OK) return QP_DONE;
        if (r == QUILLPACK_CONTAINER_NEED_INPUT) return QP_NEED_INPUT;
        if (r == QUILLPACK_CONTAINER_OUTPUT_FULL) return QP_OUTPUT_FULL;
        return Fail(quillpack_container_result_text(r));
    }
    auto *push = reinterpret_cast<QuillpackCompressPush *>(encoder->work);
    const unsigned char *in = src;
    size_t in_left = size;
    unsigned char *out = dst;
    size_t out_left = capacity;
    uint32_t r = quillpack_compress_push(push, &in, &in_left, &out, &out_left);
    if (r == QUILLPACK_COMPRESS_NEED_INPUT && finish) r = quillpack_compress_end(push, &out, &out_left);
    *used = size - in_left;
    *written = capacity - out_left;
    if (r == COMPRESS_OK) return QP_DONE;
    if (r == QUILLPACK_COMPRESS_NEED_INPUT) return QP_NEED_INPUT;
    if (r == QUILLPACK_COMPRESS_OUTPUT_FULL) return QP_OUTPUT_FULL;
    return Fail(quillpack_compress_result_text(r));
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
    uint32_t members = 0;         // members complete
    unsigned char head[4];        // a member's first bytes while they are too few to tell
    size_t head_size = 0;
    bool failed = false;
    QuillpackDecodeWork bare;
    void *container = nullptr;    // the frame reader's area, as large as the largest chunk size seen
    size_t container_size = 0;
};

// A fault of the current member, said as the tool says it: a frame's
// fault names its chunk, or the header or trailer that was cut.
Status DecoderFail(Decoder *d, const char *text) {
    d->failed = true;
    if (d->member != Member::Container || d->container == nullptr) return Fail(text);
    const uint32_t chunk = quillpack_container_chunk_number(d->container);
    char where[32] = "";
    if (chunk > 0)
        std::snprintf(where, sizeof where, "chunk %u: ", static_cast<unsigned>(chunk));
    else if (std::strcmp(text, quillpack_container_result_text(QUILLPACK_CONTAINER_TRUNCATED)) == 0)
        std::snprintf(where, sizeof where, "%s",
                      quillpack_container_in_used(d->container) < QUILLPACK_CONTAINER_HEADER_SIZE ? "header: "
                                                                                             : "trailer: ");
    std::snprintf(g_error, sizeof g_error, "%s%s", where, text);
    return QP_ERROR;
}

bool AllZero(const unsigned char *bytes, size_t size) {
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

// Begins the member whose first bytes are in d->head.
Status BeginMember(Decoder *d) {
    const uint32_t format = quillpack_identify(d->head, d->head_size);
    if (format == QUILLPACK_FORMAT_BARE) {
        d->member = Member::Bare;
        quillpack_decode_begin(&d->bare);
        return QP_NEED_INPUT;
    }
    if (format == QUILLPACK_FORMAT_CONTAINER) {
        const size_t size = quillpack_container_read_work_size(QUILLPACK_CONTAINER_CHUNK_MIN);
        if (d->container == nullptr) {
            d->container = std::aligned_alloc(8, size);
            if (d->container == nullptr) return DecoderFail(d, "not enough memory");
            d->container_size = size;
        }
        quillpack_container_decoder_init(d->container, d->container_size);
        d->member = Member::Container;
        return QP_NEED_INPUT;
    }
    if (format == QUILLPACK_FORMAT_NEED_MORE) return QP_NEED_INPUT;
    if (d->members > 0 && AllZero(d->head, d->head_size)) {
        d->member = Member::Padding;
        return QP_NEED_INPUT;
    }
    return DecoderFail(d, d->members > 0 ? "unexpected bytes after the compressed data"
                                         : quillpack_decode_result_text(QUILLPACK_DECODE_BAD_HEADER));
}

// Feeds *in to the current member; moves *in and *out.
Status PushMember(Decoder *d, const unsigned char **in, size_t *in_left, unsigned char **out, size_t *out_left) {
    if (d->member == Member::Bare) {
        const uint32_t r = quillpack_decode_push(&d->bare, in, in_left, out, out_left);
        if (r == QUILLPACK_DECODE_NEED_INPUT) return QP_NEED_INPUT;
        if (r == QUILLPACK_DECODE_OUTPUT_FULL) return QP_OUTPUT_FULL;
        if (r == QUILLPACK_DECODE_OK || r == QUILLPACK_DECODE_TRAILING_DATA) return QP_DONE;
        return DecoderFail(d, quillpack_decode_result_text(r));
    }
    size_t used = 0, written = 0;
    uint32_t r = quillpack_container_decode(d->container, *in, *in_left, &used, *out, *out_left, &written);
    if (r == QUILLPACK_CONTAINER_WORK_TOO_SMALL) {
        const size_t size = quillpack_container_decoder_needed(d->container);
        void *larger = size == 0 ? nullptr : std::aligned_alloc(8, size);
        if (larger == nullptr) return DecoderFail(d, "not enough memory for the chunk size");
        quillpack_container_decoder_move(larger, size, d->container);
        std::free(d->container);
        d->container = larger;
        d->container_size = size;
        r = QUILLPACK_CONTAINER_NEED_INPUT;
    }
    *in += used;
    *in_left -= used;
    *out += written;
    *out_left -= written;
    if (r == QUILLPACK_CONTAINER_OK) return QP_DONE;
    if (r == QUILLPACK_CONTAINER_NEED_INPUT) return QP_NEED_INPUT;
    if (r == QUILLPACK_CONTAINER_OUTPUT_FULL) return QP_OUTPUT_FULL;
    return DecoderFail(d, quillpack_container_result_text(r));
}

}  // namespace

QP_EXPORT(qp_decoder_new) Decoder *qp_decoder_new() {
    void *memory = std::aligned_alloc(8, (sizeof(Decoder) + 7) & ~size_t{7});
    return memory == nullptr ? nullptr : new (memory) Decoder;
}

QP_EXPORT(qp_decoder_free) void qp_decoder_free(Decoder *d) {
    if (d == nullptr) return;
    std::free(d->container);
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
    while (status != QP_ERROR) {
        if (d->member == Member::Start) {
            if (in_left == 0) break;
            while (in_left > 0 && d->head_size < sizeof d->head &&
                   quillpack_identify(d->head, d->head_size) == QUILLPACK_FORMAT_NEED_MORE) {
                d->head[d->head_size++] = *in++;
                --in_left;
            }
            status = BeginMember(d);
            continue;
        }
        if (d->member == Member::Padding) {
            for (; in_left > 0; ++in, --in_left)
                if (*in != 0) {
                    status = DecoderFail(d, "unexpected bytes after the compressed data");
                    break;
                }
            break;
        }
        // The bytes that identified the member go in first.  Every header
        // is longer than those, so they are all taken and nothing comes out.
        if (d->head_size > 0) {
            const unsigned char *head = d->head;
            size_t head_left = d->head_size;
            status = PushMember(d, &head, &head_left, &out, &out_left);
            d->head_size = 0;
            if (status == QP_ERROR) break;
        }
        status = PushMember(d, &in, &in_left, &out, &out_left);
        if (status == QP_DONE) {
            d->members += 1;
            d->member = Member::Start;
            status = QP_NEED_INPUT;
            continue;
        }
        if (status != QP_NEED_INPUT) break;
        if (in_left == 0) break;
    }
    *used = size - in_left;
    *written = capacity - out_left;
    if (status == QP_ERROR || status == QP_OUTPUT_FULL || !finish) return status;

    // The input has ended.
    switch (d->member) {
    case Member::Padding: return QP_DONE;
    case Member::Start:
        if (d->members > 0 && AllZero(d->head, d->head_size))
            return QP_DONE;  // padding too short to tell from a stream's header
        if (d->head_size > 0 && d->head[0] > 1) {
            std::snprintf(g_error, sizeof g_error, "header: %s",
                          quillpack_container_result_text(QUILLPACK_CONTAINER_TRUNCATED));
            d->failed = true;
            return QP_ERROR;
        }
        return DecoderFail(d, quillpack_decode_result_text(QUILLPACK_DECODE_TRUNCATED));
    case Member::Bare: {
        const uint32_t r = quillpack_decode_end(&d->bare);
        if (r == QUILLPACK_DECODE_OUTPUT_FULL) return QP_OUTPUT_FULL;
        if (r == QUILLPACK_DECODE_OK) return QP_DONE;
        return DecoderFail(d, quillpack_decode_result_text(r));
    }
    case Member::Container: {
        const uint32_t r = quillpack_container_decoder_end(d->container);
        if (r == QUILLPACK_CONTAINER_OK) return QP_DONE;
        return DecoderFail(d, quillpack_container_result_text(r));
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
