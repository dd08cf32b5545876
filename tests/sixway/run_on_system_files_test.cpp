// The six-way run on the real file system: fixtures, names that are not
// regular files, the private scratch file, and the permission faults (run
// as nobody when the tests run as root).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "quillpack/six_way_run.h"
#include "run_test_support.h"

namespace quillpack::test {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = QUILLPACK_SIXWAY_FIXTURES;
// Kept as text because the view's fields are compared as strings.
constexpr const char *kNotesCrc = "EC9CD7B8";
constexpr const char *kNotesSize = "892";
// The notes' streams, ASCII 1K, 2K, 4K, Binary 1K, 2K, 4K.
const char *const kNotesStreamSizes[] = {"463", "467", "470", "530", "534", "537"};

// Collects bare names, one level deep; a set makes two listings comparable whatever order the
// directory yields.
std::set<std::string> Listing(const fs::path &dir) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

std::set<std::string> OpenDescriptors() { return Listing("/proc/self/fd"); }

// Files this process holds open inside `dir`, as fstat sees them, leaving
// out the descriptors in `ignored` (those open before the run, such as an
// output redirected to a file there).
std::vector<struct stat> OpenFilesIn(const fs::path &dir, const std::set<std::string> &ignored) {
    // The links in /proc/self/fd hold resolved paths, so dir is resolved too; canonical() throws
    // if it does not exist. The closing slash keeps a sibling such as "scratch2" from matching
    // "scratch".
    const std::string prefix = fs::canonical(dir).string() + "/";
    std::vector<struct stat> found;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        if (ignored.count(entry.path().filename())) continue;
        std::error_code ec;
        // The error_code form skips a descriptor whose link cannot be read instead of throwing in
        // the middle of the scan.
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        struct stat st;
        // The link text of an unlinked file still begins with its directory, so the prefix test
        // finds it. stat goes through the /proc entry to the open file itself, which works even
        // when no path leads there.
        if (!ec && target.rfind(prefix, 0) == 0 && ::stat(entry.path().c_str(), &st) == 0)
            found.push_back(st);
    }
    return found;
}

// Cuts each message before its size figures, leaving the part that names the settings. A message
// without the marker gives npos and is kept whole, so an error text shows up in the comparison
// with kUsingPrefixes.
std::vector<std::string> SixUsingMessages(const RecordingView &view) {
    std::vector<std::string> prefixes;
    for (const auto &message : view.messages) {
        const auto at = message.find("  File Compressed ");
        prefixes.push_back(message.substr(0, at));
    }
    return prefixes;
}

// In the order of the run's combinations, the same as kNotesStreamSizes. Comparing whole vectors
// checks the count and the order as well as the texts.
const std::vector<std::string> kUsingPrefixes = {
    "Using 1024 dictionary, ASCII compression.", "Using 2048 dictionary, ASCII compression.",
    "Using 4096 dictionary, ASCII compression.", "Using 1024 dictionary, Binary compression.",
    "Using 2048 dictionary, Binary compression.", "Using 4096 dictionary, Binary compression."};

// Each test gets a directory of its own, and a scratch directory of its
// own as TMPDIR, so that anything the run left behind would show.
class SystemRun : public ::testing::Test {
protected:
    // The directory has to exist before TMPDIR names it, so tmpdir_ is an optional filled in the
    // body rather than in the initializer list.
    SystemRun() : scratch_(dir_.path() / "scratch") {
        fs::create_directory(scratch_);
        tmpdir_.emplace("TMPDIR", scratch_.c_str());
    }

    // Runs with the default files and checks after each run that nothing stayed behind. The checks
    // are EXPECT, not ASSERT, because a function that returns a value cannot use ASSERT.
    RecordingView Run(const std::string &name) {
        RecordingView view(name);
        RunSixWay(view);
        EXPECT_TRUE(!view.busy());
        EXPECT_TRUE(Listing(scratch_).empty()) << "the run left a file in TMPDIR";
        EXPECT_TRUE(OpenFilesIn(scratch_, fds_before_).empty())
            << "the run left a scratch file open";
        return view;
    }

    // Declared first, so the descriptors are recorded before the other members are built.
    // Destruction goes the other way: tmpdir_ ends before dir_, whose path it refers to.
    const std::set<std::string> fds_before_ = OpenDescriptors();
    TempDir dir_;
    fs::path scratch_;
    std::optional<ScopedEnv> tmpdir_;
};

// Results -----------------------------------------------------------------------

TEST_F(SystemRun, EmptyFile) {
    const fs::path empty = dir_.path() / "empty";
    WriteFile(empty, "");
    const RecordingView view = Run(empty);

    ExpectEmptyInputReport(view);
}

