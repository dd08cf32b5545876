#include "report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "codec.h"
#include "file_io.h"
#include "frames.h"
#include "quillpack/compress.h"
#include "quillpack/measure.h"
#include "quillpack/scratch_file.h"
#include "quillpack/six_way_run.h"

namespace quillpack::cli {
namespace {

// The tables have a column per mode and a row per dictionary size, both in
// the run's order: its first three settings are the first mode with each
// dictionary size, the other three the second mode.
constexpr int ROWS = kRunSettingCount / 2;

struct ReportState {
    int files = 0;  // reports printed so far
};

int Row(const RunSetting &setting) {
    int row = 0;
    while (kRunSettings[row].dict_size != setting.dict_size) ++row;
    return row;
}
int Column(const RunSetting &setting) { return setting.mode == kRunSettings[0].mode ? 0 : 1; }
const char *ColumnName(int column) { return ModeName(kRunSettings[column * ROWS].mode); }
std::string RowName(int row) { return std::to_string(kRunSettings[row].dict_size / 1024) + "K Dictionary"; }

std::string HexText(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%" PRIX32, value);
    return text;
}

// Files up to this size are timed in memory; larger ones are streamed
// through a scratch file so that memory stays bounded.
constexpr uint64_t IN_MEMORY_LIMIT = 16u << 20;
// Each in-memory measurement repeats until it has run this long, so that
// a small file gives a stable figure.
constexpr double MIN_MEASURE_SECONDS = 0.1;

// Keeps what the run reports.  With a console, its failures go to
// standard error at once and the progress line follows it; without one
// (a run on a worker thread) the failures are kept for Replay and the
// progress is kept where another thread can read it.
class ReportView final : public RunView {
public:
    ReportView(std::string name, Console *console) : name_(std::move(name)), console_(console) {}

    std::string GetFileName() override { return name_; }
    void OnBusy() override {
        if (console_ != nullptr) console_->ProgressStart(name_, 0);
    }
    void OnIdle() override {
        if (console_ != nullptr) console_->ProgressEnd();
    }
    void OnSettingStart(int setting) override {
        setting_ = setting;
        const RunSetting &s = kRunSettings[setting];
        if (console_ != nullptr)
            console_->ProgressRename(name_ + " (" + ModeName(s.mode) + " " +
                                     std::to_string(s.dict_size / 1024) + "K)");
        Progress();
    }
    void OnOriginalSize(uint64_t size) override {
        original_ = size;
        has_original_ = true;
        total_.store(size * kRunSettingCount, std::memory_order_relaxed);
        if (console_ != nullptr) console_->ProgressTotal(size * kRunSettingCount);
    }
    void OnCrc(uint32_t crc) override { crc_ = HexText(crc); }
    void OnResult(const SettingResult &result) override {
        Cell &cell = cells_[result.setting];
        cell.done = true;
        cell.size = result.compressed_size;
        cell.crc = crc_;
        messages_.push_back(MessageLine(result));
    }
    void OnFailure(const RunFailure &failure) override {
        if (const auto line = MessageLine(failure)) messages_.push_back(*line);
        complete_ = false;
        if (console_ != nullptr)
            console_->Error(failure.file_name, FailureText(failure));
        else
            errors_.emplace_back(failure.file_name, FailureText(failure));
    }

    // Gives the failures kept by a run without a console, in their order.
    void Replay(Console &console) const {
        for (const auto &[file, reason] : errors_) console.Error(file, reason);
    }
    // The progress of a run without a console: bytes done, of `total`
    // (0 while unknown).
    uint64_t done() const { return done_.load(std::memory_order_relaxed); }
    uint64_t total() const { return total_.load(std::memory_order_relaxed); }

    // The current setting's input was opened, and bytes of it read.
    void InputOpened() { read_ = 0; }
    void InputRead(uint64_t bytes) {
        read_ += bytes;
        Progress();
    }

    struct Cell {
        bool done = false;
        uint64_t size = 0;
        std::string crc;  // the CRC as it was when this size was reported
    };
    bool complete() const {
        for (const Cell &cell : cells_)
            if (!cell.done) return false;
        return complete_;
    }
    const Cell &cell(int setting) const { return cells_[setting]; }
    bool has_original() const { return has_original_; }
    uint64_t original() const { return original_; }
    const std::string &crc() const { return crc_; }
    const std::vector<std::string> &messages() const { return messages_; }

private:
    void Progress() {
        const uint64_t done = original_ * static_cast<uint64_t>(setting_) + read_;
        done_.store(done, std::memory_order_relaxed);
        if (console_ != nullptr) console_->ProgressUpdate(done);
    }

