/*
 * Gives the six-way run a scripted partner on each side and a way to check what comes out. The
 * recording view turns callbacks into lists and field texts; the fake files serve input from
 * memory, collect output streams and fail at chosen combinations. The fake numbers combinations by
 * OpenInput, and output goes to the stream added by the latest successful CreateScratch.
 * DecodeStream turns a stream back into data for comparison. The other helpers touch disk or
 * process state, which the scoped classes put back in their destructors.
 */
#include "run_test_support.h"

#include <sys/wait.h>
#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "quillpack/compress.h"

namespace quillpack::test {

namespace fs = std::filesystem;

// The index packs two choices: its remainder by 3 picks the dictionary and its half picks the
// mode. Combination 4 gives 4 % 3 = 1, so 2048, and 4 is not below 3, so Binary.
std::string UsingMessage(int combination, int percent_saved) {
    static const char *const kDictionaries[] = {"1024", "2048", "4096"};
    return std::string("Using ") + kDictionaries[combination % 3] + " dictionary, " +
           (combination < 3 ? "ASCII" : "Binary") + " compression.  File Compressed " +
           std::to_string(percent_saved) + "%.";
}

void ExpectEmptyInputReport(const RecordingView &view) {
    EXPECT_EQ(view.Field(kOriginalSizeField), "0");
    EXPECT_EQ(view.Field(kCrcField), "0");
    std::vector<std::string> expected;
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(view.Field(kResultFields[k]), "4");
        expected.push_back(UsingMessage(k, 0));
    }
    EXPECT_EQ(view.messages, expected);
}

// RecordingView --------------------------------------------------------------

void RecordingView::OnBusy() {
    busy_ = true;
    state_calls.push_back("busy");
}

void RecordingView::OnIdle() {
    busy_ = false;
    state_calls.push_back("idle");
}

void RecordingView::SetField(int id, const std::string &text) {
    fields[id] = text;
    // The map keeps just the latest text per field. The history, with the busy state at that
    // moment, lets tests find updates made outside the run and count repeated ones.
    field_updates.push_back({id, text, busy_});
}

void RecordingView::OnOriginalSize(uint64_t size) { SetField(kOriginalSizeField, std::to_string(size)); }

void RecordingView::OnProgress(uint64_t bytes_read) {
    progress.push_back({settings_started.empty() ? -1 : settings_started.back(), bytes_read,
                        results.size() + failures.size()});
}

void RecordingView::OnCrc(uint32_t crc) {
    // Eight hex digits and the terminator fill the 9 bytes. %X does not pad, so 0x000CA6AE becomes
    // CA6AE.
    char text[9];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(crc));
    SetField(kCrcField, text);
}

void RecordingView::OnResult(const SettingResult &result) {
    results.push_back(result);
    reports_while_busy = reports_while_busy && busy_;
    SetField(kResultFields[result.setting], std::to_string(result.compressed_size));
    messages.push_back(MessageLine(result));
}

void RecordingView::OnFailure(const RunFailure &failure) {
    failures.push_back(failure);
    reports_while_busy = reports_while_busy && busy_;
    // A failure without a message line is kept in `failures` alone.
    if (const auto line = MessageLine(failure)) messages.push_back(*line);
}

std::string RecordingView::Field(int id) const {
    const auto it = fields.find(id);
    return it == fields.end() ? std::string() : it->second;
}

// FakeRunFiles ---------------------------------------------------------------

bool FakeRunFiles::OpenInput(const std::string &) {
    // Counted before the failure check, because combination() is open_calls - 1 and the first call
    // must already see 0. A failed open uses up its number too.
    ++open_calls;
    if (input_open_) misuse.push_back("input opened twice");
    if (open_fails.count(combination())) return false;
    input_open_ = true;
    read_pos_ = 0;
    return true;
}

bool FakeRunFiles::InputSize(uint64_t *size) {
    ++size_calls;
    if (!input_open_) misuse.push_back("size of a closed input");
    if (size_fails) return false;
    *size = reported_size >= 0 ? static_cast<uint64_t>(reported_size) : content_.size();
    return true;
}

int64_t FakeRunFiles::ReadInput(unsigned char *buffer, uint32_t size) {
    if (!input_open_) {
        misuse.push_back("read from a closed input");
        return -1;
    }
    if (size == 0) misuse.push_back("read of 0 bytes");
    // The error comes once the offset is reached, and the clamp further down makes reads stop
    // exactly there. With offset 7000 and requests of 4096, reads give 4096 and 2904 bytes, then
    // -1.
    if (combination() == read_error_combination && read_pos_ >= read_error_offset) return -1;
    if (combination() == overlong_read_combination) return int64_t{size} + 1;

    uint64_t count = std::min<uint64_t>({size, max_read, content_.size() - read_pos_});
    if (combination() == read_error_combination)
        count = std::min<uint64_t>(count, read_error_offset - read_pos_);
    std::memcpy(buffer, content_.data() + read_pos_, count);
    read_pos_ += count;
    return static_cast<int64_t>(count);
}

void FakeRunFiles::CloseInput() {
    if (!input_open_) misuse.push_back("closed input closed");
    input_open_ = false;
}

bool FakeRunFiles::CreateScratch() {
    if (scratch_open_) misuse.push_back("scratch created twice");
    if (!input_open_) misuse.push_back("scratch created without an input");
    // A failed creation adds no entry to `streams`, so from then on a stream's index is lower than
    // its combination's number.
    if (create_fails.count(combination())) return false;
    scratch_open_ = true;
    write_failed_ = false;
    streams.emplace_back();
    return true;
}

