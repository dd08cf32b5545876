// Argument parsing: short options may be bundled (-dc, -kfo OUT), long ones
// take their value after '=' or as the next argument, "--" ends the options,
// and file names may stand between options.
#include "options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "quillpack/compress.h"

namespace quillpack::cli {
namespace {

const char USAGE[] =
    "Usage: quillpack [OPTION]... [FILE]...\n"
    "Compress or decompress FILEs (by default, compress FILE to FILE.cmp).\n"
    "With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "Operations:\n"
    "  -z, --compress     compress (the default)\n"
    "  -d, --decompress   decompress FILE.cmp to FILE\n"
    "  -t, --test         check that each stream decodes completely; write nothing\n"
    "  -l, --list         list each stream's settings and sizes\n"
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
    "Stream settings (compression only; a stream decompresses by its header):\n"
    "      --binary       code literals as plain bytes (the default)\n"
    "      --ascii        code literals with the text code\n"
    "      --dict=SIZE    dictionary size: 1024, 2048 or 4096 (or 1k, 2k, 4k);\n"
    "                     the default is 4096\n"
    "\n"
    "  -q, --quiet        suppress warnings and the progress line\n"
    "  -v, --verbose      report on each file; with -l, show the CRC-32 of the data;\n"
    "                     with -b, show the signed saving and measure speeds too\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "  --                 end the options: every later argument is a FILE\n"
    "\n"
    "Exit status: 0 on success, 1 on an error, 2 when there were only warnings.\n";

struct Parser {
    Options *options;
    std::string *error;
    std::string operation_flag;  // the option that chose the operation
    bool help = false;           // -h inside a bundle
    bool version = false;        // -V inside a bundle

    bool fail(const std::string &text) {
        *error = text;
        return false;
    }

    // -d and -t together mean testing; any other pair of operations is
    // ambiguous, so it is refused rather than resolved by position.
    bool set_operation(Operation op, const std::string &flag) {
        Operation current = options->operation;
        if (operation_flag.empty() || current == op) {
            options->operation = op;
        } else if ((current == Operation::Decompress && op == Operation::Test) ||
                   (current == Operation::Test && op == Operation::Decompress)) {
            options->operation = Operation::Test;
        } else {
            return fail("options " + operation_flag + " and " + flag + " cannot be used together");
        }
        operation_flag = flag;
        return true;
    }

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

    // Options without a value.  `flag` is how the user wrote it.
    bool apply_flag(char c, const std::string &flag) {
        switch (c) {
        case 'z': return set_operation(Operation::Compress, flag);
        case 'd': return set_operation(Operation::Decompress, flag);
        case 't': return set_operation(Operation::Test, flag);
        case 'l': return set_operation(Operation::List, flag);
        case 'b': return set_operation(Operation::Report, flag);
        case 'c': options->to_stdout = true; return true;
        case 'k': options->remove_input = false; return true;
        case 'f': options->force = true; return true;
        case 'q': options->verbosity = 0; return true;
        case 'v': options->verbosity = options->verbosity < 1 ? 2 : options->verbosity + 1; return true;
        case 'h': help = true; return true;
        case 'V': version = true; return true;
        default: return fail("invalid option -- '" + std::string(1, c) + "'");
        }
    }

    bool apply_output(const std::string &value) {
        if (value.empty()) return fail("option -o needs a file name");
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

    // One long option; `next` is the following argument, consumed by options
    // that take a value written apart.
    bool apply_long(const std::string &arg, const char *next, bool *used_next) {
        std::string name = arg.substr(2);
        std::string value;
        bool has_value = false;
        const size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_value = true;
        }

        static const struct {
            const char *name;
            char flag;
        } flags[] = {{"compress", 'z'}, {"decompress", 'd'}, {"uncompress", 'd'}, {"test", 't'},
                     {"list", 'l'},     {"report", 'b'},     {"stdout", 'c'},     {"to-stdout", 'c'},
                     {"keep", 'k'},     {"force", 'f'},      {"quiet", 'q'},      {"verbose", 'v'}};
        for (const auto &f : flags) {
            if (name == f.name) {
                if (has_value) return fail("option '--" + name + "' takes no value");
                return apply_flag(f.flag, "--" + name);
            }
        }
        if (name == "rm" || name == "ascii" || name == "binary" || name == "csv" || name == "help" ||
            name == "version" || name == "sparse" || name == "no-sparse") {
            if (has_value) return fail("option '--" + name + "' takes no value");
            if (name == "rm") options->remove_input = true;
            if (name == "sparse") options->sparse = 1;
            if (name == "no-sparse") options->sparse = 0;
            if (name == "ascii") options->mode = MODE_ASCII;
            if (name == "binary") options->mode = MODE_BINARY;
            if (name == "csv") options->csv = true;
            return true;  // --help and --version are handled before parsing
        }
        if (name == "output" || name == "dict") {
            if (!has_value) {
                if (next == nullptr) return fail("option '--" + name + "' needs a value");
                value = next;
                *used_next = true;
            }
            return name == "output" ? apply_output(value) : set_dict(value);
        }
        return fail("unknown option '--" + name + "'");
    }

    bool validate() {
        Options &o = *options;
        const bool has_stdin = o.files.empty() ||
                               std::find(o.files.begin(), o.files.end(), "-") != o.files.end();
        const char *op_name = o.operation == Operation::Test     ? "-t"
                              : o.operation == Operation::List   ? "-l"
                              : o.operation == Operation::Report ? "-b"
                                                                 : nullptr;
        if (o.csv && o.operation != Operation::Report) return fail("--csv works only with -b");
        if (o.operation == Operation::Report && has_stdin)
            return fail("-b needs file names (standard input cannot be read six times)");
        if (o.has_output) {
            if (o.to_stdout) return fail("options -c and -o cannot be used together");
            if (op_name != nullptr)
                return fail(std::string("options ") + op_name + " and -o cannot be used together");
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

ParseOutcome ParseArguments(int argc, char **argv, Options *options, std::string *error) {
    Parser p{options, error, {}};

    // --help and --version win over anything else on the line, even a
    // mistake, as a user asking for help expects.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return ParseOutcome::Done;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
            std::printf("quillpack %s\n", QUILLPACK_VERSION_STRING);
            return ParseOutcome::Done;
        }
    }

    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (options_ended || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            options->files.push_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg[1] == '-') {
            bool used_next = false;
            if (!p.apply_long(arg, next, &used_next)) return ParseOutcome::Error;
            if (used_next) ++i;
        } else {
            for (size_t k = 1; k < arg.size(); ++k) {
                const char c = arg[k];
                if (c == 'o') {
                    // The rest of the bundle, or else the next argument.
                    std::string value = arg.substr(k + 1);
                    if (value.empty()) {
                        if (next == nullptr) {
                            *error = "option -o needs a file name";
                            return ParseOutcome::Error;
                        }
                        value = next;
                        ++i;
                    }
                    if (!p.apply_output(value)) return ParseOutcome::Error;
                    break;
                }
                std::string flag = "-";
                flag += c;
                if (!p.apply_flag(c, flag)) return ParseOutcome::Error;
            }
        }
    }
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