TEST_F(SystemRun, TextFixture) {
    const fs::path notes = kFixtures / "notes.txt";
    const std::string text = ReadFile(notes);
    RecordingView view(notes);
    // Declared before the tee, which is built on *system, so that it is destroyed after it.
    const auto system = MakeSystemRunFiles();
    TeeRunFiles files(*system);
    RunSixWay(view, files);

    EXPECT_EQ(view.Field(kOriginalSizeField), kNotesSize);
    EXPECT_EQ(view.Field(kCrcField), kNotesCrc);
    // ASSERT, because the loop below indexes both vectors up to 5.
    ASSERT_EQ(files.streams.size(), 6u);
    ASSERT_EQ(view.messages.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE("combination " + std::to_string(k));
        std::string data;
        // Decoding each stream back to the input shows that the sizes belong to correct output,
        // not merely to output of the expected length.
        EXPECT_TRUE(DecodeStream(files.streams[k], &data));
        EXPECT_EQ(data, text);
        EXPECT_EQ(view.Field(kResultFields[k]), kNotesStreamSizes[k]);
        // The reported size is held against the fixed figure above and here against the bytes
        // really written, so a wrong report and a changed encoder can be told apart.
        EXPECT_EQ(view.Field(kResultFields[k]), std::to_string(files.streams[k].size()));
        // The message gives the percentage saved. For the first stream, 463 * 100 / 892 truncates
        // to 51, so the message has to say 49.
        const auto ratio = CompressionRatio(files.streams[k].size(), text.size());
        EXPECT_EQ(view.messages[k], UsingMessage(k, 100 - static_cast<int>(ratio)));
    }
}

// Names that cannot be compressed --------------------------------------------------

struct BadName {
    const char *label;
    // A function rather than a string, because the name depends on the test's own directory, which
    // does not exist yet when the cases are listed. It may also create what the name refers to.
    std::function<std::string(const fs::path &dir)> make;  // returns the name to type
    const char *reason;  // what the failure says besides its kind
    friend void PrintTo(const BadName &c, std::ostream *os) { *os << c.label; }
};

// SystemRun is already a Test, so the parameter comes in through WithParamInterface; TestWithParam
// would bring in a second Test base.
class SystemRunBadName : public SystemRun, public ::testing::WithParamInterface<BadName> {};

