// What the tool says on standard error: errors, warnings, verbose notes and
// the progress line, and the exit status they add up to.
#ifndef QUILLPACK_CLI_CONSOLE_H
#define QUILLPACK_CLI_CONSOLE_H

#include <cstdint>
#include <string>

namespace quillpack::cli {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_ERROR = 1;
inline constexpr int EXIT_WARNING = 2;

class Console {
public:
    explicit Console(int verbosity);

    // "quillpack: FILE: reason"; the exit status becomes 1.
    void Error(const std::string &file, const std::string &reason);
    // The same for an error that concerns no one file.
    void Error(const std::string &text);
    // "quillpack: FILE: reason", hidden by -q; the exit status becomes 2
    // unless an error made it 1.
    void Warning(const std::string &file, const std::string &reason);
    // "quillpack: FILE: text", hidden by -q; the exit status stays.
    void Note(const std::string &file, const std::string &text);
    // Makes the exit status 1 for an error already shown otherwise.
    void MarkError() { status_ = EXIT_ERROR; }
    // A note for -v.
    void Verbose(const std::string &line);
    bool verbose() const { return verbosity_ >= 2; }

    int ExitStatus() const { return status_; }

    // The progress line, shown only on a terminal, without -q, and once the
    // work has taken more than a second.  `total` 0 means unknown.
    void ProgressStart(const std::string &name, uint64_t total);
    void ProgressUpdate(uint64_t done);
    // A new name or total for the running line; its timing goes on.
    void ProgressRename(const std::string &name) { progress_name_ = name; }
    void ProgressTotal(uint64_t total) { progress_total_ = total; }
    void ProgressEnd();

private:
    void Erase();

    int verbosity_;
    int status_ = EXIT_OK;
    bool progress_allowed_;
    std::string progress_name_;
    uint64_t progress_total_ = 0;
    bool progress_running_ = false;
    double start_time_ = 0;
    double next_draw_ = 0;
};

// Flushes standard output.  Returns 0, or the errno of the first failed
// flush of this process, so that the reason survives later flushes.
int FlushStdout();

// Erases a visible progress line; safe to call from a signal handler.
void EraseProgressLineFromSignal();

}  // namespace quillpack::cli

#endif
