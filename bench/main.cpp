// quillpack_bench: measures our compressor (all six settings) and decoder
// against zlib, libdeflate, LZ4, zstd and memcpy on one in-memory corpus
// (or on the files given with --input), in one run, single-threaded, and
// prints the results as Markdown tables.
//
// Every codec's round trip is checked on every file before anything is
// timed.  Timing rounds are interleaved (each round measures every codec on
// every file once) and each figure is the best round, so a burst of load on
// a shared machine costs a round, not a codec.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "checksum.h"
#include "codecs.h"
#include "corpus.h"
#include "stack.h"
#include "quillpack/compress.h"
#include "quillpack/measure.h"

namespace qbench {
namespace {

// The settings of one run, with the defaults that the help text names; change both together.
struct Options {
    int runs = 3;
    double min_time = 0.2;
    CorpusSizes sizes{3u << 20, 1u << 20};
    // Substrings of codec names; a codec is kept if it contains at least one of them, and an empty
    // list keeps all. file_filter works the same way on file names.
    std::vector<std::string> codec_filter;
    std::vector<std::string> file_filter;
    std::vector<std::string> inputs;  // files of the user's, instead of the corpus
    bool verify_only = false;
    // When not empty, run writes the selected files there and stops before any codec is created.
    std::string dump_dir;
    // Buffer size for crc32_report, 64 MiB. No option sets it directly; --smoke lowers it to 1
    // MiB.
    size_t crc_size = 64u << 20;
};

// Goes to stdout when the help was asked for and to stderr after an unknown option, which keeps
// redirected output free of it.
void usage(FILE *to) {
    std::fputs(
        "Usage: quillpack_bench [OPTION]...\n"
        "Benchmarks the quillpack compressor and decoder against zlib, libdeflate,\n"
        "LZ4, zstd and memcpy on a generated corpus; prints Markdown tables.\n"
        "\n"
        "  --runs N          timing rounds; each figure is the best (default 3)\n"
        "  --min-time SEC    least time per measurement in a round (default 0.2)\n"
        "  --size BYTES      size of each ordinary file (default 3M)\n"
        "  --worst-size BYTES  size of each worst-case file (default 1M)\n"
        "  --codec NAME      only codecs whose name contains NAME (repeatable)\n"
        "  --file NAME       only files whose name contains NAME (repeatable)\n"
        "  --input PATH      measure the file PATH instead of the corpus (repeatable)\n"
        "  --smoke           tiny corpus, one iteration each: checks round trips\n"
        "  --verify-only     check round trips, time nothing (for profilers)\n"
        "  --dump DIR        write the corpus files into DIR and stop\n"
        "  -h, --help        show this help\n"
        "BYTES takes a K or M suffix (1024-based).\n",
        to);
}

// Reads a decimal count with an optional K or M and stores the bytes in out, which stays untouched
// on failure. "3M" gives 3 * 1048576 = 3145728.
bool parse_size(const char *text, size_t &out) {
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (end == text) return false;
    unsigned long long scale = 1;
    if (*end == 'K' || *end == 'k') scale = 1024, ++end;
    else if (*end == 'M' || *end == 'm') scale = 1024 * 1024, ++end;
    // The limit is divided by the scale instead of multiplying v first, so a huge v cannot
    // overflow. With M the largest count is 1024, so 1024M passes and 1025M fails. Text left after
    // the suffix, as in "3MB", also fails.
    if (*end != '\0' || v == 0 || v > (1ull << 30) / scale) return false;
    out = static_cast<size_t>(v * scale);
    return true;
}

// Returns 0 to go on, or the exit status.
int parse_options(int argc, char **argv, Options &opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the option's value, so that the loop does not read the value as an option.
        // It must be called once for each option that takes one; null means that the command line
        // ended and the message is already out.
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "quillpack_bench: %s needs a value\n", a.c_str());
                return nullptr;
            }
            return argv[++i];
        };
        const char *v = nullptr;
        if (a == "-h" || a == "--help") {
            usage(stdout);
            // Different from 0, which would go on to the benchmark; run turns this -1 into exit
            // status 0.
            return -1;
        } else if (a == "--smoke") {
            // Options apply from left to right, so a later one wins: "--smoke --runs 5" does five
            // rounds, "--runs 5 --smoke" does one.
            opt.sizes = {64 * 1024, 32 * 1024};
            opt.crc_size = 1u << 20;
            opt.runs = 1;
            opt.min_time = 0;
        } else if (a == "--verify-only") {
            opt.verify_only = true;
        } else if (a == "--runs") {
            if (!(v = value())) return 2;
            char *end = nullptr;
            const long n = std::strtol(v, &end, 10);
            // An empty value is refused as well: strtol then gives 0, which is below 1.
            if (*end != '\0' || n < 1 || n > 1000) {
                std::fprintf(stderr, "quillpack_bench: --runs: not a count from 1 to 1000: %s\n", v);
                return 2;
            }
            opt.runs = static_cast<int>(n);
        } else if (a == "--min-time") {
            if (!(v = value())) return 2;
            char *end = nullptr;
            const double s = std::strtod(v, &end);
            // Written as a negated range so that "nan", which strtod accepts, is refused: each
            // comparison with it is false.
            if (*end != '\0' || !(s >= 0 && s <= 60)) {
                std::fprintf(stderr, "quillpack_bench: --min-time: not a time from 0 to 60 s: %s\n", v);
                return 2;
            }
            opt.min_time = s;
        } else if (a == "--size" || a == "--worst-size") {
            if (!(v = value())) return 2;
            // Both size options share this branch; the reference decides which field parse_size
            // fills.
            size_t &target = a == "--size" ? opt.sizes.ordinary : opt.sizes.worst_case;
            if (!parse_size(v, target)) {
                std::fprintf(stderr, "quillpack_bench: %s: not a size from 1 byte to 1G: %s\n", a.c_str(), v);
                return 2;
            }
        } else if (a == "--codec") {
            if (!(v = value())) return 2;
            opt.codec_filter.push_back(v);
        } else if (a == "--file") {
            if (!(v = value())) return 2;
            opt.file_filter.push_back(v);
        } else if (a == "--input") {
            if (!(v = value())) return 2;
            opt.inputs.push_back(v);
        } else if (a == "--dump") {
            if (!(v = value())) return 2;
            opt.dump_dir = v;
        } else {
            std::fprintf(stderr, "quillpack_bench: unknown option: %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    return 0;
}

// Matches by substring, so "zlib-1" selects both "zlib-1 w12" and "zlib-1 w15". Case matters.
bool selected(const std::string &name, const std::vector<std::string> &filter) {
    if (filter.empty()) return true;
    for (const auto &f : filter)
        if (name.find(f) != std::string::npos) return true;
    return false;
}

// Gives the usual CRC-32 by starting from all ones and inverting once at the end. For empty data
// the loop does not run and the result is 0.
uint32_t crc32_of(const std::vector<uint8_t> &data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t at = 0; at < data.size();) {
        // The length is passed as 32 bits, so longer data goes in pieces of at most 1 GiB. crc
        // carries the register from one piece to the next and must not be inverted in between.
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(data.size() - at, 1u << 30));
        crc = crc32_accumulate(data.data() + at, &n, &crc);
        at += n;
    }
    return ~crc;
}

