// Argument parsing through getopt_long: short options may be bundled (-dc,
// -kfo OUT), long ones take their value after '=' or as the next argument
// and must be written in full, "--" ends the options, and file names may
// stand between options.
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "quillpack/compress.h"
#include "quillpack/container.h"

namespace quillpack::cli {
namespace {

// The defaults and limits in this text are typed by hand, so a change to Options::dict_size,
// Options::chunk_size or the accepted spellings must be made here too.
const char USAGE[] =
    "Usage: quillpack [OPTION]... [FILE]...\n"
    "Compress or decompress FILEs (by default, compress FILE to FILE.cmp).\n"
    "With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "Operations:\n"
    "  -z, --compress     compress (the default)\n"
    "  -d, --decompress   decompress FILE.cmp to FILE\n"
    "  -t, --test         check each file completely (a container's CRCs and sizes,\n"
    "                     a bare stream's structure); write nothing\n"
    "  -l, --list         list each file's format, settings and sizes\n"
    "  -b, --report       compress each FILE in all six settings and report the sizes\n"
    "      --csv          with -b, print the report as CSV records\n"
    "\n"
    "Output:\n"
    "  -c, --stdout       write to standard output and keep the input\n"
    "  -o, --output=OUT   write the one output to OUT (- for standard output)\n"
    "  -k, --keep         keep the input files (the default)\n"
    "      --rm           remove each input file once its output is complete\n"
    "  -f, --force        overwrite existing files; read links, devices and FIFOs;\n"
    "                     write compressed data to a terminal or read it from one\n"
    "      --sparse       when decompressing, leave runs of zero bytes as holes\n"
    "                     (the default for files; standard output only with this)\n"
    "      --no-sparse    write every zero byte\n"
    "\n"
    "Formats: compression writes a checked container (a header, chunks each with\n"
    "a CRC-32, the total size and CRC-32), so that -t and -d catch any damage.\n"
    "-d, -t and -l read it and the bare stream alike, and several of either,\n"
    "one after another, decode whole.  A container cannot be read by programs\n"
    "that read only bare streams nor by earlier builds of quillpack: use --raw\n"
    "for them.\n"
    "      --raw          write the bare stream: no checksum, no size, no chunks\n"
    "      --chunk-size=SIZE  the container's chunk size: a power of two from 64K\n"
    "                     to 64M (K and M are 1024 and 1048576); the default is 1M;\n"
    "                     decompressing takes about twice this in memory with -T1,\n"
    "                     4 x N times this with -T N, and 512M at most in all\n"
    "\n"
    "  -T, --threads=N    use N threads: 0 (the default) for one per core the\n"
    "                     process may run on, 1 for one; the output is the same\n"
    "                     for every N.  For compression, -d and -t of containers,\n"
    "                     and -b (several files at once); a bare stream is decoded\n"
    "                     on one thread\n"
    "\n"
    "Settings (compression only; data decompress by their header):\n"
    "      --binary       code literals as plain bytes (the default)\n"
    "      --ascii        code literals with the text code\n"
    "      --dict=SIZE    dictionary size: 1024, 2048 or 4096 (or 1k, 2k, 4k);\n"
    "                     the default is 4096\n"
    "      --fast         about 2.8 times as fast, some 6% larger: the same format,\n"
    "                     read by every decoder, but not the exact parse's bytes\n"
    "\n"
    "  -q, --quiet        suppress warnings and the progress line\n"
    "  -v, --verbose      report on each file; with -l, show the CRC-32 of the data;\n"
    "                     with -b, show the signed saving too\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "  --                 end the options: every later argument is a FILE\n"
    "\n"
    "Exit status: 0 on success, 1 on an error, 2 when there were only warnings.\n";

// Values of the long options that have no short form.
enum LongOnly : int { RM = 256, ASCII, BINARY, CSV, SPARSE, NO_SPARSE, DICT, RAW, CHUNK_SIZE, FAST };

// The most threads -T takes.
constexpr uint32_t MAX_THREADS = 256;

// The one table of long options.  Their names must be written in full:
// getopt_long's abbreviations are refused after the call.
const option LONG_OPTIONS[] = {
    {"compress", no_argument, nullptr, 'z'},     {"decompress", no_argument, nullptr, 'd'},
    {"uncompress", no_argument, nullptr, 'd'},   {"test", no_argument, nullptr, 't'},
    {"list", no_argument, nullptr, 'l'},         {"report", no_argument, nullptr, 'b'},
    {"csv", no_argument, nullptr, CSV},          {"stdout", no_argument, nullptr, 'c'},
    {"to-stdout", no_argument, nullptr, 'c'},    {"output", required_argument, nullptr, 'o'},
    {"keep", no_argument, nullptr, 'k'},         {"rm", no_argument, nullptr, RM},
    {"force", no_argument, nullptr, 'f'},        {"sparse", no_argument, nullptr, SPARSE},
    {"no-sparse", no_argument, nullptr, NO_SPARSE}, {"binary", no_argument, nullptr, BINARY},
    {"ascii", no_argument, nullptr, ASCII},      {"dict", required_argument, nullptr, DICT},
    {"raw", no_argument, nullptr, RAW},          {"chunk-size", required_argument, nullptr, CHUNK_SIZE},
    {"threads", required_argument, nullptr, 'T'}, {"fast", no_argument, nullptr, FAST},
    {"quiet", no_argument, nullptr, 'q'},        {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},         {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0}};
// '-': file names come back in place, as code 1; ':': a missing value
// comes back as ':' and getopt prints nothing.
const char SHORT_OPTIONS[] = "-:zdtlbckfqvhVo:T:";

// Tells whether a code is one of this program's options. Long-only codes start at 256, above any
// character. The + 2 skips the leading "-:", which sets getopt's mode. Code 0 is ruled out because
// strchr would find the string's terminating NUL, and ':' because it stands after o and T as a
// marker.
bool IsOption(int code) {
    if (code >= 256) return true;
    return code > 0 && code != ':' && std::strchr(SHORT_OPTIONS + 2, code) != nullptr;
}

// "--name" of a long option as written in `text` ("--name" or "--name=value").
std::string LongName(const char *text) {
    // Skips the two dashes. Without an '=' find gives npos and substr keeps the whole rest, so
    // "--dict=2k" and "--dict" both give "dict".
    std::string name = text + 2;
    return name.substr(0, name.find('='));
}

// State of one parse. The options and the error text belong to the caller; each step writes into
// them and returns false once the error text is set, which ends the parse.
struct Parser {
    Options *options;
    std::string *error;
    // Empty until an operation option is seen, which tells the default Compress from an explicit
    // -z.
    std::string operation_flag;  // the option that chose the operation
    // These two are acted on after the whole scan, not where they are met.
    bool help = false;           // -h inside a bundle
    bool version = false;        // -V inside a bundle

