#include "report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include "file_io.h"
#include "quillpack/compress.h"
#include "quillpack/run_controls.h"
#include "quillpack/six_way_run.h"

namespace quillpack::cli {
namespace {

// The run's order: ASCII 1024, 2048, 4096, then Binary 1024, 2048, 4096.
constexpr int COMBINATIONS = 6;
constexpr uint32_t MODES[COMBINATIONS] = {MODE_ASCII, MODE_ASCII, MODE_ASCII,
                                          MODE_BINARY, MODE_BINARY, MODE_BINARY};
constexpr uint32_t DICTIONARIES[COMBINATIONS] = {1024, 2048, 4096, 1024, 2048, 4096};
constexpr int FIELDS[COMBINATIONS] = {IDC_ASCII_1K,  IDC_ASCII_2K,  IDC_ASCII_4K,
                                      IDC_BINARY_1K, IDC_BINARY_2K, IDC_BINARY_4K};
constexpr const char *ROW_NAMES[3] = {"1K Dictionary", "2K Dictionary", "4K Dictionary"};

const char *ModeName(uint32_t mode) { return mode == MODE_ASCII ? "ASCII" : "Binary"; }

// Files up to this size are timed in memory; larger ones are streamed
// through a scratch file so that memory stays bounded.
constexpr uint64_t IN_MEMORY_LIMIT = 16u << 20;
// Each in-memory measurement repeats until it has run this long, so that
// a small file gives a stable figure.
constexpr double MIN_MEASURE_SECONDS = 0.1;

// Records what the run shows, as the dialog would.
class CaptureView : public RunView {
public:
    explicit CaptureView(std::string name) : name_(std::move(name)) {}

    std::string GetFileName() override { return name_; }
    void SetFieldText(int control_id, const std::string &text) override {
        fields_[control_id] = text;
        for (int i = 0; i < COMBINATIONS; ++i)
            if (FIELDS[i] == control_id) crc_of_result_[i] = Field(IDC_CRC32);
    }
    void AddMessage(const std::string &text) override { messages_.push_back(text); }
    void EnableControl(int, bool) override {}