// Takes the first "model name" line of /proc/cpuinfo. Where the file or such a line does not
// exist, the report still prints, with a placeholder.
std::string cpu_name() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) {
            // The value follows a colon and one space, hence the 2 added to the position.
            const size_t colon = line.find(':');
            if (colon != std::string::npos) return line.substr(colon + 2);
        }
    return "unknown CPU";
}

// ---------------------------------------------------------------------------
// Measurement.

constexpr double NOT_MEASURED = std::numeric_limits<double>::infinity();

// Results of one codec on one file. Times start at infinity, so the first measurement wins the
// std::min, and a time that was not taken shows up as infinite in the sums.
struct Cell {
    size_t compressed = 0;
    double compress_s = NOT_MEASURED;    // best seconds per call
    double decompress_s = NOT_MEASURED;
};

using quillpack::measure::SecondsPerCall;

// Holds the data of a run and fills it in steps: files and set come first, then verify, then
// measure. The report reads cells afterwards. The first index of cells and streams is the position
// in set.codecs, the second the position in files, so neither list may change after verify.
struct Bench {
    std::vector<CorpusFile> files;
    CodecSet set;
    std::vector<std::vector<Cell>> cells;                   // [codec][file]
    std::vector<std::vector<std::vector<uint8_t>>> streams;  // [codec][file]
    // Shared by all codecs, as is restored; the contents last until the next call, so verify
    // copies each stream out.
    std::vector<uint8_t> scratch;   // compressed output while timing
    std::vector<uint8_t> restored;  // decompressed output