    static std::string FailureText(const RunFailure &failure) {
        switch (failure.kind) {
        case RunFailureKind::kOpenInput:
            return failure.reason.empty() ? "cannot be opened" : failure.reason;
        case RunFailureKind::kReadInput:
            return failure.reason.empty() ? "read error" : failure.reason;
        case RunFailureKind::kWriteScratch:
            return "scratch file: " + (failure.reason.empty() ? "write error" : failure.reason);
        case RunFailureKind::kNoMemory: break;
        }
        return ErrorText(ENOMEM);
    }

    std::string name_;
    Console *console_;
    std::vector<std::pair<std::string, std::string>> errors_;
    std::atomic<uint64_t> done_{0};
    std::atomic<uint64_t> total_{0};
    int setting_ = 0;
    uint64_t read_ = 0;
    uint64_t original_ = 0;
    bool has_original_ = false;
    std::string crc_;
    bool complete_ = true;
    Cell cells_[kRunSettingCount];
    std::vector<std::string> messages_;
};

// The run's file access, with the bytes read counted for the progress line.
class CountingRunFiles final : public RunFiles {
public:
    CountingRunFiles(RunFiles &inner, ReportView &view) : inner_(inner), view_(view) {}

    bool OpenInput(const std::string &name) override {
        view_.InputOpened();
        return inner_.OpenInput(name);
    }
    bool InputSize(uint64_t *size) override { return inner_.InputSize(size); }
    int64_t ReadInput(unsigned char *buffer, uint32_t size) override {
        const int64_t got = inner_.ReadInput(buffer, size);
        if (got > 0) view_.InputRead(static_cast<uint64_t>(got));
        return got;
    }
    void CloseInput() override { inner_.CloseInput(); }
    bool CreateScratch() override { return inner_.CreateScratch(); }
    bool WriteScratch(const unsigned char *buffer, uint32_t size) override {
        return inner_.WriteScratch(buffer, size);
    }
    bool ScratchPosition(uint64_t *position) override { return inner_.ScratchPosition(position); }
    void CloseScratch() override { inner_.CloseScratch(); }
    std::string FailureReason() const override { return inner_.FailureReason(); }

private:
    RunFiles &inner_;
    ReportView &view_;
};

struct Speeds {
    double compress[kRunSettingCount] = {};
    double decompress[kRunSettingCount] = {};
    bool round_trip_ok[kRunSettingCount] = {};
};

// ---- in-memory measurement -------------------------------------------------

void MeasureInMemory(const std::vector<unsigned char> &data, Speeds *speeds) {
    const auto compress_work = std::make_unique<CompressWork>();
    const auto decode_work = std::make_unique<QuillpackDecodeWork>();
    std::memset(compress_work.get(), 0, sizeof(CompressWork));
    std::vector<unsigned char> packed(measure::CompressedBound(data.size()));
    // Room for exactly the data: a longer output fails the write.
    std::vector<unsigned char> unpacked(data.size());

    for (int i = 0; i < kRunSettingCount; ++i) {
        size_t packed_size = 0;
        const double compress_seconds = measure::SecondsPerCall(
            [&] {
                measure::MemoryStream io{data.data(), data.size(), 0, packed.data(), packed.size(), 0, false};
                compress_stream(measure::ReadMemory, measure::WriteMemory, compress_work.get(), &io,
                                &kRunSettings[i].mode, &kRunSettings[i].dict_size);
                packed_size = io.overflow ? 0 : io.out_size;
            },
            MIN_MEASURE_SECONDS);
        speeds->compress[i] = measure::MegabytesPerSecond(data.size(), compress_seconds);

        uint32_t result = QUILLPACK_OK;
        size_t unpacked_size = 0;
        const double decompress_seconds = measure::SecondsPerCall(
            [&] {
                measure::MemoryStream io{packed.data(), packed_size, 0, unpacked.data(), unpacked.size(), 0, false};
                result = quillpack_decode_stream(measure::ReadMemory, measure::WriteMemory, decode_work.get(), &io);
                unpacked_size = io.out_size;
            },
            MIN_MEASURE_SECONDS);
        speeds->decompress[i] = measure::MegabytesPerSecond(data.size(), decompress_seconds);
        speeds->round_trip_ok[i] = result == QUILLPACK_OK && unpacked_size == data.size() &&
                                   (data.empty() || std::memcmp(unpacked.data(), data.data(), data.size()) == 0);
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

bool MeasureStreamed(int fd, uint64_t size, Speeds *speeds, Console &console, const std::string &name) {
    const int scratch = CreateScratchFile();
    if (scratch < 0) {
        console.Error(name, "cannot create a scratch file: " + ErrorText(errno));
        return false;
    }
    const auto compress_work = std::make_unique<CompressWork>();
    const auto decode_work = std::make_unique<QuillpackDecodeWork>();
    const auto stream = std::make_unique<Stream>();
    const auto verify = std::make_unique<VerifyIo>();
    std::memset(compress_work.get(), 0, sizeof(CompressWork));
    bool ok = true;

    for (int i = 0; i < kRunSettingCount && ok; ++i) {
        if (lseek(fd, 0, SEEK_SET) != 0 || ftruncate(scratch, 0) != 0 || lseek(scratch, 0, SEEK_SET) != 0) {
            console.Error(name, ErrorText(errno));
            ok = false;
            break;
        }
        stream->Reset(fd, scratch, nullptr);
        double start = measure::Seconds();
        compress_stream(ReadFunction, WriteFunction, compress_work.get(), stream.get(), &kRunSettings[i].mode,
                        &kRunSettings[i].dict_size);
        if (stream->out.error == 0) FlushWriter(&stream->out);
        double elapsed = measure::Seconds() - start;
        if (stream->in.error != 0 || stream->out.error != 0) {
            console.Error(name, ErrorText(stream->in.error != 0 ? stream->in.error : stream->out.error));
            ok = false;
            break;
        }
        speeds->compress[i] = measure::MegabytesPerSecond(size, elapsed);

        if (lseek(fd, 0, SEEK_SET) != 0 || lseek(scratch, 0, SEEK_SET) != 0) {
            console.Error(name, ErrorText(errno));
            ok = false;
            break;
        }
        stream->Reset(scratch, -1, nullptr);
        verify->stream = stream.get();
        verify->original_fd = fd;
        verify->mismatch = false;
        start = measure::Seconds();
        const uint32_t result = quillpack_decode_stream(VerifyRead, VerifyWrite, decode_work.get(), verify.get());
        elapsed = measure::Seconds() - start;
        speeds->decompress[i] = measure::MegabytesPerSecond(size, elapsed);
        speeds->round_trip_ok[i] = result == QUILLPACK_OK && !verify->mismatch &&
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

// A table with one row per dictionary size and a column per mode, each
// column right-aligned to its widest entry; `cells` by setting.
void PrintTable(const char *corner, const std::string cells[kRunSettingCount]) {
    std::string grid[ROWS][2];
    size_t width[2] = {};
    for (int column = 0; column < 2; ++column) width[column] = std::strlen(ColumnName(column));
    for (int i = 0; i < kRunSettingCount; ++i) {
        const int row = Row(kRunSettings[i]), column = Column(kRunSettings[i]);
        grid[row][column] = cells[i];
        width[column] = std::max(width[column], cells[i].size());
    }
    const int label_width = std::max<int>(13, static_cast<int>(std::strlen(corner)));
    std::printf("%-*s  %*s  %*s\n", label_width, corner, static_cast<int>(width[0]),
                ColumnName(0), static_cast<int>(width[1]), ColumnName(1));
    for (int row = 0; row < ROWS; ++row)
        std::printf("%-*s  %*s  %*s\n", label_width, RowName(row).c_str(), static_cast<int>(width[0]),
                    grid[row][0].c_str(), static_cast<int>(width[1]), grid[row][1].c_str());
}

void PrintText(const std::string &file, const ReportView &view, const Speeds *speeds, bool verbose) {
    std::printf("File: %s\n", file.c_str());
    if (view.has_original()) std::printf("Original file size: %" PRIu64 "\n", view.original());
    if (!view.crc().empty()) std::printf("CRC32: %s\n", view.crc().c_str());

    std::string sizes[kRunSettingCount];
    bool any = false;
    for (int i = 0; i < kRunSettingCount; ++i) {
        const ReportView::Cell &cell = view.cell(i);
        if (!cell.done) continue;
        any = true;
        sizes[i] = std::to_string(cell.size);
        // The message lines say 0% for growth; -v shows the signed saving.
        if (verbose) sizes[i] += " (" + SavedText(view.original(), cell.size) + ")";
    }
    if (any) {
        std::printf("\n");
        PrintTable("", sizes);
    }

    std::printf("\nMessages:\n");
    for (const std::string &line : view.messages()) std::printf("%s\n", line.c_str());

    if (speeds != nullptr) {
        std::string compress[kRunSettingCount];
        std::string decompress[kRunSettingCount];
        bool all_ok = true;
        for (int i = 0; i < kRunSettingCount; ++i) {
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
            for (int i = 0; i < kRunSettingCount; ++i)
                if (!speeds->round_trip_ok[i])
                    std::printf("Round trip FAILED: %s, %s\n", ModeName(kRunSettings[i].mode),
                                RowName(Row(kRunSettings[i])).c_str());
        }
    }
}

void PrintCsv(const std::string &file, const ReportView &view, const Speeds *speeds, bool with_speeds,
              bool heading) {
    if (heading) {
        std::printf("file,mode,dictionary,original_size,compressed_size,crc32%s\n",
                    with_speeds ? ",compress_mb_s,decompress_mb_s" : "");
    }
    const std::string name = CsvField(file);
    const std::string original = view.has_original() ? std::to_string(view.original()) : "";
    for (int i = 0; i < kRunSettingCount; ++i) {
        const ReportView::Cell &cell = view.cell(i);
        std::printf("%s,%s,%u,%s,%s,%s", name.c_str(), ModeName(kRunSettings[i].mode),
                    static_cast<unsigned>(kRunSettings[i].dict_size), original.c_str(),
                    cell.done ? std::to_string(cell.size).c_str() : "", cell.crc.c_str());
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

// Prints the report of a run that has ended, measuring the speeds first
// with -v.
void FinishReport(const Options &options, const std::string &file, const ReportView &view,
                  Console &console, ReportState *state) {
    const bool complete = view.complete();
    Speeds speeds;
    const bool with_speeds = console.verbose();
    bool measured = false;
    if (with_speeds && complete) {
        measured = MeasureSpeeds(file, &speeds, console);
        if (measured) {
            for (int i = 0; i < kRunSettingCount; ++i)
                if (!speeds.round_trip_ok[i])
                    console.Error(file, std::string("round trip failed with ") +
                                            ModeName(kRunSettings[i].mode) + " compression and a " +
                                            std::to_string(kRunSettings[i].dict_size) +
                                            " byte dictionary");
        }
    }

    if (options.csv) {
        PrintCsv(file, view, measured ? &speeds : nullptr, with_speeds, state->files == 0);
    } else {
        if (state->files > 0) std::printf("\n");
        PrintText(file, view, measured ? &speeds : nullptr, with_speeds);
    }
    FlushStdout();
    state->files += 1;
}

void ReportFile(const Options &options, const std::string &file, Console &console, ReportState *state) {
    ReportView view(file, &console);
    const std::unique_ptr<RunFiles> system_files = MakeSystemRunFiles();
    CountingRunFiles files(*system_files, view);
    RunSixWay(view, files);
    FinishReport(options, file, view, console, state);
}

// The six-way runs of several files on `threads` worker threads, each file
// on one thread from start to end, as the one-thread loop runs it: the six
// compressions of a file reuse one work area, and the sizes depend on what
// the earlier ones left in it, so a file's own runs are never divided.
// Each report, with its errors, is given in the files' order once its run
// has ended; the progress line follows the first file not yet reported.
void ReportFilesParallel(const Options &options, const std::vector<std::string> &names, uint32_t threads,
                         Console &console, ReportState *state) {
    struct Job {
        std::unique_ptr<ReportView> view;
        bool done = false;
    };
    std::vector<Job> jobs(names.size());
    for (size_t i = 0; i < names.size(); ++i) jobs[i].view = std::make_unique<ReportView>(names[i], nullptr);
    std::mutex mutex;
    std::condition_variable finished;
    size_t next = 0;  // the next file for a worker, under `mutex`
    auto work = [&] {
        for (;;) {
            size_t index;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (next == jobs.size()) return;
                index = next++;
            }
            ReportView &view = *jobs[index].view;
            const std::unique_ptr<RunFiles> system_files = MakeSystemRunFiles();
            CountingRunFiles files(*system_files, view);
            RunSixWay(view, files);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                jobs[index].done = true;
            }
            finished.notify_all();
        }
    };
    std::vector<std::thread> workers;
    const size_t count = std::min<size_t>(threads, jobs.size());
    for (size_t i = 0; i < count; ++i) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error &) {
            break;  // go on with the threads there are
        }
    }
    if (workers.empty()) {
        work();  // no thread could be started: run them here
    }

    for (size_t i = 0; i < jobs.size(); ++i) {
        const ReportView &view = *jobs[i].view;
        console.ProgressStart(names[i], 0);
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (!jobs[i].done) {
                finished.wait_for(lock, std::chrono::milliseconds(100));
                lock.unlock();
                console.ProgressTotal(view.total());
                console.ProgressUpdate(view.done());
                lock.lock();
            }
        }
        console.ProgressEnd();
        view.Replay(console);
        FinishReport(options, names[i], view, console, state);
        jobs[i].view.reset();
    }
    for (std::thread &worker : workers) worker.join();
}

}  // namespace

void ReportFiles(const Options &options, const std::vector<std::string> &files, Console &console) {
    ReportState state;
    // -v measures speeds, which must not share the machine with other runs.
    const uint32_t threads = console.verbose() ? 1 : ThreadCount(options.threads);
    if (threads > 1 && files.size() > 1) {
        ReportFilesParallel(options, files, threads, console, &state);
        return;
    }
    for (const std::string &file : files) ReportFile(options, file, console, &state);
}

}  // namespace quillpack::cli