    std::string Field(int id) const {
        const auto it = fields_.find(id);
        return it == fields_.end() ? std::string() : it->second;
    }
    bool HasField(int id) const { return fields_.count(id) != 0; }
    // The CRC the run showed when it showed this combination's size.
    const std::string &CrcOfResult(int i) const { return crc_of_result_[i]; }
    const std::vector<std::string> &messages() const { return messages_; }

private:
    std::string name_;
    std::map<int, std::string> fields_;
    std::string crc_of_result_[COMBINATIONS];
    std::vector<std::string> messages_;
};

struct Speeds {
    double compress[COMBINATIONS] = {};
    double decompress[COMBINATIONS] = {};
    bool round_trip_ok[COMBINATIONS] = {};
};

double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// ---- in-memory measurement -------------------------------------------------

struct MemoryIo {
    const unsigned char *in = nullptr;
    size_t in_size = 0;
    size_t in_pos = 0;
    std::vector<unsigned char> *out = nullptr;  // appended to, unless verifying
    bool verify = false;                        // compare with `expect` instead
    const unsigned char *expect = nullptr;
    size_t expect_size = 0;
    size_t out_pos = 0;
    bool mismatch = false;
};

uint32_t MemoryRead(unsigned char *buffer, uint32_t *size, void *param) {
    MemoryIo *io = static_cast<MemoryIo *>(param);
    const size_t n = std::min<size_t>(*size, io->in_size - io->in_pos);
    if (n == 0) return 0;  // an empty input has no buffer at all
    std::memcpy(buffer, io->in + io->in_pos, n);
    io->in_pos += n;
    return static_cast<uint32_t>(n);
}

uint32_t MemoryWrite(unsigned char *buffer, uint32_t *size, void *param) {
    MemoryIo *io = static_cast<MemoryIo *>(param);
    const size_t n = *size;
    if (io->verify) {
        if (io->out_pos + n > io->expect_size ||
            (n > 0 && std::memcmp(io->expect + io->out_pos, buffer, n) != 0))
            io->mismatch = true;
    } else {
        io->out->insert(io->out->end(), buffer, buffer + n);
    }
    io->out_pos += n;
    return *size;
}

void MeasureInMemory(const std::vector<unsigned char> &data, Speeds *speeds) {
    const auto compress_work = std::make_unique<CompressWork>();
    const auto decode_work = std::make_unique<QuillpackDecodeWork>();
    std::memset(compress_work.get(), 0, sizeof(CompressWork));
    std::vector<unsigned char> packed;
    std::vector<unsigned char> unpacked;
    packed.reserve(data.size() + data.size() / 4 + 64);
    unpacked.reserve(data.size());
    const double megabytes = static_cast<double>(data.size()) / 1e6;

    for (int i = 0; i < COMBINATIONS; ++i) {
        int runs = 0;
        const double start = Now();
        double elapsed;
        do {
            packed.clear();
            MemoryIo io{data.data(), data.size(), 0, &packed, false, nullptr, 0, 0, false};
            compress_stream(MemoryRead, MemoryWrite, compress_work.get(), &io, &MODES[i],
                            &DICTIONARIES[i]);
            ++runs;
            elapsed = Now() - start;
        } while (elapsed < MIN_MEASURE_SECONDS);
        speeds->compress[i] = elapsed > 0 ? megabytes * runs / elapsed : 0;

        MemoryIo check{packed.data(), packed.size(), 0, nullptr, true, data.data(), data.size(), 0, false};
        const uint32_t result = quillpack_decode_stream(MemoryRead, MemoryWrite, decode_work.get(), &check);
        speeds->round_trip_ok[i] = result == QUILLPACK_DECODE_OK && !check.mismatch && check.out_pos == data.size();

        runs = 0;
        const double start2 = Now();
        do {
            unpacked.clear();
            MemoryIo io{packed.data(), packed.size(), 0, &unpacked, false, nullptr, 0, 0, false};
            quillpack_decode_stream(MemoryRead, MemoryWrite, decode_work.get(), &io);
            ++runs;
            elapsed = Now() - start2;
        } while (elapsed < MIN_MEASURE_SECONDS);
        speeds->decompress[i] = elapsed > 0 ? megabytes * runs / elapsed : 0;
    }
}

// ---- streamed measurement --------------------------------------------------

// Decoded data is compared with the original file as it arrives.
struct VerifyIo {
    Stream *stream;  // in: the scratch file
    int original_fd;
    unsigned char buffer[QUILLPACK_DECODE_OUT_SIZE];
    bool mismatch = false;
};

uint32_t VerifyRead(unsigned char *buffer, uint32_t *size, void *param) {
    return ReadFunction(buffer, size, static_cast<VerifyIo *>(param)->stream);
}

uint32_t VerifyWrite(unsigned char *buffer, uint32_t *size, void *param) {
    VerifyIo *io = static_cast<VerifyIo *>(param);
    uint32_t done = 0;
    while (done < *size && !io->mismatch) {
        const uint32_t want = std::min<uint32_t>(*size - done, sizeof io->buffer);
        ssize_t n;
        do {
            n = read(io->original_fd, io->buffer, want);
        } while (n < 0 && errno == EINTR);
        if (n <= 0 || std::memcmp(io->buffer, buffer + done, static_cast<size_t>(n)) != 0)
            io->mismatch = true;
        else
            done += static_cast<uint32_t>(n);
    }
    return *size;
}

int CreateScratch() {
    const char *dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/quillpack-XXXXXX";
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) unlink(path.c_str());  // gone when closed, whatever happens
    return fd;
}

bool MeasureStreamed(int fd, uint64_t size, Speeds *speeds, Console &console, const std::string &name) {
    const int scratch = CreateScratch();
    if (scratch < 0) {
        console.Error(name, "cannot create a scratch file: " + ErrorText(errno));
        return false;
    }
    const auto compress_work = std::make_unique<CompressWork>();
    const auto decode_work = std::make_unique<QuillpackDecodeWork>();
    const auto stream = std::make_unique<Stream>();
    const auto verify = std::make_unique<VerifyIo>();
    std::memset(compress_work.get(), 0, sizeof(CompressWork));
    const double megabytes = static_cast<double>(size) / 1e6;
    bool ok = true;

    for (int i = 0; i < COMBINATIONS && ok; ++i) {
        if (lseek(fd, 0, SEEK_SET) != 0 || ftruncate(scratch, 0) != 0 || lseek(scratch, 0, SEEK_SET) != 0) {
            console.Error(name, ErrorText(errno));
            ok = false;
            break;
        }
        stream->Reset(fd, scratch, nullptr);
        double start = Now();
        compress_stream(ReadFunction, WriteFunction, compress_work.get(), stream.get(), &MODES[i],
                        &DICTIONARIES[i]);
        if (stream->out.error == 0) FlushWriter(&stream->out);
        double elapsed = Now() - start;
        if (stream->in.error != 0 || stream->out.error != 0) {
            console.Error(name, ErrorText(stream->in.error != 0 ? stream->in.error : stream->out.error));
            ok = false;
            break;
        }
        speeds->compress[i] = elapsed > 0 ? megabytes / elapsed : 0;

        if (lseek(fd, 0, SEEK_SET) != 0 || lseek(scratch, 0, SEEK_SET) != 0) {
            console.Error(name, ErrorText(errno));
            ok = false;
            break;
        }
        stream->Reset(scratch, -1, nullptr);
        verify->stream = stream.get();
        verify->original_fd = fd;
        verify->mismatch = false;
        start = Now();
        const uint32_t result = quillpack_decode_stream(VerifyRead, VerifyWrite, decode_work.get(), verify.get());
        elapsed = Now() - start;
        speeds->decompress[i] = elapsed > 0 ? megabytes / elapsed : 0;
        speeds->round_trip_ok[i] = result == QUILLPACK_DECODE_OK && !verify->mismatch &&
                                   quillpack_decode_out_total(decode_work.get()) == size && stream->in.error == 0;
    }
    close(scratch);
    return ok;
}

bool MeasureSpeeds(const std::string &name, Speeds *speeds, Console &console) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        console.Error(name, ErrorText(errno));
        if (fd >= 0) close(fd);
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    bool ok = true;
    if (size <= IN_MEMORY_LIMIT) {
        std::vector<unsigned char> data(size);
        size_t got = 0;
        while (got < size) {
            const ssize_t n = read(fd, data.data() + got, size - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (got != size) {
            console.Error(name, "file changed while it was being read");
            ok = false;
        } else {
            MeasureInMemory(data, speeds);
        }
    } else {
        ok = MeasureStreamed(fd, size, speeds, console, name);
    }
    close(fd);
    return ok;
}

// ---- output ----------------------------------------------------------------

// A field of a CSV record, quoted where RFC 4180 needs it.
std::string CsvField(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string Figure(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A table with one row per dictionary size and the columns ASCII, Binary,
// each right-aligned to its widest entry.
void PrintTable(const char *corner, const std::string cells[COMBINATIONS]) {
    size_t ascii_width = 5;  // "ASCII"
    size_t binary_width = 6; // "Binary"
    for (int row = 0; row < 3; ++row) {
        ascii_width = std::max(ascii_width, cells[row].size());
        binary_width = std::max(binary_width, cells[3 + row].size());
    }
    const int label_width = std::max<int>(13, static_cast<int>(std::strlen(corner)));
    std::printf("%-*s  %*s  %*s\n", label_width, corner, static_cast<int>(ascii_width), "ASCII",
                static_cast<int>(binary_width), "Binary");
    for (int row = 0; row < 3; ++row)
        std::printf("%-*s  %*s  %*s\n", label_width, ROW_NAMES[row], static_cast<int>(ascii_width),
                    cells[row].c_str(), static_cast<int>(binary_width), cells[3 + row].c_str());
}

void PrintText(const std::string &file, const CaptureView &view, const Speeds *speeds) {
    std::printf("File: %s\n", file.c_str());
    if (view.HasField(IDC_ORIGINAL_SIZE))
        std::printf("Original file size: %s\n", view.Field(IDC_ORIGINAL_SIZE).c_str());
    if (view.HasField(IDC_CRC32)) std::printf("CRC32: %s\n", view.Field(IDC_CRC32).c_str());

    std::string sizes[COMBINATIONS];
    bool any = false;
    for (int i = 0; i < COMBINATIONS; ++i) {
        sizes[i] = view.Field(FIELDS[i]);
        any = any || view.HasField(FIELDS[i]);
    }
    if (any) {
        std::printf("\n");
        PrintTable("", sizes);
    }

    std::printf("\nMessages:\n");
    for (const std::string &line : view.messages()) std::printf("%s\n", line.c_str());

    if (speeds != nullptr) {
        std::string compress[COMBINATIONS];
        std::string decompress[COMBINATIONS];
        bool all_ok = true;
        for (int i = 0; i < COMBINATIONS; ++i) {
            compress[i] = Figure(speeds->compress[i]);
            decompress[i] = Figure(speeds->decompress[i]);
            all_ok = all_ok && speeds->round_trip_ok[i];
        }
        std::printf("\n");
        PrintTable("Compress MB/s", compress);
        std::printf("\n");
        PrintTable("Decompress MB/s", decompress);
        std::printf("\n");
        if (all_ok) {
            std::printf("Round trips: OK\n");
        } else {
            for (int i = 0; i < COMBINATIONS; ++i)
                if (!speeds->round_trip_ok[i])
                    std::printf("Round trip FAILED: %s, %s\n", ModeName(MODES[i]), ROW_NAMES[i % 3]);
        }
    }
}

void PrintCsv(const std::string &file, const CaptureView &view, const Speeds *speeds, bool with_speeds,
              bool heading) {
    if (heading) {
        std::printf("file,mode,dictionary,original_size,compressed_size,crc32%s\n",
                    with_speeds ? ",compress_mb_s,decompress_mb_s" : "");
    }
    const std::string name = CsvField(file);
    for (int i = 0; i < COMBINATIONS; ++i) {
        std::printf("%s,%s,%u,%s,%s,%s", name.c_str(), ModeName(MODES[i]),
                    static_cast<unsigned>(DICTIONARIES[i]), view.Field(IDC_ORIGINAL_SIZE).c_str(),
                    view.Field(FIELDS[i]).c_str(), view.CrcOfResult(i).c_str());
        if (with_speeds) {
            if (speeds != nullptr)
                std::printf(",%s,%s", Figure(speeds->compress[i]).c_str(),
                            Figure(speeds->decompress[i]).c_str());
            else
                std::printf(",,");
        }
        std::printf("\n");
    }
}

}  // namespace

void ReportFile(const Options &options, const std::string &file, Console &console, ReportState *state) {
    CaptureView view(file);
    RunSixWay(view);

    bool complete = true;
    for (int i = 0; i < COMBINATIONS; ++i) complete = complete && view.HasField(FIELDS[i]);
    if (!complete) {
        console.MarkError();
        // The run reports nothing at all only when it could not get memory.
        if (view.messages().empty()) console.Error(file, ErrorText(ENOMEM));
    }

    Speeds speeds;
    const bool with_speeds = console.verbose();
    bool measured = false;
    if (with_speeds && complete) {
        measured = MeasureSpeeds(file, &speeds, console);
        if (measured) {
            for (int i = 0; i < COMBINATIONS; ++i)
                if (!speeds.round_trip_ok[i])
                    console.Error(file, std::string("round trip failed with ") + ModeName(MODES[i]) +
                                            " compression and a " + std::to_string(DICTIONARIES[i]) +
                                            " byte dictionary");
        }
    }

    if (options.csv) {
        // Records only on standard output; the run's error lines go to
        // standard error.
        for (const std::string &line : view.messages())
            if (line.rfind("Using ", 0) != 0) console.Error(line);
        PrintCsv(file, view, measured ? &speeds : nullptr, with_speeds, state->files == 0);
    } else {
        if (state->files > 0) std::printf("\n");
        PrintText(file, view, measured ? &speeds : nullptr);
    }
    FlushStdout();
    state->files += 1;
}

}  // namespace quillpack::cli