    // Compresses and decompresses every file with every codec and compares;
    // reports each failure; true when all agree.
    bool verify() {
        size_t largest = 0, largest_bound = 0;
        for (const auto &f : files) largest = std::max(largest, f.data.size());
        // One buffer serves every pair of codec and file: it has the largest bound that any codec
        // asks for on the largest file.
        for (const auto &c : set.codecs) largest_bound = std::max(largest_bound, c->bound(largest));
        scratch.assign(largest_bound, 0);
        restored.assign(largest + 64, 0);
        // Starts from fresh tables, so a second call would drop earlier results and times.
        cells.assign(set.codecs.size(), std::vector<Cell>(files.size()));
        streams.assign(set.codecs.size(), std::vector<std::vector<uint8_t>>(files.size()));
        bool all_ok = true;
        for (size_t c = 0; c < set.codecs.size(); ++c) {
            Codec &codec = *set.codecs[c];
            for (size_t f = 0; f < files.size(); ++f) {
                const auto &in = files[f].data;
                const size_t n = codec.compress(in.data(), in.size(), scratch.data(), scratch.size());
                // A size of 0 is the failure value of Codec::compress; there is no stream to
                // decode then, and the file counts as failed for this codec.
                bool ok = n != 0;
                if (ok) {
                    streams[c][f].assign(scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(n));
                    cells[c][f].compressed = n;
                    // Decodes the saved copy and not scratch, so the check covers the very bytes
                    // that measure will time.
                    const size_t back =
                        codec.decompress(streams[c][f].data(), n, restored.data(), restored.size());
                    // The size is compared first. A decoder's error value, SIZE_MAX, cannot equal
                    // a file's size, so memcmp runs just on a full-length result.
                    ok = back == in.size() && std::memcmp(restored.data(), in.data(), in.size()) == 0;
                }
                if (!ok) {
                    std::fprintf(stderr, "quillpack_bench: %s: round trip of %s FAILED\n", codec.name().c_str(),
                                 files[f].name.c_str());
                    // The loop goes on after a failure, so one run reports each failing pair; run
                    // makes the exit status from the result.
                    all_ok = false;
                }
            }
        }
        return all_ok;
    }

    // Needs verify to have run, which sizes the buffers and saves the streams. Rounds form the
    // outer loop, so the measurements of one pair lie apart in time and a slow spell is unlikely
    // to hit all of them.
    void measure(int runs, double min_time) {
        // Progress goes to stderr, and just when that is a terminal, so logs and the Markdown on
        // stdout stay free of it.
        const bool progress = isatty(STDERR_FILENO) != 0;
        for (int round = 1; round <= runs; ++round) {
            for (size_t f = 0; f < files.size(); ++f) {
                if (progress) {
                    std::fprintf(stderr, "\rround %d/%d: %-14s", round, runs, files[f].name.c_str());
                    std::fflush(stderr);
                }
                const auto &in = files[f].data;
                // All codecs run on one file before the next file starts, so the rows that are
                // compared with each other are timed close together.
                for (size_t c = 0; c < set.codecs.size(); ++c) {
                    Codec &codec = *set.codecs[c];
                    Cell &cell = cells[c][f];
                    const auto &stream = streams[c][f];
                    if (stream.empty()) continue;  // failed its round trip
                    // Keeps the lowest time over the rounds, since other load can only add time.
                    // The sizes returned inside the timed calls are not looked at; verify has
                    // checked the round trips before.
                    cell.compress_s = std::min(
                        cell.compress_s,
                        SecondsPerCall([&] { codec.compress(in.data(), in.size(), scratch.data(), scratch.size()); },
                                   min_time));
                    cell.decompress_s = std::min(
                        cell.decompress_s,
                        SecondsPerCall(
                            [&] { codec.decompress(stream.data(), stream.size(), restored.data(), restored.size()); },
                            min_time));
                }
            }
        }
        // Overwrites the progress text with 40 blanks and returns to the start of the line, so the
        // next output does not mix with it.
        if (progress) std::fprintf(stderr, "\r%40s\r", "");
    }
};

// ---------------------------------------------------------------------------
// Report.

// Totals over a set of files: bytes, compressed bytes and seconds.
struct Totals {
    // Sums, from which speeds are derived afterwards, so a slow file weighs by the time it takes.
    // Two files of 3 MB at 100 and 300 MB/s need 0.03 s + 0.01 s, which gives 6 MB / 0.04 s = 150
    // MB/s and not the mean of 200.
    double bytes = 0, compressed = 0, compress_s = 0, decompress_s = 0;
    double compress_mbps() const { return bytes / compress_s / 1e6; }
    double decompress_mbps() const { return bytes / decompress_s / 1e6; }
    double ratio() const { return bytes / compressed; }
};

std::string fmt(const char *format, double v) {
    // Quotients with a missing codec or an empty sum come out as infinity or NaN, and the callers
    // rely on seeing "n/a" for them instead of testing each operand.
    if (!std::isfinite(v)) return "n/a";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}
// Keeps about three digits: 42.37 prints as 42.4 and 412.3 as 412.
std::string mbps(double v) { return fmt(v < 100 ? "%.1f" : "%.0f", v); }
std::string times(double v) { return fmt("%.2fx", v); }

// Prints the finished results; its methods change neither the bench nor the options. It holds
// references, so both must outlive it. Codecs and files are named by index, with -1 for one that
// is not there.
struct Report {
    const Bench &b;
    const Options &opt;
    // Indices into b.files. The constructor puts each file in exactly one list; corpus totals use
    // ordinary alone, so files made to be slow do not distort them.
    std::vector<size_t> ordinary, worst;

    explicit Report(const Bench &bench, const Options &o) : b(bench), opt(o) {
        for (size_t f = 0; f < b.files.size(); ++f) (b.files[f].worst_case ? worst : ordinary).push_back(f);
    }

