/*
 * Puts messages and a self-overwriting progress line on one standard error without letting them
 * garble each other. Each printed message first erases the visible line and flushes standard
 * output, so listing rows already printed come out ahead of it. The line's width is kept in a
 * global rather than in the Console, because the signal handler must erase the line without an
 * object. ProgressStart arms the line, ProgressUpdate redraws it at a limited rate, and
 * ProgressEnd disarms and erases it.
 */
#include "console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "quillpack/measure.h"

namespace quillpack::cli {
namespace {

// Work shorter than this shows no progress line at all.
constexpr double PROGRESS_DELAY_SECONDS = 1.0;
// Redraws per second; more only costs terminal output.
constexpr double PROGRESS_INTERVAL_SECONDS = 0.25;

// Width of the visible progress line; the signal handler reads it, so it
// is a sig_atomic_t and the line is erased with spaces of this count.
volatile sig_atomic_t g_progress_width = 0;

using quillpack::measure::Seconds;

// Uses bare write() because the signal handler gets here too, where stdio is not allowed. Partial
// writes are continued; on an error the rest is dropped, as it is only progress display.
void WriteAll(const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(STDERR_FILENO, data, size);
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Blanks the line in pieces of at most 64 spaces: a width of 100 takes 64, then 36. The last
// carriage return leaves the cursor at column 0 for the next text.
void EraseWidth(int width) {
    static const char spaces[] = "                                                                ";
    WriteAll("\r", 1);
    while (width > 0) {
        const int n = width < 64 ? width : 64;
        WriteAll(spaces, static_cast<size_t>(n));
        width -= n;
    }
    WriteAll("\r", 1);
}

int TerminalWidth() {
    winsize ws{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

}  // namespace

int FlushStdout() {
    static int first_error = 0;
    errno = 0;
    // The stream's error flag may stem from an earlier write, with fflush succeeding now and errno
    // still 0; EIO then stands in for the lost reason.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && first_error == 0)
        first_error = errno != 0 ? errno : EIO;
    return first_error;
}

void EraseProgressLineFromSignal() {
    const int width = g_progress_width;
    if (width > 0) EraseWidth(width);
}

Console::Console(int verbosity)
    : verbosity_(verbosity), progress_allowed_(verbosity >= 1 && isatty(STDERR_FILENO) == 1) {}

void Console::Erase() {
    const int width = g_progress_width;
    if (width > 0) {
        g_progress_width = 0;
        EraseWidth(width);
    }
}

void Console::Error(const std::string &file, const std::string &reason) {
    Error(file + ": " + reason);
}

void Console::Error(const std::string &text) {
    Erase();
    FlushStdout();
    std::fprintf(stderr, "quillpack: %s\n", text.c_str());
    status_ = EXIT_ERROR;
}

void Console::Warning(const std::string &file, const std::string &reason) {
    // Set before the verbosity check, so that -q hides the text but not the exit status.
    if (status_ == EXIT_OK) status_ = EXIT_WARNING;
    if (verbosity_ < 1) return;
    Erase();
    FlushStdout();
    std::fprintf(stderr, "quillpack: %s: %s\n", file.c_str(), reason.c_str());
}

void Console::Note(const std::string &file, const std::string &text) {
    if (verbosity_ < 1) return;
    Erase();
    FlushStdout();
    std::fprintf(stderr, "quillpack: %s: %s\n", file.c_str(), text.c_str());
}

void Console::Verbose(const std::string &line) {
    if (verbosity_ < 2) return;
    Erase();
    FlushStdout();
    std::fprintf(stderr, "%s\n", line.c_str());
}

void Console::ProgressStart(const std::string &name, uint64_t total) {
    progress_running_ = progress_allowed_;
    if (!progress_running_) return;
    progress_name_ = name;
    progress_total_ = total;
    start_time_ = Seconds();
    next_draw_ = start_time_ + PROGRESS_DELAY_SECONDS;
}

void Console::ProgressUpdate(uint64_t done) {
    if (!progress_running_) return;
    const double now = Seconds();
    if (now < next_draw_) return;
    next_draw_ = now + PROGRESS_INTERVAL_SECONDS;

    // At least the one-second delay by now, so the divisions below never see zero.
    const double seconds = now - start_time_;
    const double mb = static_cast<double>(done) / 1e6;
    char figures[96];
    if (progress_total_ > 0) {
        const uint64_t percent = done >= progress_total_ ? 100 : done * 100 / progress_total_;
        std::snprintf(figures, sizeof figures, ": %3u%%  %.1f MB  %.1f MB/s",
                      static_cast<unsigned>(percent), mb, mb / seconds);
    } else {
        std::snprintf(figures, sizeof figures, ": %.1f MB  %.1f MB/s", mb, mb / seconds);
    }
    // Keep the line shorter than the terminal so that the carriage return
    // erases it: a long name gives way, the figures stay.
    std::string line = "quillpack: " + progress_name_;
    const size_t room = static_cast<size_t>(TerminalWidth()) - 1;
    const std::string tail = figures;
    if (line.size() + tail.size() > room) {
        // With room 79 and a tail of 30, 46 characters are kept, and 46 + 3 + 30 fills the room
        // exactly. The floor of 11 is the length of "quillpack: ".
        const size_t keep = room > tail.size() + 14 ? room - tail.size() - 3 : 11;
        line = line.substr(0, keep) + "...";
    }
    line += tail;
    if (line.size() > room) line.resize(room);

    const int old_width = g_progress_width;
    std::string text = "\r" + line;
    // Spaces cover what a longer previous line left behind: going from 60 to 50 characters adds
    // 10.
    if (static_cast<int>(line.size()) < old_width)
        text.append(static_cast<size_t>(old_width) - line.size(), ' ');
    WriteAll(text.data(), text.size());
    const int width = static_cast<int>(line.size()) > old_width ? static_cast<int>(line.size()) : old_width;
    g_progress_width = width;
}

void Console::ProgressEnd() {
    progress_running_ = false;
    Erase();
}

}  // namespace quillpack::cli