bool FakeRunFiles::WriteScratch(const unsigned char *buffer, uint32_t size) {
    if (!scratch_open_) {
        misuse.push_back("write without a scratch file");
        return false;
    }
    if (write_failed_) misuse.push_back("write after a failed write");
    std::string &stream = streams.back();
    const auto room = scratch_room.find(combination());
    // Filling the room exactly is allowed, and so is a write of 0 bytes after that. With room 3
    // and 2 bytes stored, another 2 would make 4, so 1 byte is kept and the write fails.
    if (room != scratch_room.end() && stream.size() + size > room->second) {
        // A full disk takes what fits, then fails.
        stream.append(reinterpret_cast<const char *>(buffer), room->second - stream.size());
        write_failed_ = true;
        return false;
    }
    stream.append(reinterpret_cast<const char *>(buffer), size);
    return true;
}

bool FakeRunFiles::ScratchPosition(uint64_t *position) {
    if (!scratch_open_) misuse.push_back("position of a closed scratch file");
    if (position_fails.count(combination())) return false;
    const auto value = position_values.find(combination());
    *position = value != position_values.end() ? value->second : streams.back().size();
    return true;
}

void FakeRunFiles::CloseScratch() {
    if (!scratch_open_) misuse.push_back("closed scratch file closed");
    scratch_open_ = false;
}

// TeeRunFiles ----------------------------------------------------------------

bool TeeRunFiles::CreateScratch() {
    if (!inner_.CreateScratch()) return false;
    streams.emplace_back();
    first_write_ = true;
    return true;
}

bool TeeRunFiles::WriteScratch(const unsigned char *buffer, uint32_t size) {
    // The callback runs before the block is passed on, which lets a test change the conditions the
    // write will meet.
    if (first_write_ && on_first_write) on_first_write();
    first_write_ = false;
    streams.back().append(reinterpret_cast<const char *>(buffer), size);
    return inner_.WriteScratch(buffer, size);
}

// Decoding -------------------------------------------------------------------

namespace {

struct DecodeIo {
    const std::string *in;
    size_t pos;
    std::string *out;
};

uint32_t ReadStream(unsigned char *buffer, uint32_t *size, void *param) {
    auto *io = static_cast<DecodeIo *>(param);
    const size_t count = std::min<size_t>(*size, io->in->size() - io->pos);
    std::memcpy(buffer, io->in->data() + io->pos, count);
    io->pos += count;
    return static_cast<uint32_t>(count);
}

uint32_t WriteData(unsigned char *buffer, uint32_t *size, void *param) {
    static_cast<DecodeIo *>(param)->out->append(reinterpret_cast<char *>(buffer), *size);
    return *size;
}

}  // namespace

bool DecodeStream(const std::string &stream, std::string *data) {
    auto work = std::make_unique<QuillpackDecodeWork>();
    data->clear();
    DecodeIo io{&stream, 0, data};
    // Output is appended while decoding runs, so after a false result `data` may hold part of the
    // text.
    return quillpack_decode_stream(ReadStream, WriteData, work.get(), &io) == QUILLPACK_OK;
}

// Files and processes --------------------------------------------------------

TempDir::TempDir(const fs::path &parent) {
    const fs::path base = parent.empty() ? fs::temp_directory_path() : parent;
    std::string templ = (base / "quillpack-sixway-test-XXXXXX").string();
    // mkdtemp replaces the Xs in place, so it needs a writable buffer. If it fails, the
    // constructor throws and no destructor runs.
    if (::mkdtemp(templ.data()) == nullptr)
        throw std::runtime_error("cannot create a directory under " + base.string());
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Restore what tests took away, so that everything can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Access is added before the iterator moves on and tries to enter the directory. Symbolic
        // links are left out because is_directory follows them, and the change would land on their
        // target.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void WriteFile(const fs::path &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Flushing here brings out write errors that buffering would otherwise hide until the stream
    // is destroyed.
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name) {
    const char *old = std::getenv(name);
    had_value_ = old != nullptr;
    // The text is copied now because setenv may invalidate the pointer from getenv. had_value_
    // keeps a variable set to an empty string apart from an unset one.
    if (had_value_) old_value_ = old;
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_value_)
        ::setenv(name_.c_str(), old_value_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedCwd::ScopedCwd(const fs::path &dir) : old_(fs::current_path()) {
    fs::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
    std::error_code ec;
    fs::current_path(old_, ec);
}

int RunWithoutPrivileges(const std::function<int()> &check) {
    // Empties the stdio buffers before the fork; otherwise parent and child could both print the
    // same pending text.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (::geteuid() == 0) {
            const passwd *nobody = ::getpwnam("nobody");
            const group *nogroup = ::getgrnam("nogroup");
            const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
            const gid_t gid = nogroup != nullptr ? nogroup->gr_gid : 65534;
            // The order matters: changing groups needs root, so the user id goes last. The geteuid
            // test refuses to go on as root, where file permissions would not stop the check.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
                ::geteuid() == 0) {
                std::fprintf(stderr, "cannot drop root privileges: %s\n", std::strerror(errno));
                ::_exit(kCheckFailed);
            }
        }
        int code = kCheckFailed;
        try {
            code = check();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "check threw: %s\n", e.what());
        }
        // _exit skips exit handlers and static destructors, which are the parent's business, but
        // it also skips the stdio flush, hence this one.
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child killed by a signal has no exit code and gives -1, which matches none of the check
    // codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quillpack::test
