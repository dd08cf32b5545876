// The six-way run through a recording view and in-memory files: the order
// and texts of its results, the work area, the buttons, and every fault the
// file access can produce, including sizes past 32 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "quillpack/compress.h"
#include "run_internal.h"
#include "run_test_support.h"

namespace quillpack::test {
namespace {

// Both tables are indexed by combination number. They are named arrays because compress_stream
// takes the mode and the dictionary size by address.
constexpr uint32_t kModeOf[] = {MODE_ASCII, MODE_ASCII, MODE_ASCII,
                                MODE_BINARY, MODE_BINARY, MODE_BINARY};
constexpr uint32_t kDictOf[] = {1024, 2048, 4096, 1024, 2048, 4096};

// 14820 bytes of repetitive text over several input blocks.
std::string SampleText() {
    std::string text;
    // Each line has 48 fixed bytes and a number of one or two digits. That makes 300 * 48 = 14400
    // bytes plus 420 digits, as 120 of the numbers have two, so 14820 in all.
    for (int i = 0; i < 300; ++i)
        text += "entry " + std::to_string(i % 17) + ": the hut sleeps eight, bring the big pot\n";
    return text;
}
// Belongs to the exact bytes above: a change to SampleText needs a new value here and a new size
// where a test spells it out.
constexpr const char *kSampleTextCrc = "DE41A3EF";

// Letters from a small alphabet, by a fixed xorshift sequence.
std::string Letters(size_t length, uint32_t seed, uint32_t alphabet) {
    // The seed must not be 0, since xorshift would stay at 0 and give only 'a'. The alphabet must
    // be 1 to 26 to stay within the letters. Fixed 32-bit unsigned arithmetic repeats the same
    // text everywhere, which matters because some tests rely on the stream sizes it leads to.
    std::string text;
    uint32_t x = seed;
    for (size_t i = 0; i < length; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        text.push_back(static_cast<char>('a' + x % alphabet));
    }
    return text;
}

// Checks what must hold after every run: it was busy from its first report
// to its last and is idle again, each setting it tried was announced in
// order, and it used its files properly and left none open.
void ExpectCleanRun(const RecordingView &view, const FakeRunFiles &files) {
    EXPECT_EQ(view.state_calls, (std::vector<std::string>{"busy", "idle"}));
    for (const auto &update : view.field_updates)
        EXPECT_TRUE(update.busy) << "field " << update.id << " set outside the run";
    EXPECT_TRUE(view.reports_while_busy);
    for (size_t i = 0; i < view.settings_started.size(); ++i)
        EXPECT_EQ(view.settings_started[i], static_cast<int>(i));
    // The view records announced settings and the files count opens, so this asks for one open per
    // announced setting, failed opens included.
    EXPECT_EQ(static_cast<int>(view.settings_started.size()), files.open_calls);
    // The text after << is evaluated only on failure, when the list has an entry; front() on an
    // empty vector would be undefined.
    EXPECT_TRUE(files.misuse.empty()) << files.misuse.front();
    EXPECT_FALSE(files.AnythingOpen());
}

// The ratio comes from the program's own CompressionRatio, so this ties a message to its sizes but
// does not test the rounding. MessagesShowThePercentageSaved does that with literal numbers.
std::string ExpectedPercentMessage(int combination, uint64_t compressed, uint64_t original) {
    const int ratio = static_cast<int>(CompressionRatio(compressed, original));
    return UsingMessage(combination, 100 - ratio);
}

// Results ---------------------------------------------------------------------

TEST(SixWayRun, ShowsEachCombinationInOrder) {
    const std::string text = SampleText();
    RecordingView view("notes.txt");
    FakeRunFiles files(text);
    RunSixWay(view, files);

    ExpectCleanRun(view, files);
    EXPECT_EQ(files.size_calls, 1) << "a non-empty file is measured once";
    EXPECT_EQ(view.Field(kOriginalSizeField), "14820");
    ASSERT_EQ(files.streams.size(), 6u);
    ASSERT_EQ(view.messages.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE("combination " + std::to_string(k));
        const std::string &stream = files.streams[k];
        ASSERT_GE(stream.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(stream[0]), kModeOf[k]);
        // The second header byte is the number of shifts that turn 64 into the dictionary size: 64
        // << 4 = 1024, 64 << 5 = 2048, 64 << 6 = 4096.
        const unsigned dict_bits = kDictOf[k] == 1024 ? 4 : kDictOf[k] == 2048 ? 5 : 6;
        EXPECT_EQ(static_cast<unsigned char>(stream[1]), dict_bits);
        std::string data;
        EXPECT_TRUE(DecodeStream(stream, &data));
        EXPECT_EQ(data, text);
        EXPECT_EQ(view.Field(kResultFields[k]), std::to_string(stream.size()));
        EXPECT_EQ(view.messages[k], ExpectedPercentMessage(k, stream.size(), text.size()));
    }
    // Every combination shows the CRC again, each time the same.
    std::vector<std::string> crcs;
    // The history is searched because the field map would show only the last CRC. Six equal
    // entries mean one update per combination.
    for (const auto &update : view.field_updates)
        if (update.id == kCrcField) crcs.push_back(update.text);
    EXPECT_EQ(crcs, std::vector<std::string>(6, kSampleTextCrc));
}

struct CrcCase {
    const char *content;
    const char *crc;
    // GoogleTest finds this by argument-dependent lookup and prints the content in its reports
    // instead of the bytes of the struct.
    friend void PrintTo(const CrcCase &c, std::ostream *os) { *os << '"' << c.content << '"'; }
};

class SixWayRunCrc : public ::testing::TestWithParam<CrcCase> {};

TEST_P(SixWayRunCrc, IsUppercaseHexWithoutLeadingZeros) {
    RecordingView view("file");
    FakeRunFiles files(GetParam().content);
    RunSixWay(view, files);
    EXPECT_EQ(view.Field(kCrcField), GetParam().crc);
    EXPECT_EQ(view.messages.size(), 6u);
}

// The contents cover a CRC of 0, which must still show one digit, one that needs all eight digits,
// and 0x000CA6AE, whose three leading zeros must not appear.
INSTANTIATE_TEST_SUITE_P(Contents, SixWayRunCrc,
                         ::testing::Values(CrcCase{"", "0"}, CrcCase{"123456789", "CBF43926"},
                                           CrcCase{"line 6522\n", "CA6AE"}));

TEST(SixWayRun, EmptyInputGivesFourBytesAndIsMeasuredEachTime) {
    RecordingView view("empty");
    FakeRunFiles files("");
    RunSixWay(view, files);

    ExpectCleanRun(view, files);
    // A size of 0 does not settle the matter: each of the six combinations measures again, while a
    // non-empty input is measured once.
    EXPECT_EQ(files.size_calls, 6);
    ExpectEmptyInputReport(view);
}

// The size of the input and its division into reads change nothing but
// the calls: the same streams, the same CRC.
TEST(SixWayRun, DivisionOfReadsChangesNothing) {
    const std::string text = Letters(9000, 11, 8);
    RecordingView whole_view("f");
    FakeRunFiles whole(text);
    RunSixWay(whole_view, whole);

    for (uint32_t max_read : {1u, 3u, 1000u, 4095u}) {
        SCOPED_TRACE("reads of at most " + std::to_string(max_read));
        RecordingView view("f");
        FakeRunFiles files(text);
        files.max_read = max_read;
        RunSixWay(view, files);
        ExpectCleanRun(view, files);
        // Streams, fields and messages must match the run with undivided reads. Progress is not
        // compared, since the number of its reports does depend on the division.
        EXPECT_EQ(files.streams, whole.streams);
        EXPECT_EQ(view.fields, whole_view.fields);
        EXPECT_EQ(view.messages, whole_view.messages);
    }
}

// Each read of a compression is reported with the setting's count so far,
// inside that setting: before its result.
TEST(SixWayRun, ReportsProgressAfterEachRead) {
    const std::string text = Letters(9000, 11, 8);
    RecordingView view("f");
    FakeRunFiles files(text);
    files.max_read = 1000;
    RunSixWay(view, files);
    ExpectCleanRun(view, files);

    std::vector<uint64_t> per_setting[kRunSettingCount];
    for (const auto &p : view.progress) {
        ASSERT_GE(p.setting, 0);
        // Progress of setting k must find exactly k earlier reports. With k + 1 it would have come
        // after its own setting's result.
        EXPECT_EQ(p.reports_before, static_cast<size_t>(p.setting)) << "after its result";
        per_setting[p.setting].push_back(p.bytes_read);
    }
    for (int k = 0; k < kRunSettingCount; ++k) {
        SCOPED_TRACE("setting " + std::to_string(k));
        const std::vector<uint64_t> &counts = per_setting[k];
        ASSERT_GE(counts.size(), text.size() / 1000);
        uint64_t before = 0;
        for (uint64_t count : counts) {
            // Strictly greater, so a read of 0 bytes at the end of the input must not produce a
            // report.
            EXPECT_GT(count, before);
            EXPECT_LE(count - before, 1000u) << "one report per read";
            before = count;
        }
        EXPECT_EQ(before, text.size());
    }
}

// The work area is zero-filled once and each later compression starts with
// what the previous one left in it, which for this input changes some
// streams against a fresh work area.
TEST(SixWayRun, ReusesOneZeroFilledWorkAreaWithoutClearing) {
    const std::string text = Letters(3000, 1, 4);

    struct Capture {
        const std::string *in;
        size_t pos;
        std::string out;
    };
    // Without captures, the lambdas convert to the plain function pointers that compress_stream
    // takes. Their state travels through param.
    const ReadFn read = [](unsigned char *buffer, uint32_t *size, void *param) -> uint32_t {
        auto *c = static_cast<Capture *>(param);
        const size_t n = std::min<size_t>(*size, c->in->size() - c->pos);
        std::memcpy(buffer, c->in->data() + c->pos, n);
        c->pos += n;
        return static_cast<uint32_t>(n);
    };
    const WriteFn write = [](unsigned char *buffer, uint32_t *size, void *param) -> uint32_t {
        static_cast<Capture *>(param)->out.append(reinterpret_cast<char *>(buffer), *size);
        return *size;
    };
    auto compress = [&](CompressWork *work, int k) {
        Capture c{&text, 0, {}};
        compress_stream(read, write, work, &c, &kModeOf[k], &kDictOf[k]);
        return c.out;
    };

    const auto reused = std::make_unique<CompressWork>();
    std::memset(reused.get(), 0, sizeof(CompressWork));
    std::vector<std::string> expected;
    bool reuse_shows = false;
    for (int k = 0; k < 6; ++k) {
        expected.push_back(compress(reused.get(), k));
        const auto fresh = std::make_unique<CompressWork>();
        std::memset(fresh.get(), 0, sizeof(CompressWork));
        // Combination 0 cannot show a difference, since both work areas start as zeros. Once a
        // difference is found, || skips the remaining fresh compressions.
        reuse_shows = reuse_shows || compress(fresh.get(), k) != expected.back();
    }
    // Guards the test itself: if reuse made no difference, the comparison at the end would also
    // pass for a run that clears its work area each time.
    ASSERT_TRUE(reuse_shows) << "the input no longer tells a reused work area from a fresh one";

    RecordingView view("f");
    FakeRunFiles files(text);
    RunSixWay(view, files);
    EXPECT_EQ(files.streams, expected);
}

TEST(SixWayRun, MessagesShowThePercentageSaved) {
    RecordingView view("f");
    FakeRunFiles files("some bytes");
    files.reported_size = 1000;
    // Each position is set against the 1000 reported bytes. 999 is 99.9 percent, cut to 99, so 1%
    // is saved; 430 is 43 percent, so 57%; 1 is 0.1 percent, cut to 0, so 100%. 1001 exceeds the
    // input and must show 0%, not a negative number.
    files.position_values = {{0, 1000}, {1, 999}, {2, 500}, {3, 1001}, {4, 430}, {5, 1}};
    RunSixWay(view, files);

    ExpectCleanRun(view, files);
    EXPECT_EQ(view.messages,
              (std::vector<std::string>{
                  "Using 1024 dictionary, ASCII compression.  File Compressed 0%.",
                  "Using 2048 dictionary, ASCII compression.  File Compressed 1%.",
                  "Using 4096 dictionary, ASCII compression.  File Compressed 50%.",
                  "Using 1024 dictionary, Binary compression.  File Compressed 0%.",
                  "Using 2048 dictionary, Binary compression.  File Compressed 57%.",
                  "Using 4096 dictionary, Binary compression.  File Compressed 100%.",
              }));
    EXPECT_EQ(view.Field(kResultFields[4]), "430");
}

// A 5 GiB file whose outputs reach past 4 GiB, without reading or writing
// gigabytes: the seam reports the sizes.
TEST(SixWayRun, ShowsSizesPast32Bits) {
    RecordingView view("big");
    FakeRunFiles files("a small stand-in for five gigabytes");
    files.reported_size = 5368709120;
    // 4294967301 is 2^32 + 5: kept in 32 bits it would become 5 and show 100% saved instead of
    // 20%. 5368709121 is one byte more than the input and must show 0%. 400000000 is 7.45 percent,
    // cut to 7, so 93%.
    files.position_values = {{0, 4831838208u}, {1, 5368709121u}, {2, 1073741824u},
                             {3, 400000000u},  {4, 40000000u},   {5, 4294967301u}};
    RunSixWay(view, files);

    ExpectCleanRun(view, files);
    EXPECT_EQ(view.Field(kOriginalSizeField), "5368709120");
    const char *const sizes[] = {"4831838208", "5368709121", "1073741824",
                                 "400000000",  "40000000",   "4294967301"};
    const int saved[] = {10, 0, 80, 93, 100, 20};
    ASSERT_EQ(view.messages.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(view.Field(kResultFields[k]), sizes[k]);
        EXPECT_EQ(view.messages[k], UsingMessage(k, saved[k]));
    }
}

// Faults that end the run --------------------------------------------------------

struct EndingFault {
    // One fault and what it must lead to. The fault settings default to off, with -1 matching no
    // combination, so a case names only what it breaks. Name, failing combination and message have
    // no defaults and belong in each case.
    const char *name;
    int open_fails = -1;
    int read_error_combination = -1;
    uint64_t read_error_offset = 0;
    int overlong_read_combination = -1;
    bool size_fails = false;
    int failing_combination;  // the combination that meets the fault
    const char *message;      // its message, "%s" standing for the file name
    friend void PrintTo(const EndingFault &c, std::ostream *os) { *os << c.name; }
};

class SixWayRunEndingFault : public ::testing::TestWithParam<EndingFault> {};

TEST_P(SixWayRunEndingFault, ReportsItAndStops) {
    const EndingFault &fault = GetParam();
    const std::string name = "data/input file.txt";
    const std::string text = SampleText();
    RecordingView view(name);
    FakeRunFiles files(text);
    if (fault.open_fails >= 0) files.open_fails = {fault.open_fails};
    files.read_error_combination = fault.read_error_combination;
    files.read_error_offset = fault.read_error_offset;
    files.overlong_read_combination = fault.overlong_read_combination;
    files.size_fails = fault.size_fails;
    RunSixWay(view, files);

    ExpectCleanRun(view, files);
    const int k = fault.failing_combination;
    EXPECT_EQ(files.open_calls, k + 1) << "no combination is tried after the fault";
    std::vector<std::string> expected;
    // Scratch files do not fail in these cases, so stream i belongs to combination i.
    for (int i = 0; i < k; ++i)
        expected.push_back(ExpectedPercentMessage(i, files.streams[i].size(), text.size()));
    std::string message = fault.message;
    // Each case's message needs a "%s": without one, find returns npos and replace throws.
    message.replace(message.find("%s"), 2, name);
    expected.push_back(message);
    EXPECT_EQ(view.messages, expected);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(view.HasField(kResultFields[i]), i < k) << "field of combination " << i;
    // A CRC over part of the file is never shown.
    EXPECT_EQ(view.Field(kCrcField), k > 0 ? kSampleTextCrc : "");
}

// The read faults fall at the very start, at 7000 in the middle of the text, and at 4096. An
// offset past the 14820 bytes of the text would never be reached, and the case would see no fault.
INSTANTIATE_TEST_SUITE_P(
    Faults, SixWayRunEndingFault,
    ::testing::Values(
        EndingFault{.name = "OpenAtFirst", .open_fails = 0, .failing_combination = 0,
                    .message = "Error opening file %s."},
        EndingFault{.name = "OpenAtThird", .open_fails = 2, .failing_combination = 2,
                    .message = "Error opening file %s."},
        EndingFault{.name = "SizeUnknown", .size_fails = true, .failing_combination = 0,
                    .message = "Error reading file %s."},
        EndingFault{.name = "ReadAtStart", .read_error_combination = 0, .read_error_offset = 0,
                    .failing_combination = 0, .message = "Error reading file %s."},
        EndingFault{.name = "ReadInTheMiddle", .read_error_combination = 0,
                    .read_error_offset = 7000, .failing_combination = 0,
                    .message = "Error reading file %s."},
        EndingFault{.name = "ReadAtBlockEndOfFourth", .read_error_combination = 3,
                    .read_error_offset = 4096, .failing_combination = 3,
                    .message = "Error reading file %s."},
        EndingFault{.name = "ReadClaimingMoreThanAsked", .overlong_read_combination = 1,
                    .failing_combination = 1, .message = "Error reading file %s."}),
    [](const auto &info) { return std::string(info.param.name); });

class SixWayRunMissingFile : public ::testing::TestWithParam<std::string> {};

// The name is shown as typed, whatever its length and whatever it holds.
TEST_P(SixWayRunMissingFile, GivesExactlyOneMessage) {
    RecordingView view(GetParam());
    FakeRunFiles files("unused");
    files.open_fails = {0};
    RunSixWay(view, files);

    ExpectCleanRun(view, files);
    EXPECT_EQ(view.messages, std::vector<std::string>{"Error opening file " + GetParam() + "."});
    // The open fails before the size is asked for, so not even the original size may appear.
    EXPECT_TRUE(view.fields.empty());
}

// Besides an empty and an ordinary name, one holds printf directives, which must come through
// unchanged, and one has 300 + 1 + 200 = 501 characters, which must not be cut.
INSTANTIATE_TEST_SUITE_P(Names, SixWayRunMissingFile,
                         ::testing::Values("", "missing.txt", "100%s %d %n.txt",
                                           std::string(300, 'x') + "/" + std::string(200, 'y')));

// Scratch-file faults: that combination has no result, the others go on ---------

struct ScratchFault {
    // A scratch-file fault and the combinations it costs. The cases fill this by position, so the
    // order of the fields matters. A std::set is sorted, so `failing` also gives the order in
    // which the failures must arrive.
    const char *name;
    std::set<int> create_fails;
    std::map<int, uint64_t> scratch_room;
    std::set<int> position_fails;
    std::set<int> failing;  // the combinations without a result
    friend void PrintTo(const ScratchFault &c, std::ostream *os) { *os << c.name; }
};

class SixWayRunScratchFault : public ::testing::TestWithParam<ScratchFault> {};

TEST_P(SixWayRunScratchFault, SkipsOnlyThatCombination) {
    const ScratchFault &fault = GetParam();
    // Streams of 8030 to 9078 bytes, ASCII 2048 exactly 4 output blocks.
    const std::string text = Letters(12000, 7, 16);
    RecordingView view("f");
    FakeRunFiles files(text);
    files.create_fails = fault.create_fails;
    files.scratch_room = fault.scratch_room;
    files.position_fails = fault.position_fails;
    RunSixWay(view, files);

    ExpectCleanRun(view, files);
    EXPECT_EQ(files.open_calls, 6);
    ASSERT_EQ(view.messages.size(), 6u);
    // Counts the streams made so far, since a failed creation leaves none. If creation fails for
    // combination 0, combination 1 raises the count to 1 and is checked against streams[0].
    size_t stream = 0;
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE("combination " + std::to_string(k));
        const bool fails = fault.failing.count(k) != 0;
        if (!fault.create_fails.count(k)) ++stream;
        if (fails) {
            EXPECT_EQ(view.messages[k], "Error writing scratch file.");
            EXPECT_FALSE(view.HasField(kResultFields[k]));
        } else {
            const uint64_t size = files.streams[stream - 1].size();
            EXPECT_EQ(view.messages[k], ExpectedPercentMessage(k, size, text.size()));
            EXPECT_EQ(view.Field(kResultFields[k]), std::to_string(size));
        }
    }
    // Each failure names its kind and its setting, and only those failed.
    ASSERT_EQ(view.failures.size(), fault.failing.size());
    auto failing = fault.failing.begin();
    for (const RunFailure &failure : view.failures) {
        EXPECT_EQ(failure.kind, RunFailureKind::kWriteScratch);
        EXPECT_EQ(failure.setting, *failing++);
        EXPECT_EQ(failure.file_name, "f");
    }
    EXPECT_EQ(view.results.size(), 6 - fault.failing.size());
    // The input was read whole wherever a compression ran.
    const bool any_compressed = fault.create_fails.size() < 6;
    // When all six creations fail, no compression reads the input, so no CRC may appear.
    EXPECT_EQ(view.HasField(kCrcField), any_compressed);
}

// The room is measured against each stream's size. 8000 of 8030 bytes leaves the last 30 without
// space, while 8192 = 4 * 2048 holds the whole stream, so ExactFit expects no failure. FullTwice
// checks that the run goes on after one fault and can meet another.
INSTANTIATE_TEST_SUITE_P(
    Faults, SixWayRunScratchFault,
    ::testing::Values(
        ScratchFault{"CreateFailsFirst", {0}, {}, {}, {0}},
        ScratchFault{"CreateFailsLast", {5}, {}, {}, {5}},
        ScratchFault{"CreateFailsAlways", {0, 1, 2, 3, 4, 5}, {}, {}, {0, 1, 2, 3, 4, 5}},
        ScratchFault{"FullAtOnce", {}, {{1, 0}}, {}, {1}},
        ScratchFault{"FullAfterOneBlock", {}, {{4, 2048}}, {}, {4}},
        ScratchFault{"FullInTheLastWrite", {}, {{2, 8000}}, {}, {2}},  // stream of 8030
        // Room for exactly the stream, which ends with a write of 0 bytes.
        ScratchFault{"ExactFit", {}, {{1, 8192}}, {}, {}},
        ScratchFault{"FullTwice", {}, {{0, 100}, {3, 4000}}, {}, {0, 3}},
        ScratchFault{"PositionUnknown", {}, {}, {3}, {3}}),
    [](const auto &info) { return std::string(info.param.name); });

// Allocation failure and the I/O functions ----------------------------------------

TEST(SixWayRun, AllocationFailureShowsNothing) {
    RecordingView view("notes.txt");
    FakeRunFiles files("text");
    // The third argument takes the place of the allocator. Without memory the run must stop before
    // its first setting: no setting announced and no open keeps the two counts in ExpectCleanRun
    // equal.
    RunSixWayWith(view, files, [](std::size_t) -> void * { return nullptr; });

    ExpectCleanRun(view, files);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(view.fields.empty());
    EXPECT_EQ(files.open_calls, 0);
    ASSERT_EQ(view.failures.size(), 1u);
    EXPECT_EQ(view.failures[0].kind, RunFailureKind::kNoMemory);
    EXPECT_EQ(view.failures[0].file_name, "notes.txt");
}

TEST(RunInputOutput, ReadNeverReturnsMoreThanAsked) {
    FakeRunFiles files("0123456789");
    // Opening makes this combination 0, the number that the fault set further down refers to.
    ASSERT_TRUE(files.OpenInput("f"));
    RunContext context;
    context.files = &files;
    unsigned char buffer[16];
    // The filler shows which bytes were written: after a read of 4, the fifth must still be '#'.
    std::memset(buffer, '#', sizeof buffer);

    uint32_t size = 4;
    EXPECT_EQ(ReadInputBlock(buffer, &size, &context), 4u);
    EXPECT_EQ(size, 4u);
    const uint32_t four = 4;
    // The context's CRC must equal one accumulation of the delivered bytes from this seed, so a
    // new context has to start from the same value.
    const uint32_t seed = 0xFFFFFFFFu;
    EXPECT_EQ(context.crc, crc32_accumulate(reinterpret_cast<const unsigned char *>("0123"),
                                            &four, &seed));
    EXPECT_FALSE(context.read_failed);

    // From here the fake claims 5 bytes for a request of 4. The block must be refused as a whole,
    // with a return of 0 and the read error noted.
    files.overlong_read_combination = 0;
    EXPECT_EQ(ReadInputBlock(buffer, &size, &context), 0u);
    EXPECT_TRUE(context.read_failed);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 5), "0123#");
    files.CloseInput();
}

TEST(RunInputOutput, WriteStopsAtTheFirstFailure) {
    FakeRunFiles files("x");
    ASSERT_TRUE(files.OpenInput("f"));
    ASSERT_TRUE(files.CreateScratch());
    // Room for 3 bytes: the first write stores 2, and the second would make 4 and fails. The third
    // must return 0 without reaching the files, since the fake records a write after a failed one
    // as misuse.
    files.scratch_room = {{0, 3}};
    RunContext context;
    context.files = &files;
    unsigned char bytes[] = {1, 2, 3, 4, 5};

    uint32_t size = 2;
    EXPECT_EQ(WriteOutputBlock(bytes, &size, &context), 2u);
    EXPECT_FALSE(context.write_failed);
    EXPECT_EQ(WriteOutputBlock(bytes, &size, &context), 0u);
    EXPECT_TRUE(context.write_failed);
    EXPECT_EQ(WriteOutputBlock(bytes, &size, &context), 0u);
    EXPECT_TRUE(files.misuse.empty()) << "a write went on after the failure";
    files.CloseScratch();
    files.CloseInput();
}

}  // namespace
}  // namespace quillpack::test
