// Stand-ins for the run's view and file access, and helpers for tests that
// need real files, another working directory or fewer privileges.
#ifndef QUILLPACK_TESTS_SIXWAY_RUN_TEST_SUPPORT_H
#define QUILLPACK_TESTS_SIXWAY_RUN_TEST_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "quillpack/six_way_run.h"

namespace quillpack::test {

// Where the recording view keeps each value, as the dialog shows it in a
// field of its own.
enum RecordedField : int { kOriginalSizeField = 1, kCrcField, kFirstResultField };

// Result fields in the run's order: ASCII 1K, 2K, 4K, then Binary 1K, 2K, 4K.
inline constexpr int kResultFields[] = {kFirstResultField,     kFirstResultField + 1,
                                        kFirstResultField + 2, kFirstResultField + 3,
                                        kFirstResultField + 4, kFirstResultField + 5};

// The message of a combination that succeeded, by its index 0..5.
std::string UsingMessage(int combination, int percent_saved);

class RecordingView;
// Checks the report of an empty input: size 0, CRC 0, and the 4-byte
// stream in every setting.
void ExpectEmptyInputReport(const RecordingView &view);

// Records what the run reports, as the dialog shows it: the values as
// field texts, the results' and failures' message lines in a list.
class RecordingView : public RunView {
public:
    struct FieldUpdate {
        int id;
        std::string text;
        bool busy;  // between OnBusy and OnIdle
    };

    explicit RecordingView(std::string file_name) : file_name_(std::move(file_name)) {}

    std::string GetFileName() override { return file_name_; }
    void OnBusy() override;
    void OnIdle() override;
    void OnSettingStart(int setting) override { settings_started.push_back(setting); }
    void OnOriginalSize(uint64_t size) override;
    void OnProgress(uint64_t bytes_read) override;
    void OnCrc(uint32_t crc) override;
    void OnResult(const SettingResult &result) override;
    void OnFailure(const RunFailure &failure) override;

    bool busy() const { return busy_; }
    bool HasField(int id) const { return fields.count(id) != 0; }
    std::string Field(int id) const;

    std::map<int, std::string> fields;
    std::vector<FieldUpdate> field_updates;
    std::vector<std::string> messages;
    std::vector<SettingResult> results;
    std::vector<RunFailure> failures;
    std::vector<int> settings_started;
    struct Progress {
        int setting;  // the last one started
        uint64_t bytes_read;
        size_t reports_before;  // results and failures reported before it
    };
    std::vector<Progress> progress;
    bool reports_while_busy = true;  // every result and failure came during the run
    std::vector<std::string> state_calls;  // "busy" and "idle" as they came

private:
    void SetField(int id, const std::string &text);

    std::string file_name_;
    bool busy_ = false;
};

// In-memory file access with injected faults.  A combination is counted
// by each OpenInput call (0 for the first).  Misuse by the run (a file
// opened twice, a read without an open input, a write after a failure or
// without a scratch file) is collected in `misuse`.
class FakeRunFiles : public RunFiles {
public:
    explicit FakeRunFiles(std::string content) : content_(std::move(content)) {}

    // Settings.
    uint32_t max_read = UINT32_MAX;          // longest delivery per read
    int64_t reported_size = -1;              // InputSize result; -1: the content's size
    bool size_fails = false;                 // InputSize fails
    int read_error_combination = -1;         // ReadInput fails ...
    uint64_t read_error_offset = 0;          // ... once this many bytes were read
    int overlong_read_combination = -1;      // ReadInput claims one byte more than asked
    std::set<int> open_fails;                // OpenInput fails at these combinations
    std::set<int> create_fails;              // CreateScratch fails at these
    std::map<int, uint64_t> scratch_room;    // WriteScratch fails past this many bytes
    std::set<int> position_fails;            // ScratchPosition fails at these
    std::map<int, uint64_t> position_values; // ScratchPosition reports this instead