    // Returns false so that a caller can set the message and give up in one statement.
    bool fail(const std::string &text) {
        *error = text;
        return false;
    }

    // -d and -t together mean testing; any other pair of operations is
    // ambiguous, so it is refused rather than resolved by position.
    bool set_operation(Operation op, const std::string &flag) {
        Operation current = options->operation;
        // With no operation option so far, the current value is just the default and may be
        // replaced. Repeating the same operation is harmless: -d --uncompress stays Decompress,
        // while -z -d is refused.
        if (operation_flag.empty() || current == op) {
            options->operation = op;
        } else if ((current == Operation::Decompress && op == Operation::Test) ||
                   (current == Operation::Test && op == Operation::Decompress)) {
            // Test is kept whichever of the two came first, so a further -d or -t still passes: -d
            // -t -d ends as Test.
            options->operation = Operation::Test;
        } else {
            return fail("options " + operation_flag + " and " + flag + " cannot be used together");
        }
        // The latest flag is kept for the message, in the user's spelling: after -d -t, a
        // following -l is reported as a clash of -t and -l.
        operation_flag = flag;
        return true;
    }

    // Matches whole spellings from a table instead of parsing a number, so "02048" or "2 k" is
    // refused. When the option is repeated the last valid size stands.
    bool set_dict(const std::string &value) {
        static const struct {
            const char *text;
            uint32_t size;
        } sizes[] = {{"1024", 1024}, {"2048", 2048}, {"4096", 4096}, {"1k", 1024}, {"2k", 2048},
                     {"4k", 4096},   {"1K", 1024},   {"2K", 2048},   {"4K", 4096}};
        for (const auto &s : sizes) {
            if (value == s.text) {
                options->dict_size = s.size;
                return true;
            }
        }
        return fail("invalid dictionary size '" + value + "' (use 1024, 2048 or 4096)");
    }