    // Returns the first codec with the role, or -1 when the set has none, for example because
    // --codec left it out. Callers must test for -1 before using it as an index; totals accepts
    // it.
    long find(Role role) const {
        for (size_t c = 0; c < b.set.codecs.size(); ++c)
            if (b.set.codecs[c]->role() == role) return static_cast<long>(c);
        return -1;
    }

    Totals totals(long c, const std::vector<size_t> &fs) const {
        Totals t;
        // A missing codec gets infinite times, so a ratio of its time to a measured one is
        // infinite and prints as "n/a".
        if (c < 0) return {0, 0, NOT_MEASURED, NOT_MEASURED};
        for (size_t f : fs) {
            const Cell &cell = b.cells[static_cast<size_t>(c)][f];
            t.bytes += static_cast<double>(b.files[f].data.size());
            t.compressed += static_cast<double>(cell.compressed);
            t.compress_s += cell.compress_s;
            t.decompress_s += cell.decompress_s;
        }
        return t;
    }
    // A single file as a set of one, so that files and corpus go through the same arithmetic.
    Totals cell(long c, size_t f) const { return totals(c, {f}); }

    // Names the machine, the compiler and the library versions, since the speeds mean little
    // without them, and says how to read the tables that follow.
    void header() const {
        std::printf("## Benchmark\n\n");
        std::printf("%s, one thread, in memory.", cpu_name().c_str());
#if defined(__clang__)
        std::printf(" Built with clang %s.", __clang_version__);
#elif defined(__GNUC__)
        std::printf(" Built with gcc %s.", __VERSION__);
#endif
        std::printf(" Versions:");
        for (size_t i = 0; i < b.set.versions.size(); ++i)
            std::printf("%s %s", i ? "," : "", b.set.versions[i].c_str());
        std::printf(".\n");
        for (const auto &m : b.set.missing) std::printf("Not built in: %s.\n", m.c_str());
        if (opt.verify_only)
            std::printf("\nRound trips only: nothing was timed.\n");
        else
            std::printf("\nEach speed is the best of %d rounds of at least %g s, in MB/s (10^6 bytes) of "
                        "uncompressed data; a ratio is original size / compressed size. The deflate peers "
                        "write raw deflate (no header, no checksum, like our format); w12 is a 4 KB window "
                        "(windowBits 12), w15 zlib's default.\n",
                        opt.runs, opt.min_time);
    }

    // The checksums let a reader see whether two reports were made from the same bytes.
    void corpus() const {
        std::printf("\n### Corpus\n\n| File | Bytes | CRC-32 | Origin |\n|---|---:|---|---|\n");
        for (const auto &f : b.files)
            std::printf("| %s | %zu | %08X | %s |\n", f.name.c_str(), f.data.size(), crc32_of(f.data),
                        f.origin.c_str());
    }

    // One row for each codec, over the ordinary files together. With just worst-case files
    // selected there is nothing to sum, and the section is left out.
    void whole_corpus() const {
        if (ordinary.empty()) return;
        const long zref = find(Role::zlib_reference);
        // If the zlib reference is missing, zref is -1 and the two comparison columns print "n/a";
        // the rest of the table is unaffected.
        const Totals z = totals(zref, ordinary);
        std::printf("\n### Whole corpus (");
        for (size_t i = 0; i < ordinary.size(); ++i)
            std::printf("%s%s", i ? ", " : "", b.files[ordinary[i]].name.c_str());
        std::printf(")\n\n| Codec | Compress MB/s | Decompress MB/s | Ratio | Compress vs zlib-1 w12 | "
                    "Decompress vs zlib-1 w12 inflate |\n|---|---:|---:|---:|---:|---:|\n");
        for (size_t c = 0; c < b.set.codecs.size(); ++c) {
            // The comparisons divide zlib's seconds by this codec's, so more than 1 means faster
            // than zlib: 0.030 s / 0.020 s prints as 1.50x.
            const Totals t = totals(static_cast<long>(c), ordinary);
            std::printf("| %s | %s | %s | %s | %s | %s |\n", b.set.codecs[c]->name().c_str(),
                        mbps(t.compress_mbps()).c_str(), mbps(t.decompress_mbps()).c_str(),
                        fmt("%.2f", t.ratio()).c_str(), times(z.compress_s / t.compress_s).c_str(),
                        times(z.decompress_s / t.decompress_s).c_str());
        }
    }

    // One matrix: codecs down, files across, then the whole corpus.
    template <class Value>
    void matrix(const char *title, Value value) const {
        // The value function turns a Totals into the text of one cell, so speeds and ratios share
        // this layout. The same function serves the single files and the corpus column.
        std::printf("\n### %s\n\n| Codec |", title);
        for (const auto &f : b.files) std::printf(" %s |", f.name.c_str());
        if (!ordinary.empty()) std::printf(" corpus |");
        std::printf("\n|---|");
        // The bool adds 1 when the corpus column is present. The number of separators must agree
        // with the heading above, or the table does not render.
        for (size_t i = 0; i < b.files.size() + !ordinary.empty(); ++i) std::printf("---:|");
        std::printf("\n");
        for (size_t c = 0; c < b.set.codecs.size(); ++c) {
            std::printf("| %s |", b.set.codecs[c]->name().c_str());
            for (size_t f = 0; f < b.files.size(); ++f)
                std::printf(" %s |", value(cell(static_cast<long>(c), f)).c_str());
            if (!ordinary.empty()) std::printf(" %s |", value(totals(static_cast<long>(c), ordinary)).c_str());
            std::printf("\n");
        }
    }

