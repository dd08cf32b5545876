#include "codec.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "file_io.h"
#include "frames.h"
#include "quillpack/compress.h"
#include "quillpack/container.h"

namespace quillpack::cli {
namespace {

constexpr char SUFFIX[] = ".cmp";
constexpr size_t SUFFIX_LENGTH = sizeof SUFFIX - 1;

// FILE.cmp: a file name with something before the suffix.
bool HasSuffix(const std::string &name) {
    const std::string base = std::filesystem::path(name).filename();
    return base.size() > SUFFIX_LENGTH &&
           base.compare(base.size() - SUFFIX_LENGTH, SUFFIX_LENGTH, SUFFIX) == 0;
}

constexpr const char *TERMINAL_INPUT_REFUSAL =
    "compressed data not read from a terminal (use -f to force)";
constexpr const char *CHANGED_ERROR = "file changed while it was being read";
constexpr const char *BARE_TEST_NOTE =
    "a bare stream carries no checksum, so only its structure was checked";

uint64_t ProgressTotal(const Input &input) {
    if (!input.regular) return 0;
    const off_t size = input.st.st_size;
    const off_t at = lseek(input.fd, 0, SEEK_CUR);  // standard input may start midway
    return at >= 0 && at < size ? static_cast<uint64_t>(size - at) : 0;
}

std::string SizeChange(uint64_t from, uint64_t to) {
    return std::to_string(from) + " -> " + std::to_string(to) + " bytes";
}

const char *ModeName(uint32_t mode) { return mode == MODE_ASCII ? "ASCII" : "Binary"; }

// A chunk size (a power of two from 64 KiB) as "64K" or "1M".
std::string ChunkSizeText(uint32_t size) {
    return size >= (1u << 20) ? std::to_string(size >> 20) + "M" : std::to_string(size >> 10) + "K";
}

// A listing's setting: "-" when nothing listed has it, "mixed" when the
// frames and streams differ in it.
template <typename Text>
std::string SettingText(uint32_t value, Text text) {
    if (value == 0) return "-";
    if (value == UINT32_MAX) return "mixed";
    return text(value);
}

// Compresses work.stream.in to work.stream.out, as a container or as a bare
// stream, on `threads` threads (one: on this thread alone).
MembersOutcome CompressInput(Work &work, const Options &options, uint32_t threads) {
    Stream &stream = work.stream;
    const ParallelCall call(stream, threads);
    uint32_t result;
    if (options.raw) {
        // The stream's bytes depend on what the work area holds; a clean
        // one makes each file's stream the same as when it is compressed
        // alone.  A container's bytes do not depend on it.
        std::memset(&work.compress, 0, sizeof work.compress);
        result = quillpack_parallel_compress_read(ReadFunction, WriteFunction, &stream, &work.compress,
                                                  options.compress_mode(), options.dict_size, call.options(),
                                                  nullptr);
    } else {
        result = quillpack_parallel_container_compress(ReadFunction, WriteFunction, &stream,
                                                       options.compress_mode(), options.dict_size,
                                                       options.chunk_size, call.options(), nullptr);
    }
    // Apart from memory, the only failure left after the options' checks
    // is the writer's, which stream.out records.
    MembersOutcome outcome;
    if (result == QUILLPACK_NO_MEMORY) {
        outcome.kind = MembersOutcome::Fault;
        outcome.fault = ErrorText(ENOMEM);
    }
    return outcome;
}

}  // namespace

std::string SavedText(uint64_t original, uint64_t compressed) {
    if (original == 0) return "-";
    const double saved = 100.0 * (static_cast<double>(original) - static_cast<double>(compressed)) /
                         static_cast<double>(original);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", saved);
    return text;
}

void ProcessFile(const Options &options, const std::string &file, Console &console) {
    const bool compress = options.operation == Operation::Compress;
    const bool test = options.operation == Operation::Test;
    const bool to_stdout = options.to_stdout || (!options.has_output && file == "-");
    // Links, devices and FIFOs are read when nothing is replaced by the
    // result: the output is a stream, or there is no output at all.
    const bool allow_nonregular = options.force || to_stdout || test;

    Input input;
    if (OpenInput(file, allow_nonregular, console, &input) != Outcome::Ok) return;

    if (!compress && !options.force && isatty(input.fd) == 1) {
        console.Error(input.name, TERMINAL_INPUT_REFUSAL);
        return;
    }

    std::string out_path;  // empty: standard output
    if (!test && !to_stdout) {
        if (options.has_output) {
            out_path = options.output;
        } else if (compress) {
            if (HasSuffix(file) && !options.force) {
                console.Warning(file, std::string("already has ") + SUFFIX + " suffix -- unchanged");
                return;
            }
            out_path = file + SUFFIX;
        } else {
            if (!HasSuffix(file)) {
                console.Warning(file, "unknown suffix -- ignored");
                return;
            }
            out_path = file.substr(0, file.size() - SUFFIX_LENGTH);
        }
    }

    Work &work = TheWork();
    Stream &stream = work.stream;
    Output output;
    if (!test) {
        if (output.Open(out_path, options.has_output, options.force, compress, input, console) !=
            Outcome::Ok)
            return;
    }
    stream.Reset(input.fd, test ? -1 : output.fd(), &console);
    // Decompressed data may hold long runs of zeros; a new file of our own
    // gets them as holes unless told not to, standard output only if told.
    if (!compress && !test && options.sparse != 0)
        stream.out.sparse = (options.sparse == 1 || output.is_new_file()) && CanWriteSparse(output.fd());

    console.ProgressStart(input.name, ProgressTotal(input));
    // Threads beyond the work a regular file can hold are not started: a
    // container has a chunk per chunk size, a bare stream is cut into
    // parts of 1 MiB (under two of them it is one), and a compressed chunk
    // of very compressible data takes a few hundred bytes.  The output is
    // the same with any count; this only saves starting idle threads.
    uint32_t threads = ThreadCount(options.threads);
    if (const uint64_t size = ProgressTotal(input); input.regular && threads > 1) {
        const uint64_t per_thread = !compress ? 16384 : options.raw ? (1u << 20) : options.chunk_size;
        uint64_t work_units = (size + per_thread - 1) / per_thread;
        if (compress && options.raw && work_units < 2) work_units = 1;
        if (work_units < threads) threads = static_cast<uint32_t>(work_units < 1 ? 1 : work_units);
    }
    const MembersOutcome outcome = compress ? CompressInput(work, options, threads)
                                            : DecodeMembers(work, threads);
    // An input that fails before its first byte leaves no output at all,
    // not even the stream's header on standard output.
    const bool read_nothing = stream.in.error != 0 && stream.in.total == 0;
    if (stream.out.fd >= 0 && stream.out.error == 0 && !read_nothing) FinishWriter(&stream.out);
    console.ProgressEnd();

    // The first fault is the one to report: the rest follow from it.
    const std::string &out_name = test ? input.name : output.name();
    bool ok = false;
    if (stream.in.error != 0) {
        console.Error(input.name, ErrorText(stream.in.error));
    } else if (stream.out.error != 0) {
        console.Error(out_name, ErrorText(stream.out.error));
    } else if (outcome.kind == MembersOutcome::Fault) {
        console.Error(input.name, outcome.fault);
    } else if (!InputUnchanged(input, &stream.in.total)) {
        console.Error(input.name, CHANGED_ERROR);
    } else {
        ok = true;
    }
    if (!ok) {
        output.Abort();
        return;
    }

    if (!test && !output.Commit(input, options.force, options.remove_input, console)) return;
    // Only a new file of our own, on disk under its name, stands for the
    // input; a device, a FIFO or standard output keeps nothing.
    if (options.remove_input) {
        if (output.committed())
            RemoveInput(input, stream.in.total, console);
        else if (!test)
            console.Note(input.name, "not removed, as its output is not a new file (--rm)");
    }

    if (test && outcome.streams > 0) console.Note(input.name, BARE_TEST_NOTE);
    if (outcome.capped_threads > 0)
        console.Verbose(input.name + ": " + std::to_string(outcome.capped_threads) +
                        " threads for its " + ChunkSizeText(outcome.capped_chunk_size) +
                        " chunks, to keep them within " +
                        std::to_string(QUILLPACK_PARALLEL_MEMORY_DEFAULT >> 20) + " MiB");
    if (test) {
        console.Verbose(input.name + ": OK");
    } else if (compress) {
        std::string note = input.name + ": " + SizeChange(stream.in.total, stream.out.total);
        if (stream.in.total > 0) note += " (" + SavedText(stream.in.total, stream.out.total) + " saved)";
        console.Verbose(note + " -> " + out_name);
    } else {
        console.Verbose(input.name + ": " + SizeChange(stream.in.total, stream.out.total) + " -> " +
                        out_name);
    }
}

void ListFile(const Options &options, const std::string &file, Console &console, ListState *state) {
    Input input;
    if (OpenInput(file, true, console, &input) != Outcome::Ok) return;
    if (!options.force && isatty(input.fd) == 1) {
        console.Error(input.name, TERMINAL_INPUT_REFUSAL);
        return;
    }

    Work &work = TheWork();
    Stream &stream = work.stream;
    stream.Reset(input.fd, -1, &console);
    const bool with_crc = console.verbose();
    state->with_crc = with_crc;
    Listing listing;
    console.ProgressStart(input.name, ProgressTotal(input));
    const MembersOutcome outcome = ListMembers(work, with_crc, &listing);
    console.ProgressEnd();

    if (stream.in.error != 0) {
        console.Error(input.name, ErrorText(stream.in.error));
        return;
    }
    if (outcome.kind == MembersOutcome::Fault) {
        console.Error(input.name, outcome.fault);
        return;
    }

    if (!state->heading_printed) {
        std::printf("%-9s %5s %-7s %-6s %10s %5s %13s %13s %8s", "format", "parts", "checked", "mode",
                    "dictionary", "chunk", "compressed", "original", "saved");
        if (with_crc) std::printf(" %8s", "crc32");
        std::printf("  name\n");
        state->heading_printed = true;
    }
    const bool frames = outcome.frames > 0, streams = outcome.streams > 0;
    const char *format = frames && streams ? "mixed" : frames ? "container" : "bare";
    const char *checked = frames && streams ? "partly" : frames ? "yes" : "no";
    const std::string mode = SettingText(listing.mode, [](uint32_t m) -> std::string {
        return ModeName(m - 1);
    });
    const std::string dict = SettingText(listing.dict_size, [](uint32_t d) { return std::to_string(d); });
    const std::string chunk = SettingText(listing.chunk_size, ChunkSizeText);
    std::printf("%-9s %5d %-7s %-6s %10s %5s %13" PRIu64 " %13" PRIu64 " %8s", format,
                outcome.frames + outcome.streams, checked, mode.c_str(), dict.c_str(), chunk.c_str(),
                listing.compressed, listing.original,
                SavedText(listing.original, listing.compressed).c_str());
    if (with_crc) std::printf(" %08" PRIX32, listing.crc);
    std::printf("  %s\n", input.name.c_str());
    state->rows += 1;
    state->compressed += listing.compressed;
    state->original += listing.original;
}

void ListTotals(const ListState &state) {
    if (state.rows < 2) return;
    std::printf("%-9s %5s %-7s %-6s %10s %5s %13" PRIu64 " %13" PRIu64 " %8s", "", "", "", "", "", "",
                state.compressed, state.original, SavedText(state.original, state.compressed).c_str());
    if (state.with_crc) std::printf(" %8s", "");
    std::printf("  (totals)\n");
}

}  // namespace quillpack::cli