    // A power of two from 64 KiB to 64 MiB, as a number of bytes or with
    // K or M (KiB, MiB: 1024 and 1048576).
    bool set_chunk_size(const std::string &value) {
        const std::string refusal = "invalid chunk size '" + value +
                                    "' (use a power of two from 64K to 64M)";
        // Counting the digits by hand keeps signs and blanks away from stoull, which would accept
        // them.
        size_t digits = 0;
        while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
        // Nine digits at most keep the shift below in range: 999999999 shifted left by 20 is about
        // 1.05e15, far below the 64-bit limit. No digits at all would make stoull throw.
        if (digits == 0 || digits > 9) return fail(refusal);
        uint64_t size = std::stoull(value.substr(0, digits));
        const std::string unit = value.substr(digits);
        if (unit == "K" || unit == "k" || unit == "KiB")
            size <<= 10;
        else if (unit == "M" || unit == "m" || unit == "MiB")
            size <<= 20;
        else if (!unit.empty())
            return fail(refusal);
        // The range test must come before the cast. "4097M" is 4296015872, which would narrow to
        // 1048576 and pass as 1M. A writer size of 0 is taken as the library refusing the chunk
        // size.
        if (size > UINT32_MAX || quillpack_container_writer_size(static_cast<uint32_t>(size)) == 0)
            return fail(refusal);
        options->chunk_size = static_cast<uint32_t>(size);
        // Lets validate() tell an explicit --chunk-size=1M from the default of the same value.
        options->chunk_size_given = true;
        return true;
    }

    // A thread count: 0 (one per core) or 1 to MAX_THREADS, in decimal.
    bool set_threads(const std::string &value) {
        const std::string refusal = "invalid thread count '" + value + "' (use 0 for one per core, or 1 to " +
                                    std::to_string(MAX_THREADS) + ")";
        // The digit test refuses "-1", which stoul would wrap to a huge number. The length limit
        // keeps the value within even a 32-bit unsigned long, so stoul cannot throw; "007" is
        // accepted as 7.
        if (value.empty() || value.size() > 9 ||
            value.find_first_not_of("0123456789") != std::string::npos)
            return fail(refusal);
        const unsigned long count = std::stoul(value);
        if (count > MAX_THREADS) return fail(refusal);
        options->threads = static_cast<uint32_t>(count);
        return true;
    }