    // Looks for the file whose name is exactly "text", the base for cost per byte. It can be
    // absent after --file or with --input, and callers then do without it.
    long text_file() const {
        for (size_t f = 0; f < b.files.size(); ++f)
            if (b.files[f].name == "text") return static_cast<long>(f);
        return -1;
    }

    // Our target setting against the references, file by file.
    void against_references() const {
        const long ours = find(Role::ours_target), zref = find(Role::zlib_reference),
                   fast = find(Role::libdeflate_fast);
        if (ours < 0) return;
        const long text = text_file();
        constexpr double none = std::numeric_limits<double>::quiet_NaN();
        // Without a text file the base is all NaN, which spreads through the two cost columns and
        // prints them as "n/a".
        const Totals t = text >= 0 ? cell(ours, static_cast<size_t>(text)) : Totals{none, none, none, none};
        std::printf("\n### %s against zlib-1 w12 and libdeflate-1\n\n"
                    "| File | Compress MB/s | vs zlib-1 w12 | vs libdeflate-1 | Decompress MB/s | vs zlib inflate | "
                    "vs libdeflate | Compress cost per byte vs text | Decompress cost per byte vs text |\n"
                    "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n",
                    b.set.codecs[static_cast<size_t>(ours)]->name().c_str());
        // Takes a list of files, so the same code prints one file or the whole corpus.
        auto row = [&](const std::string &name, const std::vector<size_t> &fs) {
            const Totals o = totals(ours, fs), z = totals(zref, fs), l = totals(fast, fs);
            // Seconds per byte here over seconds per byte on text, so files of different sizes
            // compare: 25 ns against 10 ns gives 2.50x, which means 2.5 times as costly as text.
            const double per_byte_c = (o.compress_s / o.bytes) / (t.compress_s / t.bytes);
            const double per_byte_d = (o.decompress_s / o.bytes) / (t.decompress_s / t.bytes);
            std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", name.c_str(),
                        mbps(o.compress_mbps()).c_str(), times(z.compress_s / o.compress_s).c_str(),
                        times(l.compress_s / o.compress_s).c_str(), mbps(o.decompress_mbps()).c_str(),
                        times(z.decompress_s / o.decompress_s).c_str(), times(l.decompress_s / o.decompress_s).c_str(),
                        times(per_byte_c).c_str(), times(per_byte_d).c_str());
        };
        for (size_t f = 0; f < b.files.size(); ++f) row(b.files[f].name, {f});
        if (!ordinary.empty()) row("corpus", ordinary);
    }

    static const char *verdict(bool met) { return met ? "met" : "**not met**"; }

    // Prints a pass or fail line for each goal that can be checked with the codecs and files at
    // hand. Without our target row, or when nothing was timed, the section is left out.
    void targets() const {
        const long ours = find(Role::ours_target), zref = find(Role::zlib_reference),
                   fast = find(Role::libdeflate_fast);
        if (ours < 0 || opt.verify_only) return;
        std::printf("\n### Targets (%s)\n\n", b.set.codecs[static_cast<size_t>(ours)]->name().c_str());
        const Totals o = totals(ours, ordinary);
        if (zref < 0) std::printf("- zlib is not built in: the speed targets against it cannot be checked.\n");
        if (zref >= 0 && !ordinary.empty()) {
            const Totals z = totals(zref, ordinary);
            // Both are zlib's time over ours, so the limits below, 1.2 and 2, are speed factors
            // that must be reached or passed.
            const double cr = z.compress_s / o.compress_s, dr = z.decompress_s / o.decompress_s;
            std::printf("- Compressor at least 1.2x zlib-1 w12 on the whole corpus: %s, %s.\n", times(cr).c_str(),
                        verdict(cr >= 1.2));
            std::string slow;
            double worst_ratio = NOT_MEASURED;
            // Finds the lowest factor and also lists each file on which zlib was faster. The
            // verdict depends on that list being empty, so a good total cannot hide one slow file:
            // factors of 1.80 and 0.93 print 0.93x, not met, and name the second file.
            for (size_t f : ordinary) {
                const double r = cell(zref, f).compress_s / cell(ours, f).compress_s;
                worst_ratio = std::min(worst_ratio, r);
                if (r < 1) slow += (slow.empty() ? "" : ", ") + b.files[f].name + " " + times(r);
            }
            std::printf("- Compressor at least as fast as zlib-1 w12 on every file: slowest file %s, %s%s%s.\n",
                        times(worst_ratio).c_str(), verdict(slow.empty()), slow.empty() ? "" : ": ",
                        slow.c_str());
            std::printf("- Decoder at least 2x zlib inflate on the whole corpus: %s, %s.\n", times(dr).c_str(),
                        verdict(dr >= 2));
        }
        // An aim and not a target, so it shows the two factors without a verdict.
        if (fast >= 0 && !ordinary.empty()) {
            const Totals l = totals(fast, ordinary);
            std::printf("- Aim: compressor as fast as libdeflate-1: %s; decoder as fast as libdeflate: %s.\n",
                        times(l.compress_s / o.compress_s).c_str(), times(l.decompress_s / o.decompress_s).c_str());
        }
        const long text = text_file();
        // The worst cases are judged against text and not against zlib, so this part needs the
        // text file but no peer.
        if (text >= 0 && !worst.empty()) {
            const Totals t = cell(ours, static_cast<size_t>(text));
            for (size_t f : worst) {
                const Totals w = cell(ours, f);
                // Time per byte relative to text: 80 ns against 10 ns is 8.00x, within the limit
                // of 10. Decoding gets the same figure without a limit.
                const double c = (w.compress_s / w.bytes) / (t.compress_s / t.bytes);
                const double d = (w.decompress_s / w.bytes) / (t.decompress_s / t.bytes);
                std::printf("- Worst case %s: compression costs %s of text per byte (aim at most 10x: %s), "
                            "decoding %s.\n",
                            b.files[f].name.c_str(), times(c).c_str(), verdict(c <= 10), times(d).c_str());
            }
        }
    }

    // Looks a codec up by its full name, for rows that have no role of their own. The strings
    // passed in must match what the codec constructors build; otherwise the result is -1 and the
    // row is skipped.
    long find_named(const std::string &name) const {
        for (size_t c = 0; c < b.set.codecs.size(); ++c)
            if (b.set.codecs[c]->name() == name) return static_cast<long>(c);
        return -1;
    }

    // The buffer decoder against libdeflate decompressing its own level-6
    // output, buffer to buffer, on the files that output compresses
    // (libdeflate stores incompressible data, which a bare stream of ours
    // cannot), and ASCII mode against binary mode on the same files.  The
    // portable build and the stream interface's window are shown beside it.
    void decoder_targets() const {
        // Just the binary row is indispensable here; a missing ASCII or libdeflate row drops its
        // own lines.
        const long bin = find_named("quillpack bin 4K"), ascii = find_named("quillpack ascii 4K"),
                   peer = find_named("libdeflate-6");
        if (bin < 0 || opt.verify_only) return;
        std::vector<size_t> compressible;
        // Without libdeflate there is no ratio to judge by, so all ordinary files are used. With
        // it, a file needs a ratio of 1.05 or more: 1050 bytes stored in 1000 just qualify.
        for (size_t f : ordinary)
            if (peer < 0 || cell(peer, f).ratio() >= 1.05) compressible.push_back(f);
        if (compressible.empty()) return;
        std::string names;
        for (size_t f : compressible) names += (names.empty() ? "" : ", ") + b.files[f].name;
        std::printf("\n### Decoder targets (%s)\n\n", names.c_str());
        const Totals o = totals(bin, compressible);
        if (peer >= 0) {
            const Totals p = totals(peer, compressible);
            // Formats one decoder's speed relative to libdeflate: first over all the chosen files
            // together, then file by file in brackets. The binary row and the two variants below
            // share it.
            auto against_peer = [&](long c) {
                std::string each;
                for (size_t f : compressible)
                    each += (each.empty() ? "" : ", ") + b.files[f].name + " " +
                            times(cell(peer, f).decompress_s / cell(c, f).decompress_s);
                return times(p.decompress_s / totals(c, compressible).decompress_s) + " (" + each + ")";
            };
            // The same quotient that against_peer prints as its total, kept as a number for the
            // verdict.
            const double r = p.decompress_s / o.decompress_s;
            std::printf("- Buffer decoder, binary mode, at least 0.95x libdeflate-6's decompression: %s, %s.\n",
                        against_peer(bin).c_str(), verdict(r >= 0.95));
            // Adding 10 to the pointer skips "quillpack ", so the line shows "bin 4K portable".
            // Each name here must keep that prefix.
            for (const char *row : {"quillpack bin 4K portable", "quillpack bin 4K via stream"})
                if (const long c = find_named(row); c >= 0)
                    std::printf("  - %s: %s.\n", row + 10, against_peer(c).c_str());
        } else {
            std::printf("- libdeflate is not built in: the decoder's target against it cannot be checked.\n");
        }
        if (ascii >= 0) {
            // Binary time over ASCII time is the speed of ASCII as a share of binary: 10 ms
            // against 12.5 ms is 0.80, printed as 80% and above the limit of 0.70.
            const double r = o.decompress_s / totals(ascii, compressible).decompress_s;
            std::string each;
            for (size_t f : compressible)
                each += (each.empty() ? "" : ", ") + b.files[f].name + " " +
                        fmt("%.0f%%", 100 * cell(bin, f).decompress_s / cell(ascii, f).decompress_s);
            std::printf("- Decoder, ASCII mode not below 70%% of binary mode's speed: %.0f%%, %s (%s; the former "
                        "75%% target is retired: see docs/performance.md).\n",
                        100 * r, verdict(r >= 0.70), each.c_str());
        }
    }

    // The fast level against the exact parse, setting by setting, on the
    // same files in the same run.  A file counts as compressible when the
    // exact parse makes it at least 5% smaller.
    void fast_targets() const {
        if (opt.verify_only || ordinary.empty()) return;
        // The heading is printed with the first pair found, so no empty table appears when no
        // setting has both of its rows.
        bool any = false;
        for (uint32_t m = 0; m < 2; ++m)
            for (uint32_t k : {1u, 2u, 4u}) {
                // Rebuilds the setting's part of the codec name, for example "ascii 2K". The exact
                // row puts "quillpack " before it and the fast row "quillpack fast ".
                const std::string setting = std::string(m ? "ascii " : "bin ") + std::to_string(k) + "K";
                const long exact = find_named("quillpack " + setting), fast = find_named("quillpack fast " + setting);
                // A comparison needs both levels of the setting; if one was filtered out, the row
                // is skipped.
                if (exact < 0 || fast < 0) continue;
                if (!any) {
                    std::printf("\n### Fast level against the exact parse\n\n"
                                "| Setting | Compress MB/s | vs exact | Size vs exact | Slowest compressible file | "
                                "Decompress vs exact streams | Targets |\n|---|---:|---:|---:|---|---:|---|\n");
                    any = true;
                }
                const Totals e = totals(exact, ordinary), f = totals(fast, ordinary);
                // The two quotients point in opposite ways: speed is exact time over fast time,
                // where more is better, and size is fast bytes over exact bytes, where 1.05 means
                // 5% larger output.
                const double speed = e.compress_s / f.compress_s, size = f.compressed / e.compressed;
                const double decode = e.decompress_s / f.decompress_s;
                // Starts at infinity and "none", and stays so when no file is compressible; the
                // time then prints as "n/a".
                double slowest = NOT_MEASURED;
                std::string slowest_name = "none";
                for (size_t i : ordinary) {
                    // Files that the exact parse hardly shrinks do not count for the slowest file,
                    // though they remain in the totals above.
                    if (cell(exact, i).ratio() < 1.05) continue;
                    const double r = cell(exact, i).compress_s / cell(fast, i).compress_s;
                    if (r < slowest) slowest = r, slowest_name = b.files[i].name;
                }
                // Binary mode with 4K is held to stricter limits than the other five settings.
                const bool target = m == 0 && k == 4;
                // All four conditions must hold. The test on slowest is negated to say that no
                // compressible file fell below 1.5x; infinity, the case without such files, passes
                // it. For example 3.2x, 1.06, 1.7x and 0.95x meet the strict limits, while a size
                // of 1.075 fails them but would do for another setting.
                const bool met = speed >= (target ? 3.0 : 2.0) && size <= (target ? 1.07 : 1.08) &&
                                 !(slowest < 1.5) && decode >= 0.9;
                std::printf("| %s | %s | %s | %s | %s %s | %s | %s |\n", setting.c_str(),
                            mbps(f.compress_mbps()).c_str(), times(speed).c_str(), fmt("%.3f", size).c_str(),
                            slowest_name.c_str(), times(slowest).c_str(), times(decode).c_str(),
                            verdict(met));
            }
        if (any)
            std::printf("\nTargets: bin 4K at least 3.0x the exact speed and at most 1.07x its size over the "
                        "corpus, every setting at least 2.0x and at most 1.08x, no compressible file below "
                        "1.5x, fast streams decoding at least 0.9x as fast as exact ones.\n");
    }

    // Measured, not estimated: see stack.h.  The thread's own start-up is
    // measured alone and taken off.
    void stack() const {
        std::vector<const std::vector<uint8_t> *> inputs;
        // Pointers, so the files are not copied; they stay valid because the bench outlives this
        // report.
        for (const auto &f : b.files) inputs.push_back(&f.data);
        const StackUse use = measure_stack(inputs);
        std::printf("\n### Stack use of one call (painted stack, every setting, every file)\n\n");
        if (!use.ok) {
            std::printf("- Could not start a thread on a painted stack; not measured.\n");
            return;
        }
        const auto kib = [&](size_t bytes) { return fmt("%.1f KiB", (bytes - use.thread_bytes) / 1024.0); };
        // The limit applies after the thread's own share is taken off: 70000 bytes measured with
        // 4000 for the thread count as 66000, under 98304.
        std::printf("- compress_stream: %s (%zu bytes), target at most 96 KiB: %s.\n",
                    kib(use.compress_bytes).c_str(), use.compress_bytes - use.thread_bytes,
                    verdict(use.compress_bytes - use.thread_bytes <= 96 * 1024));
    }

    // Sets the order of the sections. Summaries and targets come first and the full matrices last.
    void print() const {
        header();
        corpus();
        // Nothing was timed in this mode, so just the ratios, which verify recorded, can be shown.
        if (opt.verify_only) {
            matrix("Compression ratio", [](const Totals &t) { return fmt("%.2f", t.ratio()); });
            return;
        }
        whole_corpus();
        against_references();
        targets();
        decoder_targets();
        fast_targets();
        crc32_report(opt.crc_size, opt.runs, opt.min_time);
        stack();
        matrix("Compression speed, MB/s", [](const Totals &t) { return mbps(t.compress_mbps()); });
        matrix("Decompression speed, MB/s", [](const Totals &t) { return mbps(t.decompress_mbps()); });
        matrix("Compression ratio", [](const Totals &t) { return fmt("%.2f", t.ratio()); });
    }
};