TEST_P(SystemRunBadName, GivesOneOpenError) {
    const std::string name = GetParam().make(dir_.path());
    const RecordingView view = Run(name);
    // One message for the whole run, not one for each of the six combinations, and no result
    // fields at all.
    EXPECT_EQ(view.messages, std::vector<std::string>{"Error opening file " + name + "."});
    EXPECT_TRUE(view.fields.empty());
    // ASSERT, because failures[0] is read next.
    ASSERT_EQ(view.failures.size(), 1u);
    EXPECT_EQ(view.failures[0].kind, RunFailureKind::kOpenInput);
    EXPECT_EQ(view.failures[0].file_name, name);
    EXPECT_EQ(view.failures[0].setting, 0);
    EXPECT_EQ(view.failures[0].reason, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SystemRunBadName,
    ::testing::Values(
        BadName{"Empty", [](const fs::path &) { return std::string(); }, "No such file or directory"},
        BadName{"Missing", [](const fs::path &d) { return (d / "missing.txt").string(); },
                "No such file or directory"},
        BadName{"MissingLong",
                [](const fs::path &d) {
                    // Both parts stay below the usual limit of 255 bytes for a name, so the
                    // expected error is a missing file and not a name that is too long.
                    return (d / std::string(120, 'd') / std::string(150, 'f')).string();
                },
                "No such file or directory"},
        BadName{"Directory", [](const fs::path &d) { return d.string(); }, "Is a directory"},
        BadName{"Device", [](const fs::path &) { return std::string("/dev/null"); }, "not a regular file"},
        BadName{"Fifo",
                [](const fs::path &d) {
                    // An ordinary open of a FIFO for reading blocks until a writer comes, and none
                    // does here, so a run that opened it that way would hang.
                    const fs::path fifo = d / "fifo";
                    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                    return fifo.string();
                },
                "not a regular file"},
        BadName{"DanglingLink",
                [](const fs::path &d) {
                    // The target "nowhere" is not created, so the link exists but following it
                    // fails.
                    fs::create_symlink(d / "nowhere", d / "link");
                    return (d / "link").string();
                },
                "No such file or directory"},
        BadName{"EmbeddedNul",
                [](const fs::path &d) {
                    // "real" exists, so a run that cut the name at the NUL would open it and
                    // succeed instead of failing. The NUL is added as a counted string because a
                    // literal would end there.
                    WriteFile(d / "real", "data");
                    return (d / "real").string() + std::string(1, '\0') + "more";
                },
                "Invalid argument"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(SystemRun, PathsLongerThan80Characters) {
    fs::path deep = dir_.path();
    // Four directories of 60 characters, "aaa..." to "ddd...", and a file name of 154 give a
    // relative path of 240 + 4 + 154 = 398 characters.
    for (int i = 0; i < 4; ++i) deep /= std::string(60, static_cast<char>('a' + i));
    fs::create_directories(deep);
    const fs::path file = deep / (std::string(150, 'n') + ".txt");
    fs::copy_file(kFixtures / "notes.txt", file);
    // Guards the setup: the test proves nothing if the path is short.
    ASSERT_GT(file.string().size(), 80u * 4);

    // The absolute name and the one relative to dir_; the second resolves only because ScopedCwd
    // makes dir_ the working directory during the run.
    for (const fs::path &name : {file, fs::relative(file, dir_.path())}) {
        SCOPED_TRACE(name.string());
        const ScopedCwd cwd(dir_.path());
        const RecordingView view = Run(name);
        EXPECT_EQ(SixUsingMessages(view), kUsingPrefixes);
        EXPECT_EQ(view.Field(kCrcField), kNotesCrc);
    }
}

// The scratch file -------------------------------------------------------------------

// A file named Test.cmp in the working directory is never touched: not as a
// file of the user's, not as a link planted under that name, not when it
// is the input itself.
struct TestCmpCase {
    const char *label;
    bool as_link;   // Test.cmp is a link to another file of the user's
    bool as_input;  // Test.cmp is the file compressed
    friend void PrintTo(const TestCmpCase &c, std::ostream *os) { *os << c.label; }
};

class SystemRunTestCmp : public SystemRun, public ::testing::WithParamInterface<TestCmpCase> {};

TEST_P(SystemRunTestCmp, StaysUntouched) {
    const TestCmpCase &c = GetParam();
    const fs::path cwd = dir_.path() / "work";
    fs::create_directory(cwd);
    const fs::path test_cmp = cwd / "Test.cmp";
    const fs::path victim = cwd / "victim";
    // The user's file holds the notes' text, so the CRC expected below is the same whether the run
    // reads the fixture or Test.cmp.
    const std::string precious = ReadFile(kFixtures / "notes.txt");
    if (c.as_link) {
        WriteFile(victim, precious);
        fs::create_symlink(victim, test_cmp);
    } else {
        WriteFile(test_cmp, precious);
    }
    // The file that holds the bytes: behind a link it is victim, which a write through Test.cmp
    // would change.
    const fs::path target = c.as_link ? victim : test_cmp;
    // Taken before the run, since a rewrite with the same bytes would pass the content check and
    // show only in the time.
    const auto written = fs::last_write_time(target);
    const auto before = Listing(cwd);

    const ScopedCwd in(cwd);
    const RecordingView view = Run(c.as_input ? "Test.cmp" : (kFixtures / "notes.txt").string());

    EXPECT_EQ(SixUsingMessages(view), kUsingPrefixes);
    EXPECT_EQ(view.Field(kCrcField), kNotesCrc);
    EXPECT_EQ(Listing(cwd), before);
    // Catches a link that was replaced by a regular file, which the unchanged list of names would
    // not show.
    EXPECT_EQ(fs::is_symlink(test_cmp), c.as_link);
    EXPECT_EQ(ReadFile(target), precious);
    EXPECT_EQ(fs::last_write_time(target), written);
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemRunTestCmp,
                         ::testing::Values(TestCmpCase{"UsersFile", false, false},
                                           TestCmpCase{"PlantedLink", true, false},
                                           TestCmpCase{"TheInputItself", false, true},
                                           TestCmpCase{"LinkAsInput", true, true}),
                         [](const auto &info) { return std::string(info.param.label); });

// While a compression writes, its scratch file is a regular file of ours,
// owner-only, without a name in TMPDIR and nothing in the working
// directory; afterwards it is gone.
TEST_F(SystemRun, ScratchFileIsPrivateAndNameless) {
    const fs::path cwd = dir_.path() / "work";
    fs::create_directory(cwd);
    const ScopedCwd in(cwd);
    RecordingView view((kFixtures / "notes.txt").string());
    const auto system = MakeSystemRunFiles();
    TeeRunFiles files(*system);
    int checked = 0;
    // Called while a combination is writing, the only time the scratch file can be observed; after
    // the run it is closed.
    files.on_first_write = [&] {
        ++checked;
        EXPECT_TRUE(Listing(scratch_).empty());
        EXPECT_TRUE(Listing(cwd).empty());
        const auto open = OpenFilesIn(scratch_, fds_before_);
        // ASSERT leaves only the lambda, not the test; it protects the reads of open[0] below.
        ASSERT_EQ(open.size(), 1u);
        EXPECT_TRUE(S_ISREG(open[0].st_mode));
        // The mask 07777 includes the setuid, setgid and sticky bits, so none of those may be set
        // either.
        EXPECT_EQ(open[0].st_mode & 07777, 0600u);
        EXPECT_EQ(open[0].st_uid, ::geteuid());
        // A link count of 0 means that no directory entry anywhere leads to the file, which is
        // stronger than the empty listings above.
        EXPECT_EQ(open[0].st_nlink, 0u) << "the scratch file has a name";
    };
    RunSixWay(view, files);

    // Once for each combination. Without this count, a callback that was not called would let its
    // checks pass unnoticed.
    EXPECT_EQ(checked, 6);
    EXPECT_EQ(SixUsingMessages(view), kUsingPrefixes);
    EXPECT_TRUE(Listing(scratch_).empty());
    EXPECT_TRUE(OpenFilesIn(scratch_, fds_before_).empty());
    EXPECT_TRUE(Listing(cwd).empty());
}

// Where the scratch file goes: TMPDIR when set and not empty, else /tmp.
struct TmpdirCase {
    const char *label;
    std::function<std::optional<std::string>(const fs::path &scratch)> tmpdir;  // nullopt: unset
    // The word "scratch" stands for the fixture's scratch_, whose path is not known when the cases
    // are listed; other values are taken as paths.
    std::string expected_dir;  // empty: the scratch file cannot be created
    friend void PrintTo(const TmpdirCase &c, std::ostream *os) { *os << c.label; }
};

class SystemRunTmpdir : public SystemRun, public ::testing::WithParamInterface<TmpdirCase> {};

TEST_P(SystemRunTmpdir, ChoosesTheScratchDirectory) {
    const auto value = GetParam().tmpdir(scratch_);
    // Replaces the TMPDIR set by the fixture for the rest of the test; a null pointer stands for
    // the unset case. value is declared first so that its characters outlive env.
    const ScopedEnv env("TMPDIR", value ? value->c_str() : nullptr);
    const fs::path expected =
        GetParam().expected_dir == "scratch" ? scratch_ : fs::path(GetParam().expected_dir);

    RecordingView view((kFixtures / "notes.txt").string());
    const auto system = MakeSystemRunFiles();
    TeeRunFiles files(*system);
    // Stays false if no write happens, so a run that creates no scratch file fails the check
    // below.
    bool in_expected_dir = false;
    files.on_first_write = [&] {
        in_expected_dir = OpenFilesIn(expected, fds_before_).size() == 1;
    };
    RunSixWay(view, files);

    if (expected.empty()) {
        // Each of the six combinations fails by itself, while the original size is still reported
        // because the input could be read. A fall back to /tmp would give results here instead.
        EXPECT_EQ(view.messages, std::vector<std::string>(6, "Error writing scratch file."));
        EXPECT_EQ(view.Field(kOriginalSizeField), kNotesSize);
        for (int field : kResultFields) EXPECT_FALSE(view.HasField(field));
    } else {
        EXPECT_EQ(SixUsingMessages(view), kUsingPrefixes);
        EXPECT_TRUE(in_expected_dir) << "the scratch file was not in " << expected;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemRunTmpdir,
    ::testing::Values(
        TmpdirCase{"Set", [](const fs::path &s) { return std::optional(s.string()); }, "scratch"},
        TmpdirCase{"Unset", [](const fs::path &) { return std::optional<std::string>(); }, "/tmp"},
        TmpdirCase{"Empty", [](const fs::path &) { return std::optional(std::string()); }, "/tmp"},
        TmpdirCase{"Missing",
                   [](const fs::path &s) { return std::optional((s / "gone").string()); }, ""},
        TmpdirCase{"NotADirectory",
                   [](const fs::path &s) {
                       // Placed beside the scratch directory, not inside it, so that scratch_
                       // stays empty.
                       WriteFile(s.parent_path() / "plain", "");
                       return std::optional((s.parent_path() / "plain").string());
                   },
                   ""}),
    [](const auto &info) { return std::string(info.param.label); });

// Permissions (as nobody when run as root) ---------------------------------------------

// A directory that user nobody can reach, with an input file readable by all.
class SystemRunUnprivileged : public ::testing::Test {
protected:
    // Placed directly in /tmp, whatever TMPDIR says, because another user may be unable to enter
    // the directory it names. Mode 0755 then lets that user in.
    SystemRunUnprivileged() : dir_("/tmp") {
        fs::permissions(dir_.path(), fs::perms(0755));
        input_ = dir_.path() / "input.txt";
        fs::copy_file(kFixtures / "notes.txt", input_);
        fs::permissions(input_, fs::perms(0644));
        scratch_ = dir_.path() / "scratch";
        fs::create_directory(scratch_);
        // The same mode as /tmp: every user may create files here, and the sticky bit keeps users
        // from removing each other's.
        fs::permissions(scratch_, fs::perms(01777));
    }

    TempDir dir_;
    fs::path input_;
    fs::path scratch_;
};

TEST_F(SystemRunUnprivileged, UnreadableFileCannotBeOpened) {
    fs::permissions(input_, fs::perms::none);
    EXPECT_CHECK_PASSES_WITHOUT_PRIVILEGES([&] {
        const int fd = ::open(input_.c_str(), O_RDONLY);
        // The probe comes first: if the open succeeds, permissions do not bind this user and the
        // run could not show the fault, so the outcome is reported as not produced rather than
        // failed.
        if (fd >= 0) {
            ::close(fd);
            return kFaultNotProduced;
        }
        ::setenv("TMPDIR", scratch_.c_str(), 1);
        RecordingView view(input_);
        RunSixWay(view);
        const std::vector<std::string> expected = {"Error opening file " + input_.string() + "."};
        if (view.messages != expected || !view.fields.empty() || !!view.busy()) {
            // The check returns only a status, so the messages go to stderr to explain a failure.
            for (const auto &m : view.messages) std::fprintf(stderr, "message: %s\n", m.c_str());
            return kCheckFailed;
        }
        return kCheckPassed;
    });
}

// Nothing is written to the working directory, so one the user cannot
// write to still gives every result.
TEST_F(SystemRunUnprivileged, ReadOnlyWorkingDirectoryStillGivesResults) {
    // Search permission remains, so chdir and reading input.txt still work; only creating names in
    // the directory is refused. The scratch directory below it keeps its own mode and stays
    // writable.
    fs::permissions(dir_.path(), fs::perms(0555));
    EXPECT_CHECK_PASSES_WITHOUT_PRIVILEGES([&] {
        if (::chdir(dir_.path().c_str()) != 0) return kCheckFailed;
        // O_EXCL makes the probe succeed only by creating the file, which is the very act that has
        // to be refused.
        const int probe = ::open("probe", O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (probe >= 0) {
            ::close(probe);
            ::unlink("probe");
            return kFaultNotProduced;
        }
        ::setenv("TMPDIR", scratch_.c_str(), 1);
        // A relative name, so the input is found through the read-only working directory itself.
        RecordingView view("input.txt");
        RunSixWay(view);
        if (SixUsingMessages(view) != kUsingPrefixes || view.Field(kCrcField) != kNotesCrc) {
            for (const auto &m : view.messages) std::fprintf(stderr, "message: %s\n", m.c_str());
            return kCheckFailed;
        }
        return kCheckPassed;
    });
}

// A TMPDIR the user cannot write to is a scratch file that cannot be
// created: each combination says so, and nothing goes elsewhere instead.
TEST_F(SystemRunUnprivileged, ReadOnlyTmpdirGivesWriteErrors) {
    // The directory can still be listed and entered but takes no new files, unlike the missing
    // TMPDIR case, where there is no directory at all.
    fs::permissions(scratch_, fs::perms(0555));
    EXPECT_CHECK_PASSES_WITHOUT_PRIVILEGES([&] {
        const std::string probe_path = (scratch_ / "probe").string();
        const int probe = ::open(probe_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (probe >= 0) {
            ::close(probe);
            ::unlink(probe_path.c_str());
            return kFaultNotProduced;
        }
        ::setenv("TMPDIR", scratch_.c_str(), 1);
        RecordingView view(input_);
        RunSixWay(view);
        // Six write errors, one for each combination, and the original size still shown: the fault
        // lies with the scratch file, not the input.
        if (view.messages != std::vector<std::string>(6, "Error writing scratch file.") ||
            view.Field(kOriginalSizeField) != kNotesSize) {
            for (const auto &m : view.messages) std::fprintf(stderr, "message: %s\n", m.c_str());
            return kCheckFailed;
        }
        return kCheckPassed;
    });
}

}  // namespace
}  // namespace quillpack::test