    // One option; `flag` is how the user wrote it.
    bool apply(int code, const std::string &flag, const char *value) {
        // Carries out one option, given as its short letter or its LongOnly value. Settings that
        // simply store a value let the last one win, as with -k and --rm; clashes between
        // different settings wait for validate(). The value is non-null for the options that need
        // one, because a missing value is reported before this call.
        switch (code) {
        case 'z': return set_operation(Operation::Compress, flag);
        case 'd': return set_operation(Operation::Decompress, flag);
        case 't': return set_operation(Operation::Test, flag);
        case 'l': return set_operation(Operation::List, flag);
        case 'b': return set_operation(Operation::Report, flag);
        case 'c': options->to_stdout = true; return true;
        case 'o': return apply_output(value);
        case 'k': options->remove_input = false; return true;
        case RM: options->remove_input = true; return true;
        case 'f': options->force = true; return true;
        case SPARSE: options->sparse = 1; return true;
        case NO_SPARSE: options->sparse = 0; return true;
        case ASCII: options->mode = MODE_ASCII; return true;
        case BINARY: options->mode = MODE_BINARY; return true;
        case DICT: return set_dict(value);
        case RAW: options->raw = true; return true;
        case FAST: options->fast = true; return true;
        case CHUNK_SIZE: return set_chunk_size(value);
        case CSV: options->csv = true; return true;
        case 'T': return set_threads(value);
        case 'q': options->verbosity = 0; return true;
        // The first -v after -q or the default gives 2, and each further one adds 1: -q -v gives
        // 2, -v -v gives 3, and -v -q falls back to 0.
        case 'v': options->verbosity = options->verbosity < 1 ? 2 : options->verbosity + 1; return true;
        case 'h': help = true; return true;
        case 'V': version = true; return true;
        // Reached for a short letter getopt does not know, which the caller takes from optopt.
        default: return fail("invalid option -- '" + std::string(1, static_cast<char>(code)) + "'");
        }
    }

    bool apply_output(const std::string &value) {
        if (value.empty()) return fail("option -o needs a file name");
        // "-o -" becomes the same state as -c and drops an earlier -o name. It therefore meets the
        // rules for -c in validate(): it may go with several files, but not with --rm.
        if (value == "-") {
            options->to_stdout = true;
            options->has_output = false;
            options->output.clear();
        } else {
            options->has_output = true;
            options->output = value;
        }
        return true;
    }

    // Checks combinations once everything has been read, so the result does not depend on the
    // order of the options. It changes nothing in the options.
    bool validate() {
        Options &o = *options;
        // An empty list counts as standard input, because main() adds "-" only after parsing.
        const bool has_stdin = o.files.empty() ||
                               std::find(o.files.begin(), o.files.end(), "-") != o.files.end();
        // Null for Compress and Decompress, the operations that produce an output; a name here
        // means that -o and --rm make no sense.
        const char *op_name = o.operation == Operation::Test     ? "-t"
                              : o.operation == Operation::List   ? "-l"
                              : o.operation == Operation::Report ? "-b"
                                                                 : nullptr;
        if (o.csv && o.operation != Operation::Report) return fail("--csv works only with -b");
        if (o.raw && o.chunk_size_given)
            return fail("--chunk-size cannot be used with --raw (a bare stream has no chunks)");
        if (o.fast && o.operation == Operation::Report)
            return fail("--fast cannot be used with -b (the report is of the exact parse)");
        if (o.operation == Operation::Report && has_stdin)
            return fail("-b needs file names (standard input cannot be read six times)");
        if (o.has_output) {
            if (o.to_stdout) return fail("options -c and -o cannot be used together");
            if (op_name != nullptr)
                return fail(std::string("options ") + op_name + " and -o cannot be used together");
            // An empty list passes: with -o OUT and no file, standard input goes to OUT.
            if (o.files.size() > 1) return fail("-o names one output, but several files were given");
        }
        if (o.remove_input) {
            if (o.to_stdout) return fail("--rm cannot be used with -c");
            if (op_name != nullptr) return fail(std::string("--rm cannot be used with ") + op_name);
        }
        return true;
    }
};

}  // namespace

const char *UsageText() { return USAGE; }

// The fast level is a flag bit added on demand. Keeping it out of `mode` lets --fast and --ascii
// come in either order without one erasing the other.
uint32_t Options::compress_mode() const { return mode | (fast ? QUILLPACK_FAST : 0u); }

// Works in stages: a look for a separate help or version option, the getopt scan, the names after
// "--", help or version from a bundle, then validate(). The scan uses getopt's global variables,
// so two parses must not run at the same time.
ParseOutcome ParseArguments(int argc, char **argv, Options *options, std::string *error) {
    Parser p{options, error, {}};

    // --help and --version win over anything else on the line, even a
    // mistake, as a user asking for help expects.
    for (int i = 1; i < argc; ++i) {
        // After "--" even "--help" is a file name.
        if (std::strcmp(argv[i], "--") == 0) break;
        // Compares whole arguments, so the -h in -dh is not found here; it sets Parser::help in
        // the scan below. Of several separate requests the first one on the line is answered.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return ParseOutcome::Done;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
            std::printf("quillpack %s\n", QUILLPACK_VERSION_STRING);
            return ParseOutcome::Done;
        }
    }

