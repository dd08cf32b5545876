// Corpus construction.  Everything is seeded with fixed values, and files
// are taken in sorted path order, so one machine always gives one corpus.
// Where a system file is missing the generator stands in, and the origin
// column says so.
#include "corpus.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unordered_map>

namespace qbench {
namespace {

namespace fs = std::filesystem;

// splitmix64: tiny, fast and identical everywhere.
class Rng {
public:
    // Each file builder makes its own generator with its own seed, 1 to 12, so a change in the
    // draws of one file leaves the bytes of the others as they were.
    explicit Rng(uint64_t seed) : state_(seed) {}
    // The state moves by a constant step and wraps at 2^64 by design; the mixing below works on a
    // copy, so it does not feed back into the sequence.
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    uint32_t range(uint32_t lo, uint32_t hi) {
        // The span is computed in 64 bits, so the full range 0 to 0xFFFFFFFF gives 2^32 and not 0.
        // lo must not exceed hi: lo = hi + 1 would make the divisor 0. For range(3, 24) the draw
        // is taken modulo 22 and 3 is added.
        return lo + static_cast<uint32_t>(next() % (uint64_t{hi} - lo + 1));
    }
    // Uses up one whole 64-bit draw for each byte and keeps the low 8 bits.
    uint8_t byte() { return static_cast<uint8_t>(next()); }

private:
    uint64_t state_;
};

using Bytes = std::vector<uint8_t>;

void append(Bytes &out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// Returns the first max bytes of the file, or fewer if it is shorter. A file that cannot be opened
// gives an empty result, the same as an empty file, so callers test only the size.
Bytes read_file(const fs::path &path, size_t max) {
    Bytes data;
    std::ifstream in(path, std::ios::binary);
    if (!in) return data;
    data.resize(max);
    in.read(reinterpret_cast<char *>(data.data()), static_cast<std::streamsize>(max));
    // A short read sets the stream's fail state but gcount still tells what arrived: a file of
    // 10000 bytes read with max 65536 is cut back to 10000 here.
    data.resize(static_cast<size_t>(in.gcount()));
    return data;
}

// Regular files below dir (symbolic links left out, so each file counts
// once), in sorted path order.
std::vector<fs::path> regular_files(const fs::path &dir, bool recursive) {
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code overload turns a missing directory into an empty list instead of an
    // exception, which lets the callers fall back to generated data.
    if (!fs::is_directory(dir, ec)) return files;
    auto add = [&](const fs::directory_entry &e) {
        std::error_code e2;
        // is_regular_file follows links, so the separate is_symlink test is what keeps links out.
        if (e.is_regular_file(e2) && !e.is_symlink(e2)) files.push_back(e.path());
    };
    if (recursive) {
        for (const auto &e : fs::recursive_directory_iterator(dir, ec)) add(e);
    } else {
        for (const auto &e : fs::directory_iterator(dir, ec)) add(e);
    }
    // Directory iteration has no fixed order; without the sort, the concatenated bytes could
    // differ between machines holding the same files.
    std::sort(files.begin(), files.end());
    return files;
}

// Concatenates files until size bytes are gathered; returns fewer when the
// files run out.
Bytes concatenate(const std::vector<fs::path> &files, size_t size) {
    Bytes out;
    for (const auto &f : files) {
        if (out.size() >= size) break;
        // Only the missing part is requested, so the total cannot pass size. With size 10000 and
        // two files of 6000 and 7000 bytes, the second gives its first 4000.
        const Bytes part = read_file(f, size - out.size());
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// ---------------------------------------------------------------------------
// English text: the license texts, continued by an order-2 word chain
// trained on them, which keeps the word and phrase statistics of real prose
// without repeating the texts verbatim.

// Our own prose, the chain's training text when no license text is found.
constexpr std::string_view FALLBACK_PROSE =
    "The tool reads a file in blocks and looks back over the last few thousand "
    "bytes for the longest string that starts at the current place. When it finds "
    "one it writes a length and a distance, and when it finds none it writes the "
    "byte itself. A short match is held back for a moment, because the next place "
    "may offer a longer one. The work area is handed in by the caller, so the "
    "library never asks the system for memory and never keeps anything between "
    "calls. Text compresses well because words and phrases come back again and "
    "again within a page, while random data does not compress at all and grows a "
    "little instead. The decoder reads the codes back, copies each match from the "
    "bytes it has already written, and stops at the end code.\n";

// Splits the training text into words, numbers them, records which words follow each pair of
// words, then walks from pair to pair drawing one recorded follower at a time. The hash maps are
// used only for lookup and to fill a table by number, so their iteration order does not reach the
// output.
Bytes markov_text(const Bytes &training, size_t size, Rng &rng) {
    std::vector<std::string> words;
    {
        std::string w;
        for (uint8_t c : training) {
            // Only white space separates words. Punctuation stays attached, so "code" and "code."
            // are different words and sentence ends survive in the chain.
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
                // A moved-from string has an unspecified value, hence the clear before it collects
                // the next word.
                if (!w.empty()) words.push_back(std::move(w)), w.clear();
            } else {
                w.push_back(static_cast<char>(c));
            }
        }
        if (!w.empty()) words.push_back(w);
    }
    Bytes out;
    // One pair and its follower need three words. With fewer, seq.size() - 3 below would wrap
    // around.
    if (words.size() < 3) return out;

    std::unordered_map<std::string, uint32_t> ids;
    std::vector<uint32_t> seq;
    // ids.size() is read before the insertion, so a new word gets the next free number, while for
    // a known word emplace changes nothing and returns the old entry. The words "a b a" become 0,
    // 1, 0.
    for (const auto &w : words) seq.push_back(ids.emplace(w, static_cast<uint32_t>(ids.size())).first->second);
    std::vector<const std::string *> spelling(ids.size());
    // The pointers refer to the map's own keys, so ids must outlive spelling. Numbers run from 0
    // without gaps, so each slot is filled.
    for (const auto &[w, id] : ids) spelling[id] = &w;
    // Followers are stored with repeats: if a pair is followed twice by one word and once by
    // another, the first is drawn two times in three.
    std::unordered_map<uint64_t, std::vector<uint32_t>> next;
    // The key holds the first number in the upper 32 bits and the second in the lower, so the
    // pairs (2, 5) and (5, 2) stay distinct.
    for (size_t i = 0; i + 2 < seq.size(); ++i)
        next[(uint64_t{seq[i]} << 32) | seq[i + 1]].push_back(seq[i + 2]);

    size_t at = 0, column = 0;
    // The starting pair only selects the first follower and is not written itself; the same holds
    // after each restart.
    uint32_t a = seq[0], b = seq[1];
    while (out.size() < size) {
        const auto it = next.find((uint64_t{a} << 32) | b);
        uint32_t c;
        if (it == next.end()) {  // the training text's last pair: start elsewhere
            // The upper limit leaves room for a follower, so the new pair is certain to be in the
            // map and the next pass writes a word. With 10 words the start lies in 0 to 7, and
            // word 9 can still follow the pair at 7.
            at = rng.range(0, static_cast<uint32_t>(seq.size() - 3));
            a = seq[at];
            b = seq[at + 1];
            continue;
        }
        c = it->second[rng.range(0, static_cast<uint32_t>(it->second.size() - 1))];
        const std::string &w = *spelling[c];
        // The 1 stands for the separating space. At column 60 a word of 11 letters still fits
        // (72), and one of 12 goes to a new line.
        if (column + w.size() + 1 > 72) {
            out.push_back('\n');
            column = 0;
        } else if (column != 0) {
            out.push_back(' ');
            ++column;
        }
        append(out, w);
        column += w.size();
        // About one sentence end in ten closes a paragraph. The draw happens only after a word
        // ending in a full stop, so reordering the two tests would shift every later draw.
        if (w.back() == '.' && rng.range(0, 9) == 0) {
            append(out, "\n\n");
            column = 0;
        }
        a = b;
        b = c;
    }
    // The last word usually runs past the requested length, so the text is cut, if need be inside
    // a word.
    out.resize(size);
    return out;
}

CorpusFile english_text(size_t size) {
    Rng rng(1);
    Bytes licenses = concatenate(regular_files("/usr/share/common-licenses", false), size);
    CorpusFile f{"text", "", false, {}};
    // Fewer than 4096 bytes count as no license text at all. In the other branch f.data stays
    // empty, so the chain writes the entire file from the built-in prose.
    if (licenses.size() >= 4096) {
        f.origin = "/usr/share/common-licenses, then an order-2 word chain trained on it";
        // A copy, not a move, because licenses is still needed below as training text.
        f.data = licenses;
    } else {
        f.origin = "generated: word chain trained on built-in prose (no license texts found)";
        licenses.assign(FALLBACK_PROSE.begin(), FALLBACK_PROSE.end());
    }
    if (f.data.size() < size) {
        const Bytes more = markov_text(licenses, size - f.data.size(), rng);
        f.data.insert(f.data.end(), more.begin(), more.end());
    }
    return f;
}

// ---------------------------------------------------------------------------
// Source code: the C++ standard library headers of the installed compiler.

Bytes generated_source(size_t size, Rng &rng) {
    // The sizes of these two tables are repeated as limits in the type and name lambdas (0 to 11
    // and 0 to 15); a new entry is drawn only if the limit there is raised too.
    static constexpr std::array<std::string_view, 12> types = {
        "int", "unsigned", "size_t", "uint32_t", "const char *", "double",
        "struct node *", "bool", "uint8_t", "long", "void *", "float"};
    static constexpr std::array<std::string_view, 16> names = {
        "count", "index", "buffer", "length", "result", "offset", "value", "state",
        "limit", "cursor", "flags", "table", "entry", "total", "first", "last"};
    // Each piece is drawn in its own statement, so the order of the draws
    // does not depend on the compiler.
    Bytes out;
    auto put = [&](std::string_view s) { append(out, s); };
    auto name = [&] { put(names[rng.range(0, 15)]); };
    auto type = [&] { put(types[rng.range(0, 11)]); };
    // The running number goes into each function's name, so names do not repeat although their
    // word parts do.
    for (uint32_t fn = 0; out.size() < size; ++fn) {
        put("/* Returns the "); name(); put(" of the "); name(); put(". */\nstatic ");
        type(); put(" "); name(); put("_" + std::to_string(fn) + "(");
        type(); put(" "); name(); put(", "); type(); put(" "); name(); put(")\n{\n");
        const uint32_t lines = rng.range(2, 12);
        for (uint32_t i = 0; i < lines; ++i) {
            // Four statement shapes with equal chance. Each uses a different number of draws, so
            // the shape chosen also moves the position in the random sequence for all that
            // follows.
            switch (rng.range(0, 3)) {
            case 0:
                put("    "); name(); put(" = "); name();
                put(" + " + std::to_string(rng.range(0, 99)) + ";\n");
                break;
            case 1:
                put("    if ("); name(); put(" < "); name(); put(")\n        return "); name(); put(";\n");
                break;
            case 2:
                put("    for ("); name(); put(" = 0; "); name(); put(" < "); name(); put("; ++"); name();
                put(")\n        "); name(); put("["); name(); put("] = 0;\n");
                break;
            default:
                put("    "); name(); put("->"); name(); put(" = "); name(); put("("); name(); put(");\n");
                break;
            }
        }
        put("    return "); name(); put(";\n}\n\n");
    }
    // The loop tests the size only between functions, so the last one is cut off wherever the size
    // falls.
    out.resize(size);
    return out;
}

CorpusFile source_code(size_t size) {
    Rng rng(2);
    CorpusFile f{"source", "", false, {}};
    std::vector<fs::path> dirs;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator("/usr/include/c++", ec))
        if (e.is_directory()) dirs.push_back(e.path());
    // Sorting makes the choice of the last directory below repeatable. Paths compare as text, not
    // by version number.
    std::sort(dirs.begin(), dirs.end());
    if (!dirs.empty()) {
        f.data = concatenate(regular_files(dirs.back(), true), size);
        f.origin = dirs.back().string() + " (files in path order)";
    }
    if (f.data.size() < size) {
        const Bytes more = generated_source(size - f.data.size(), rng);
        f.data.insert(f.data.end(), more.begin(), more.end());
        // The origin names both sources when headers were found but ran out, and only the
        // generator when no directory was found.
        f.origin += f.origin.empty() ? "generated C code" : ", then generated C code";
    }
    return f;
}

// ---------------------------------------------------------------------------
// An executable: the build's own cmake binary, which every build of this
// benchmark has.

// Skewed bytes with copies of earlier stretches, a rough stand-in for
// machine code.
Bytes generated_binary(size_t size, Rng &rng) {
    Bytes out;
    while (out.size() < size) {
        // A quarter of the steps, once 64 bytes have been passed, copy an earlier stretch; the
        // others add a single byte.
        if (out.size() > 64 && rng.range(0, 3) == 0) {
            const uint32_t len = rng.range(3, 24);
            const size_t back = rng.range(1, static_cast<uint32_t>(std::min<size_t>(out.size(), 30000)));
            const size_t from = out.size() - back;
            // Copying one byte at a time lets the source run into bytes just written. With back =
            // 2 and len = 6 the last two bytes are repeated three times. Indexing is needed since
            // push_back may move the buffer.
            for (uint32_t i = 0; i < len; ++i) out.push_back(out[from + i]);
        } else {
            const uint32_t r = rng.range(0, 99);
            // The thresholds are cumulative: 30% zero, 15% 0xFF, 10% 0x48, 7% 0x8B, and the
            // remaining 38% a random byte, for which alone a second draw is made.
            out.push_back(r < 30 ? 0 : r < 45 ? 0xFF : r < 55 ? 0x48 : r < 62 ? 0x8B : rng.byte());
        }
    }
    out.resize(size);
    return out;
}

CorpusFile executable(size_t size) {
    Rng rng(3);
    CorpusFile f{"executable", "", false, {}};
    for (const char *path : {"/usr/bin/cmake", "/usr/bin/ninja"}) {
        f.data = read_file(path, size);
        // Only a binary that fills the whole size is accepted. A missing or shorter one moves on
        // to the next path, and its bytes are overwritten.
        if (f.data.size() == size) {
            f.origin = std::string(path) + " (first bytes)";
            return f;
        }
    }
    f.data = generated_binary(size, rng);
    f.origin = "generated (no cmake or ninja binary found)";
    return f;
}

// ---------------------------------------------------------------------------
// Generated files.

CorpusFile log_file(size_t size) {
    Rng rng(4);
    static constexpr std::array<std::string_view, 6> hosts = {"web-01", "web-02", "db-01",
                                                              "cache-03", "api-07", "batch-02"};
    static constexpr std::array<std::string_view, 5> users = {"alice", "bob", "deploy",
                                                              "backup", "www-data"};
    static constexpr std::array<std::string_view, 8> paths = {
        "/index.html", "/api/v1/items", "/api/v1/items/search", "/static/app.js",
        "/static/style.css", "/login", "/api/v1/orders", "/healthz"};
    CorpusFile f{"log", "generated: web, ssh and cron lines with rising time stamps", false, {}};
    uint64_t ms = 1'700'000'000'000ull;  // a fixed start time
    char line[256];
    while (f.data.size() < size) {
        // Each line moves the clock by at least 1 ms, so no two lines share a time.
        ms += rng.range(1, 900);
        const uint64_t s = ms / 1000;
        // The month is fixed text in the format, so the day count is folded into 1 to 28 and is
        // not the calendar day. The start time is day 19675 since the epoch, and 19675 % 28 + 1 =
        // 20.
        const unsigned day = static_cast<unsigned>(s / 86400 % 28 + 1);
        const unsigned hh = static_cast<unsigned>(s / 3600 % 24), mm = static_cast<unsigned>(s / 60 % 60),
                       ss = static_cast<unsigned>(s % 60), frac = static_cast<unsigned>(ms % 1000);
        const std::string_view host = hosts[rng.range(0, 5)];
        // Values are drawn one statement at a time: the order in which a
        // compiler evaluates function arguments is not fixed.
        const uint32_t kind = rng.range(0, 9);
        const uint32_t pid = rng.range(1000, 65000);
        // string_view is not null-terminated, so host, user and path are printed with an explicit
        // length, which printf expects as an int.
        int n = std::snprintf(line, sizeof line, "2023-11-%02uT%02u:%02u:%02u.%03uZ %.*s ", day, hh, mm, ss,
                              frac, static_cast<int>(host.size()), host.data());
        char *const rest = line + n;
        const size_t room = sizeof line - static_cast<size_t>(n);
        // Of ten equally likely kinds, one is an ssh line, one a cron line and eight are web
        // requests.
        if (kind == 0) {
            const std::string_view user = users[rng.range(0, 4)];
            const uint32_t a = rng.range(0, 255);
            const uint32_t b = rng.range(0, 255);
            const uint32_t c = rng.range(1, 254);
            const uint32_t port = rng.range(32768, 60999);
            n += std::snprintf(rest, room, "sshd[%u]: Accepted publickey for %.*s from 10.%u.%u.%u port %u ssh2\n",
                               pid, static_cast<int>(user.size()), user.data(), a, b, c, port);
        } else if (kind == 1) {
            n += std::snprintf(rest, room, "CRON[%u]: (root) CMD (run-parts /etc/cron.hourly)\n", pid);
        } else {
            const uint32_t net = rng.range(0, 3);
            const uint32_t hostpart = rng.range(1, 254);
            const std::string_view path = paths[rng.range(0, 7)];
            // One request in twenty is a 404. The second draw is made only for the others, and one
            // in fifty of those becomes a 500.
            const uint32_t status = rng.range(0, 19) == 0 ? 404 : rng.range(0, 49) == 0 ? 500 : 200;
            const uint32_t bytes = rng.range(120, 48000);
            const uint32_t secs = rng.range(0, 1);
            const uint32_t msecs = rng.range(0, 999);
            n += std::snprintf(rest, room,
                               "nginx: 192.168.%u.%u \"GET %.*s HTTP/1.1\" %u %u %u.%03u "
                               "\"Mozilla/5.0 (X11; Linux x86_64)\"\n",
                               net, hostpart, static_cast<int>(path.size()), path.data(), status, bytes,
                               secs, msecs);
        }
        // n is the prefix length plus the length of the rest. snprintf returns the length it
        // wanted, not the length it stored, so line must stay larger than the longest line the
        // tables can produce, or this would read past its end.
        f.data.insert(f.data.end(), line, line + n);
    }
    f.data.resize(size);
    return f;
}

CorpusFile random_data(size_t size) {
    Rng rng(5);
    CorpusFile f{"random", "generated: uniformly random bytes (incompressible)", false, Bytes(size)};
    for (auto &b : f.data) b = rng.byte();
    return f;
}

// A 700-byte record repeated with a serial number and one field changed.
CorpusFile repetitive(size_t size) {
    Rng rng(6);
    CorpusFile f{"repetitive", "generated: one record repeated, serial and status changing", false, {}};
    // "ok" is listed twice so that it comes up in two records out of three.
    static constexpr std::array<const char *, 3> status = {"ok", "degraded", "ok"};
    char head[128];
    for (uint32_t serial = 1; f.data.size() < size; ++serial) {
        // The serial is padded to eight digits, so the record length changes only with the status,
        // by the 6 letters between "ok" and "degraded".
        const int n = std::snprintf(head, sizeof head, "<record serial=\"%08u\" status=\"%s\">\n", serial,
                                    status[rng.range(0, 2)]);
        f.data.insert(f.data.end(), head, head + n);
        append(f.data,
               "  <sensor name=\"inlet temperature\" unit=\"celsius\" range=\"-40..125\"/>\n"
               "  <sensor name=\"outlet temperature\" unit=\"celsius\" range=\"-40..125\"/>\n"
               "  <sensor name=\"fan speed\" unit=\"rpm\" range=\"0..12000\"/>\n"
               "  <sensor name=\"supply voltage\" unit=\"volt\" range=\"0..14\"/>\n"
               "  <limits warn=\"80\" critical=\"95\" hysteresis=\"5\" interval=\"60\"/>\n"
               "  <owner team=\"facilities\" contact=\"facilities@example.org\"/>\n"
               "  <location building=\"north\" floor=\"2\" room=\"machine room\" rack=\"12\"/>\n"
               "  <note>Readings are averaged over the interval and sent once.</note>\n"
               "</record>\n");
    }
    f.data.resize(size);
    return f;
}

// ---------------------------------------------------------------------------
// Worst cases: thousands of positions share one byte pair inside the
// dictionary, so a search walks a long group.

CorpusFile worst_unit(size_t size) {
    Rng rng(7);
    CorpusFile f{"worst-unit4", "generated: \"Qx7\" and one random byte, repeated", true, Bytes(size)};
    // Index 3 of each group is the random byte, so the string is read only at 0 to 2. The same
    // three-byte start returns every 4 bytes, 1024 times within 4096 bytes, while the random byte
    // tends to end a match early.
    for (size_t i = 0; i < size; ++i) f.data[i] = i % 4 == 3 ? rng.byte() : "Qx7"[i % 4];
    return f;
}

CorpusFile worst_alternating(size_t size) {
    Rng rng(8);
    CorpusFile f{"worst-alt2", "generated: ABAB... with a random byte every 3 to 24 bytes", true, Bytes(size)};
    // An absolute position, moved on by at least 3 each time it is reached. It therefore stays
    // ahead of i, and the equality test cannot miss it.
    size_t next_noise = rng.range(3, 24);
    for (size_t i = 0; i < size; ++i) {
        if (i == next_noise) {
            f.data[i] = rng.byte();
            next_noise += rng.range(3, 24);
        } else {
            // The letter depends on the absolute position, so the alternation stays in phase
            // across a random byte.
            f.data[i] = "AB"[i % 2];
        }
    }
    return f;
}

CorpusFile worst_runs(size_t size) {
    Rng rng(9);
    CorpusFile f{"worst-runs", "generated: runs of 64 to 4096 'a' between single random bytes", true, {}};
    while (f.data.size() < size) {
        f.data.insert(f.data.end(), rng.range(64, 4096), 'a');
        // Drawn from 'b' upward, so the separator cannot be an 'a' and join two runs into a longer
        // one.
        f.data.push_back(static_cast<uint8_t>(rng.range('b', 255)));
    }
    f.data.resize(size);
    return f;
}

CorpusFile worst_period9(size_t size) {
    Rng rng(10);
    CorpusFile f{"worst-period9", "generated: a 9-byte pattern, a random byte every 20 to 400 bytes", true,
                 Bytes(size)};
    size_t next_noise = rng.range(20, 400);
    for (size_t i = 0; i < size; ++i) {
        if (i == next_noise) {
            f.data[i] = rng.byte();
            next_noise += rng.range(20, 400);
        } else {
            // Taking i % 9 from the absolute position keeps the pattern in step after a random
            // byte, so the bytes 9 places back agree again right after the disturbance.
            f.data[i] = "ABCDEFGHI"[i % 9];
        }
    }
    return f;
}

CorpusFile worst_binary_random(size_t size) {
    Rng rng(11);
    CorpusFile f{"worst-rand2", "generated: random bytes over the 2 letters A and B", true, Bytes(size)};
    // With two letters there are only four byte pairs, so each is shared by about a quarter of all
    // positions, roughly 1024 within 4096 bytes.
    for (auto &b : f.data) b = static_cast<uint8_t>("AB"[rng.range(0, 1)]);
    return f;
}

CorpusFile worst_runs2(size_t size) {
    Rng rng(12);
    CorpusFile f{"worst-runs2", "generated: runs of A and B in turn, 1 to 64 bytes each", true, {}};
    // The exclusive or switches letter between 0 and 1, so neighbouring runs differ and each run
    // ends exactly at its drawn length.
    for (int letter = 0; f.data.size() < size; letter ^= 1)
        f.data.insert(f.data.end(), rng.range(1, 64), static_cast<uint8_t>("AB"[letter]));
    f.data.resize(size);
    return f;
}

}  // namespace

// The order here is the column order of the tables and the file index in Bench. Files are built in
// full before the --file filter is applied, so filtering does not change any file's bytes.
std::vector<CorpusFile> build_corpus(const CorpusSizes &sizes) {
    std::vector<CorpusFile> files;
    files.push_back(english_text(sizes.ordinary));
    files.push_back(source_code(sizes.ordinary));
    files.push_back(executable(sizes.ordinary));
    files.push_back(log_file(sizes.ordinary));
    files.push_back(random_data(sizes.ordinary));
    files.push_back(repetitive(sizes.ordinary));
    files.push_back(worst_unit(sizes.worst_case));
    files.push_back(worst_alternating(sizes.worst_case));
    files.push_back(worst_runs(sizes.worst_case));
    files.push_back(worst_period9(sizes.worst_case));
    files.push_back(worst_binary_random(sizes.worst_case));
    files.push_back(worst_runs2(sizes.worst_case));
    return files;
}

}  // namespace qbench
