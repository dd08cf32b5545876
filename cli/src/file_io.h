// File handling of the tool: opening inputs, the library's read and write
// functions, and outputs that appear under their name only when complete.
//
// A file output is written to a new unnamed file in the destination folder
// (O_TMPFILE, owner-only), which Commit links into place; where the file
// system cannot make one, to a hidden temporary file created exclusively
// and renamed into place.  Until then an error or any signal that ends the
// process removes it (an unnamed file goes even on SIGKILL), so nothing
// partial is ever left and an earlier file of that name stays intact.
#ifndef QUILLPACK_CLI_FILE_IO_H
#define QUILLPACK_CLI_FILE_IO_H

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "console.h"

namespace quillpack::cli {

// Name used in messages for the standard streams.
inline constexpr const char *STDIN_NAME = "(stdin)";
inline constexpr const char *STDOUT_NAME = "(stdout)";

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so
// that no file opened later takes its place and gets what is meant for
// that stream.  Call first.
void OpenStandardDescriptors();

// Installs the handlers that remove the temporary file before a signal
// ends the program.  Call once, before any output is opened.
void InstallSignalHandlers();

enum class Outcome {
    Ok,
    Skipped,  // a warning has been given; go on with the next file
    Failed,   // an error has been given; go on with the next file
};

// An open input, closed when it goes (standard input stays open).
struct Input {
    Input() = default;
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input();

    int fd = -1;
    std::string name;  // as given, or STDIN_NAME
    bool is_stdin = false;
    struct stat st{};  // at open
    bool regular = false;
};

// Opens a named input ("-" for standard input).  Directories are always
// skipped; links, devices, FIFOs and sockets are skipped unless
// `allow_nonregular`.  Gives the warning or error itself.  `input` is a
// new Input.
Outcome OpenInput(const std::string &arg, bool allow_nonregular, Console &console, Input *input);

// True when the open input is still as it was opened (size and
// modification time) and, unless `bytes` is null, exactly *bytes long, so
// that what was read is the whole file.  Standard input and non-regular
// inputs pass.
bool InputUnchanged(const Input &input, const uint64_t *bytes);

// Removes the input after its output is complete, if the name still refers
// to the file that was read and the file is still as it was read, all
// `bytes` of it.
void RemoveInput(const Input &input, uint64_t bytes, Console &console);

// Buffered reader of the input.  Bytes at buffer[pos, len) have been read
// from fd but not yet taken, so that the next frame or stream can begin
// with them.
struct Reader {
    static constexpr size_t BUFFER_SIZE = 64 * 1024;
    int fd = -1;
    bool regular = false;         // fd is a regular file: SkipReader seeks
    uint64_t total = 0;           // bytes taken (by the library or the tool)
    int error = 0;                // errno of a failed read
    Console *progress = nullptr;  // updated with `total`
    size_t pos = 0;
    size_t len = 0;
    unsigned char buffer[BUFFER_SIZE];
};

// Makes at least `want` bytes (at most BUFFER_SIZE) available at
// buffer + pos, reading as needed.  Returns how many are available: fewer
// than `want` only at the end of the input or after a read error.
size_t FillReader(Reader *reader, size_t want);
// Takes `n` of the available bytes.
void ConsumeReader(Reader *reader, size_t n);
// Passes over `n` bytes without handing them to anyone: by seeking on a
// regular file, else by reading.  Returns the bytes passed over, fewer
// than `n` at the end of the input or after a read error.
uint64_t SkipReader(Reader *reader, uint64_t n);

// Buffered writer of the output; with fd -1 it only counts.
struct Writer {
    static constexpr size_t BUFFER_SIZE = 64 * 1024;
    int fd = -1;
    uint64_t total = 0;     // bytes taken
    int error = 0;          // errno of a failed write
    bool want_crc = false;  // keep a CRC-32 of what is taken
    // Skip over blocks of zero bytes instead of writing them, leaving
    // holes; only for a regular file at its end (see FinishWriter).
    bool sparse = false;
    bool ends_in_hole = false;  // the last block flushed was skipped
    uint32_t crc = 0xFFFFFFFFu;
    size_t len = 0;
    unsigned char buffer[BUFFER_SIZE];
};

// The library's opaque parameter: one input and one output.
struct Stream {
    Reader in;
    Writer out;
    // Resets the counters and errors for a new file.
    void Reset(int in_fd, int out_fd, Console *progress);
};

// The library's ReadFn over Stream::in.  A read error is recorded in
// in.error and ends the input; so does an earlier write error, since the
// compressor would otherwise go on to the end of a large input for nothing.
uint32_t ReadFunction(unsigned char *buffer, uint32_t *size, void *param);
// The library's WriteFn over Stream::out.  A failed write is recorded in
// out.error and makes this and every later call take nothing, which the
// decoder sees and the compressor does not.
uint32_t WriteFunction(unsigned char *buffer, uint32_t *size, void *param);
// Takes `n` bytes of output, as WriteFunction does; false once a write has
// failed.
bool PutWriter(Writer *writer, const unsigned char *data, size_t n);
// Writes out what is buffered; false (with `error` set) on failure.
bool FlushWriter(Writer *writer);
// Flushes, and gives a sparse output that ends in a hole its full size.
bool FinishWriter(Writer *writer);
// True when `fd` is a regular file open without O_APPEND and positioned at
// its end, so that seeking ahead and truncating up make exactly the zeros
// that writing would.
bool CanWriteSparse(int fd);

class Output {
public:
    Output() = default;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    ~Output();

    // Opens standard output (an empty `path`) or `path`; `named` tells
    // that the user gave `path` with -o.  Refuses, with an error: the
    // input's own file; a directory; any other existing name without
    // `force` (which replaces it, a symbolic link itself included);
    // compressed data to a terminal without `force` (`compressed` tells
    // which data this is).  Only a name given with -o is written in place,
    // when it leads to a character device or FIFO (or, with `force`, is a
    // block device); a link to what standard output is writes there.
    Outcome Open(const std::string &path, bool named, bool force, bool compressed,
                 const Input &input, Console &console);

    int fd() const { return fd_; }
    // True for a new file of our own (not standard output, a device or a FIFO).
    bool is_new_file() const { return new_file_; }
    // True once Commit has put such a file under its final name.
    bool committed() const { return committed_; }
    const std::string &name() const { return name_; }

    // Finishes a new file: gives it the input's permission bits (without
    // set-user-ID and the like) and timestamps, then puts it in place.
    // With `sync` the data and the name are on disk before this returns.
    bool Commit(const Input &input, bool force, bool sync, Console &console);

    // Removes the temporary file, if any.
    void Abort();

private:
    Outcome OpenStdout(const std::string &name, bool force, bool compressed, const Input &input,
                       Console &console);
    Outcome OpenInPlace(const std::string &path, bool force, bool compressed, const Input &input,
                        Console &console);
    // Gives the unnamed file its final name; -1 with errno on failure.
    int LinkIntoPlace(bool force);

    int fd_ = -1;
    std::string name_;       // as shown in messages
    std::string path_;       // final name of a new file
    std::string temp_path_;  // empty unless a hidden temporary file is open
    bool is_stdout_ = false;
    bool new_file_ = false;  // fd_ is a new file of our own
    bool unnamed_ = false;   // ... made with O_TMPFILE
    bool committed_ = false;
};

// The errno text, e.g. "No such file or directory".
std::string ErrorText(int error);

}  // namespace quillpack::cli

#endif