    // Records.
    int open_calls = 0;
    int size_calls = 0;
    std::vector<std::string> streams;  // the bytes written, per scratch file
    std::vector<std::string> misuse;

    bool AnythingOpen() const { return input_open_ || scratch_open_; }

    bool OpenInput(const std::string &name) override;
    bool InputSize(uint64_t *size) override;
    int64_t ReadInput(unsigned char *buffer, uint32_t size) override;
    void CloseInput() override;
    bool CreateScratch() override;
    bool WriteScratch(const unsigned char *buffer, uint32_t size) override;
    bool ScratchPosition(uint64_t *position) override;
    void CloseScratch() override;

private:
    int combination() const { return open_calls - 1; }

    std::string content_;
    bool input_open_ = false;
    bool scratch_open_ = false;
    bool write_failed_ = false;
    uint64_t read_pos_ = 0;
};

// A RunFiles that forwards to another and keeps a copy of each stream.
class TeeRunFiles : public RunFiles {
public:
    explicit TeeRunFiles(RunFiles &inner) : inner_(inner) {}

    std::vector<std::string> streams;
    // Called on the first write to each scratch file.
    std::function<void()> on_first_write;

    bool OpenInput(const std::string &name) override { return inner_.OpenInput(name); }
    bool InputSize(uint64_t *size) override { return inner_.InputSize(size); }
    int64_t ReadInput(unsigned char *buffer, uint32_t size) override {
        return inner_.ReadInput(buffer, size);
    }
    void CloseInput() override { inner_.CloseInput(); }
    bool CreateScratch() override;
    bool WriteScratch(const unsigned char *buffer, uint32_t size) override;
    bool ScratchPosition(uint64_t *position) override { return inner_.ScratchPosition(position); }
    void CloseScratch() override { inner_.CloseScratch(); }

private:
    RunFiles &inner_;
    bool first_write_ = false;
};

// Decodes a stream to its data; false when it is not a complete stream.
bool DecodeStream(const std::string &stream, std::string *data);

// A fresh directory, removed with everything in it (permissions restored
// first) when the object goes.
class TempDir {
public:
    // Under `parent`, or the system's temporary directory when empty.
    explicit TempDir(const std::filesystem::path &parent = {});
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path &path, const std::string &content);
std::string ReadFile(const std::filesystem::path &path);

// Sets an environment variable (or unsets it for nullptr) and restores it.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    bool had_value_;
    std::string old_value_;
};

// Changes the working directory and changes it back.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::filesystem::path &dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd &) = delete;
    ScopedCwd &operator=(const ScopedCwd &) = delete;

private:
    std::filesystem::path old_;
};

// Exit codes of a check run by RunWithoutPrivileges.
inline constexpr int kCheckPassed = 0;
inline constexpr int kCheckFailed = 1;
inline constexpr int kFaultNotProduced = 77;  // the permission fault did not occur

// Runs `check` in a child process that file permissions apply to: as root
// the child becomes nobody/nogroup first.  Returns the child's exit code,
// or -1 when it did not exit normally.
int RunWithoutPrivileges(const std::function<int()> &check);

// Runs `check` through RunWithoutPrivileges and turns its exit code into a
// test result: a check that could not produce its fault fails the test as
// root and skips it otherwise.
#define EXPECT_CHECK_PASSES_WITHOUT_PRIVILEGES(check)                                  \
    do {                                                                               \
        const int code_ = ::quillpack::test::RunWithoutPrivileges(check);               \
        if (code_ == ::quillpack::test::kFaultNotProduced && ::geteuid() != 0)         \
            GTEST_SKIP() << "the permission fault cannot be produced for this user";   \
        EXPECT_EQ(code_, ::quillpack::test::kCheckPassed)                              \
            << (code_ == ::quillpack::test::kFaultNotProduced                          \
                    ? "the permission fault was not produced"                          \
                    : "the check failed in the child (see its output above)");         \
    } while (false)

}  // namespace quillpack::test

#endif