    opterr = 0;
    optind = 0;  // a fresh scan, also when called again
    for (;;) {
        // Reset for each call, since getopt_long sets it just for a long option it has matched; it
        // stays -1 for a short one.
        int index = -1;
        const int code = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, &index);
        if (code == -1) break;
        if (code == 1) {
            // A lone "-" arrives here too. Names are added as they are met, which keeps the files
            // in command-line order.
            options->files.push_back(optarg);
            continue;
        }
        // getopt_long's errors do not say which option, and it takes
        // abbreviations: the option's text settles both.  A '?' is a long
        // option unless optopt is a character that is no option at all.
        const bool is_long = code == ':' ? std::strncmp(argv[optind - 1], "--", 2) == 0
                             : code == '?' ? optopt == 0 || IsOption(optopt)
                                           : index >= 0;
        if (!is_long) {
            // Of the short options just -o and -T take a value, so optopt has two cases to tell
            // apart.
            if (code == ':') {
                *error = optopt == 'T' ? "option -T needs a thread count" : "option -o needs a file name";
                return ParseOutcome::Error;
            }
            const int c = code == '?' ? optopt : code;
            if (!p.apply(c, std::string("-") + static_cast<char>(c), optarg))
                return ParseOutcome::Error;
            continue;
        }
        // The value stands in the next argument when optarg is all of it.
        const bool value_apart =
            code != '?' && code != ':' && optarg != nullptr && optarg == argv[optind - 1];
        // With "--dict 2k" the value is the last argument consumed and the name stands two back
        // from optind; with "--dict=2k" optarg points inside the argument and the name is one
        // back. value_apart compares pointers, not text.
        const std::string name = LongName(argv[optind - (value_apart ? 2 : 1)]);
        // Looks for the exact name, as getopt_long would take "--comp" for "--compress". This
        // comes before the two error codes below, so an abbreviation is reported as unknown even
        // when its value is also wrong.
        const option *known = nullptr;
        for (const option *o = LONG_OPTIONS; o->name != nullptr; ++o)
            if (name == o->name) known = o;
        if (known == nullptr) {
            *error = "unknown option '--" + name + "'";
            return ParseOutcome::Error;
        }
        if (code == ':') {
            *error = "option '--" + name + "' needs a value";
            return ParseOutcome::Error;
        }
        // The name is known by now, so what is left is a value given to an option that takes none,
        // as in "--keep=1".
        if (code == '?') {
            *error = "option '--" + name + "' takes no value";
            return ParseOutcome::Error;
        }
        if (!p.apply(code, "--" + name, optarg)) return ParseOutcome::Error;
    }
    // Names are left here when "--" ended the scan; they are taken as files even when they begin
    // with a dash. Otherwise optind has reached argc and the loop does nothing.
    for (int i = optind; i < argc; ++i) options->files.push_back(argv[i]);
    // A mistake found during the scan has already returned an error, so -dh --bogus fails where
    // --help --bogus prints the help. Clashes that validate() would refuse do not matter here.
    // With both in a bundle, as in -hV, help wins.
    if (p.help || p.version) {
        if (p.help)
            std::fputs(USAGE, stdout);
        else
            std::printf("quillpack %s\n", QUILLPACK_VERSION_STRING);
        return ParseOutcome::Done;
    }
    return p.validate() ? ParseOutcome::Run : ParseOutcome::Error;
}

}  // namespace quillpack::cli