// The whole of a file of up to 1 GiB.
bool read_file(const std::string &path, std::vector<uint8_t> &data) {
    // Opened as binary so that the bytes arrive unchanged. The function returns false if the file
    // cannot be opened, is too large or breaks off with a read error; data may then hold a part of
    // it.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.clear();
    char piece[1 << 16];
    // The last piece is usually short: read then fails, but gcount still tells how many bytes
    // came, and they must be kept. The next read gets none and ends the loop.
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        data.insert(data.end(), piece, piece + in.gcount());
        // Checked after each piece, so a file or device without an end stops soon after 1 GiB
        // instead of filling memory.
        if (data.size() > (size_t{1} << 30)) return false;
    }
    // The loop ends both at the end of the file and on a read error; eof tells the two apart. An
    // empty file counts as read.
    return in.eof();
}

// Goes from options to files, codecs, checks, timing and report. The status is 0 for success, 1
// for a failed round trip or dump, and 2 for bad options, an unreadable input or filters that
// match nothing.
int run(int argc, char **argv) {
    Options opt;
    if (const int r = parse_options(argc, argv, opt); r != 0) return r < 0 ? 0 : r;

    std::vector<CorpusFile> corpus;
    if (opt.inputs.empty()) corpus = build_corpus(opt.sizes);
    for (const std::string &path : opt.inputs) {
        // A file from the user goes by its last path component, which --file matches and the
        // tables show; the full path becomes its origin. It is marked as ordinary, so it counts in
        // the corpus totals.
        CorpusFile file{std::filesystem::path(path).filename().string(), path, false, {}};
        if (!read_file(path, file.data)) {
            std::fprintf(stderr, "quillpack_bench: %s: cannot be read\n", path.c_str());
            return 2;
        }
        corpus.push_back(std::move(file));
    }
    Bench bench;
    // The filter applies to generated and user files alike. Matching files are moved, so corpus is
    // not to be used after this loop.
    for (auto &f : corpus)
        if (selected(f.name, opt.file_filter)) bench.files.push_back(std::move(f));
    if (bench.files.empty()) {
        std::fprintf(stderr, "quillpack_bench: no file matches --file\n");
        return 2;
    }
    // Comes after the filter, so --file also limits what is written, and before the codecs are
    // made, as none is needed.
    if (!opt.dump_dir.empty()) {
        for (const auto &f : bench.files) {
            const std::string path = opt.dump_dir + "/" + f.name;
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char *>(f.data.data()), static_cast<std::streamsize>(f.data.size()));
            // A stream holds data back, so a full disk may show up only at the flush; testing it
            // catches earlier write errors as well.
            if (!out.flush()) {
                std::fprintf(stderr, "quillpack_bench: %s: cannot write\n", path.c_str());
                return 1;
            }
        }
        return 0;
    }

    CodecSet all = make_codecs();
    // Copied over before the codec filter, so the header lists each library's version or absence
    // whatever --codec selects.
    bench.set.missing = std::move(all.missing);
    bench.set.versions = std::move(all.versions);
    for (auto &c : all.codecs)
        if (selected(c->name(), opt.codec_filter)) bench.set.codecs.push_back(std::move(c));
    if (bench.set.codecs.empty()) {
        std::fprintf(stderr, "quillpack_bench: no codec matches --codec\n");
        return 2;
    }

    // Must come before measure and the report, which use the tables it fills. A failure does not
    // stop the run: the results are still printed, and the status tells at the end.
    const bool ok = bench.verify();
    if (!opt.verify_only) bench.measure(opt.runs, opt.min_time);
    Report(bench, opt).print();
    if (!ok) {
        std::printf("\nRound trips FAILED (see the messages above).\n");
        return 1;
    }
    std::printf("\nEvery round trip was checked: all codecs restore every file exactly.\n");
    return 0;
}

}  // namespace
}  // namespace qbench

int main(int argc, char **argv) { return qbench::run(argc, argv); }
