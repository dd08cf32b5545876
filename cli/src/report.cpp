#include "report.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "codec.h"
#include "file_io.h"
#include "frames.h"
#include "pool.h"
#include "quillpack/compress.h"
#include "quillpack/six_way_run.h"

namespace quillpack::cli {
namespace {

// The tables have a column per mode and a row per dictionary size, both in
// the run's order: its first three settings are the first mode with each
// dictionary size, the other three the second mode.
constexpr int ROWS = kRunSettingCount / 2;

// One of these serves all files of a ReportFiles call. The count decides whether the CSV heading
// is still due and whether a blank line must part two text reports.
struct ReportState {
    int files = 0;  // reports printed so far
};

// The search has no end test: the setting's dictionary size must be among the first ROWS settings.
// It is for every element of kRunSettings, which is what the callers pass, and the result is then
// below ROWS.
int Row(const RunSetting &setting) {
    int row = 0;
    while (kRunSettings[row].dict_size != setting.dict_size) ++row;
    return row;
}
int Column(const RunSetting &setting) { return setting.mode == kRunSettings[0].mode ? 0 : 1; }
// Relies on the order of the run: with three rows, column 1 looks at setting 3, the first one of
// the second mode.
const char *ColumnName(int column) { return ModeName(kRunSettings[column * ROWS].mode); }
std::string RowName(int row) { return std::to_string(kRunSettings[row].dict_size / 1024) + "K Dictionary"; }

// Nine characters hold eight hex digits and the terminator. There is no padding, so 0xAB12 gives
// "AB12".
std::string HexText(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%" PRIX32, value);
    return text;
}

// Keeps what the run reports.  With a console, its failures go to
// standard error at once and the progress line follows it; without one
// (a run on a worker thread) the failures are kept for Replay and the
// progress is kept where another thread can read it.
class ReportView final : public RunView {
public:
    // The console is borrowed and may be null, which selects the quiet way of working described
    // above. It must outlive the view.
    ReportView(std::string name, Console *console) : name_(std::move(name)), console_(console) {}

    std::string GetFileName() override { return name_; }
    void OnBusy() override {
        if (console_ != nullptr) console_->ProgressStart(name_, 0);
    }
    void OnIdle() override {
        if (console_ != nullptr) console_->ProgressEnd();
    }
    void OnSettingStart(int setting) override {
        // The setting's index is also the number of settings before it, which is how Progress uses
        // it.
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
        // The file is read once for each setting, so 1000 bytes make a total of 6000. Relaxed
        // order is enough here and in Progress, because the figures are just for display and no
        // other data is published through them.
        total_.store(size * kRunSettingCount, std::memory_order_relaxed);
        if (console_ != nullptr) console_->ProgressTotal(size * kRunSettingCount);
    }
    void OnCrc(uint32_t crc) override { crc_ = HexText(crc); }
    void OnResult(const SettingResult &result) override {
        // Results are stored by setting index, so the tables and records can be built in the order
        // of kRunSettings.
        Cell &cell = cells_[result.setting];
        cell.done = true;
        cell.size = result.compressed_size;
        // Copied now because a later OnCrc may replace crc_. The CSV prints this copy, while the
        // text report prints the latest one.
        cell.crc = crc_;
        messages_.push_back(MessageLine(result));
    }
    void OnFailure(const RunFailure &failure) override {
        // MessageLine may yield nothing for a failure, in which case the report's messages do not
        // mention it. The run counts as incomplete all the same, and the error is still given or
        // kept below.
        if (const auto line = MessageLine(failure)) messages_.push_back(*line);
        complete_ = false;
        if (console_ != nullptr)
            console_->Error(failure.file_name, FailureText(failure));
        else
            errors_.emplace_back(failure.file_name, FailureText(failure));
    }

    // Gives the failures kept by a run without a console, in their order.
    void Replay(Console &console) const {
        // To be called once the run has ended, since errors_ has no lock of its own.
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

    // `done` tells a setting without a result from one whose size is 0. A cell not done is printed
    // as an empty field.
    struct Cell {
        bool done = false;
        uint64_t size = 0;
        std::string crc;  // the CRC as it was when this size was reported
    };
    // Needs a result for every setting and no failure reported at all. FinishReport measures
    // speeds just for such a run.
    bool complete() const {
        for (const Cell &cell : cells_)
            if (!cell.done) return false;
        return complete_;
    }
    // This accessor and those below read plain members that the run writes, so another thread may
    // use them once the run has ended. While it is going on, done() and total() are the ones meant
    // for that.
    const Cell &cell(int setting) const { return cells_[setting]; }
    bool has_original() const { return has_original_; }
    uint64_t original() const { return original_; }
    const std::string &crc() const { return crc_; }
    const std::vector<std::string> &messages() const { return messages_; }

private:
    void Progress() {
        // Counts whole passes over the file plus the current one: with 1000 bytes, setting 2 and
        // 300 bytes read this gives 2300. Until the size is known original_ is 0 and the bytes
        // read stand alone.
        const uint64_t done = original_ * static_cast<uint64_t>(setting_) + read_;
        done_.store(done, std::memory_order_relaxed);
        if (console_ != nullptr) console_->ProgressUpdate(done);
    }

    // Prefers the reason given by the file access and falls back to a general text when it is
    // empty. Running out of memory uses the system's text for ENOMEM instead.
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
    // These two are atomic because ReportFilesParallel polls them while a worker is still running
    // the file.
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
    // Both references are borrowed, so the wrapped files and the view must outlive this object.
    // The callers declare them first.
    CountingRunFiles(RunFiles &inner, ReportView &view) : inner_(inner), view_(view) {}

    bool OpenInput(const std::string &name) override {
        // Each setting opens the input again, so the count of the current pass has to restart
        // here, or the bytes of earlier passes would be counted twice.
        view_.InputOpened();
        return inner_.OpenInput(name);
    }
    bool InputSize(uint64_t *size) override { return inner_.InputSize(size); }
    int64_t ReadInput(unsigned char *buffer, uint32_t size) override {
        const int64_t got = inner_.ReadInput(buffer, size);
        // The test protects the cast: a negative result turned into an unsigned number would add
        // an enormous count to the progress.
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

// ---- output ----------------------------------------------------------------

// A field of a CSV record, quoted where RFC 4180 needs it.
std::string CsvField(const std::string &text) {
    // A text without a comma, quote or line break is returned as it is. Otherwise it is put in
    // quotes and each quote inside is doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// A table with one row per dictionary size and a column per mode, each
// column right-aligned to its widest entry; `cells` by setting.
void PrintTable(const char *corner, const std::string cells[kRunSettingCount]) {
    std::string grid[ROWS][2];
    size_t width[2] = {};
    // The heading sets the least width of a column, and the loop below widens it for longer
    // entries. Cells of settings without a result are empty strings and print as blanks in their
    // place.
    for (int column = 0; column < 2; ++column) width[column] = std::strlen(ColumnName(column));
    for (int i = 0; i < kRunSettingCount; ++i) {
        const int row = Row(kRunSettings[i]), column = Column(kRunSettings[i]);
        grid[row][column] = cells[i];
        width[column] = std::max(width[column], cells[i].size());
    }
    // 13 is the length of a row name such as "4K Dictionary". A longer corner text widens the
    // column: "Decompress MB/s" makes it 15.
    const int label_width = std::max<int>(13, static_cast<int>(std::strlen(corner)));
    std::printf("%-*s  %*s  %*s\n", label_width, corner, static_cast<int>(width[0]),
                ColumnName(0), static_cast<int>(width[1]), ColumnName(1));
    for (int row = 0; row < ROWS; ++row)
        std::printf("%-*s  %*s  %*s\n", label_width, RowName(row).c_str(), static_cast<int>(width[0]),
                    grid[row][0].c_str(), static_cast<int>(width[1]), grid[row][1].c_str());
}

void PrintText(const std::string &file, const ReportView &view, bool verbose) {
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

}

void PrintCsv(const std::string &file, const ReportView &view, bool heading) {
    if (heading) std::printf("file,mode,dictionary,original_size,compressed_size,crc32\n");
    const std::string name = CsvField(file);
    const std::string original = view.has_original() ? std::to_string(view.original()) : "";
    for (int i = 0; i < kRunSettingCount; ++i) {
        const ReportView::Cell &cell = view.cell(i);
        std::printf("%s,%s,%u,%s,%s,%s\n", name.c_str(), ModeName(kRunSettings[i].mode),
                    static_cast<unsigned>(kRunSettings[i].dict_size), original.c_str(),
                    cell.done ? std::to_string(cell.size).c_str() : "", cell.crc.c_str());
    }
}

// Prints the report of a run that has ended.
void FinishReport(const Options &options, const std::string &file, const ReportView &view,
                  Console &console, ReportState *state) {
    if (options.csv) {
        PrintCsv(file, view, state->files == 0);
    } else {
        if (state->files > 0) std::printf("\n");
        PrintText(file, view, console.verbose());
    }
    FlushStdout();
    state->files += 1;
}

void ReportFile(const Options &options, const std::string &file, Console &console, ReportState *state) {
    // The order of these declarations matters: `files` refers to both objects above it and so has
    // to be destroyed before them.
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
        bool ended = false;     // under `mutex`, for the progress line
        bool pool_done = true;  // the pool's own mark
    };
    std::vector<Job> jobs(names.size());
    for (size_t i = 0; i < names.size(); ++i) jobs[i].view = std::make_unique<ReportView>(names[i], nullptr);
    std::mutex mutex;
    std::condition_variable ended;
    // Takes the files in their order; with no thread to be had, runs each
    // here as it is given.  Declared after the jobs: joined before they go.
    parallel::Pool pool(static_cast<unsigned>(std::min<size_t>(threads, jobs.size())));
    for (Job &job : jobs) {
        pool.run(
            [&] {
                struct Ended {  // also when the run throws
                    Job &job;
                    std::mutex &mutex;
                    std::condition_variable &ended;
                    ~Ended() {
                        {
                            const std::lock_guard<std::mutex> lock(mutex);
                            job.ended = true;
                        }
                        ended.notify_all();
                    }
                } mark{job, mutex, ended};
                const std::unique_ptr<RunFiles> system_files = MakeSystemRunFiles();
                CountingRunFiles files(*system_files, *job.view);
                RunSixWay(*job.view, files);
            },
            &job.pool_done);
    }

    for (size_t i = 0; i < jobs.size(); ++i) {
        const ReportView &view = *jobs[i].view;
        console.ProgressStart(names[i], 0);
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (!jobs[i].ended) {
                ended.wait_for(lock, std::chrono::milliseconds(100));
                lock.unlock();
                console.ProgressTotal(view.total());
                console.ProgressUpdate(view.done());
                lock.lock();
            }
        }
        // Throws what the run threw, without taking up another file here.
        pool.settle(&jobs[i].pool_done);
        pool.wait(&jobs[i].pool_done);
        console.ProgressEnd();
        view.Replay(console);
        FinishReport(options, names[i], view, console, state);
        jobs[i].view.reset();
    }
}

}  // namespace

void ReportFiles(const Options &options, const std::vector<std::string> &files, Console &console) {
    ReportState state;
    const uint32_t threads = ThreadCount(options.threads);
    if (threads > 1 && files.size() > 1) {
        ReportFilesParallel(options, files, threads, console, &state);
        return;
    }
    for (const std::string &file : files) ReportFile(options, file, console, &state);
}

}  // namespace quillpack::cli
