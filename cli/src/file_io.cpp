#include "file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "quillpack/compress.h"

namespace quillpack::cli {
namespace {

// The temporary file a signal must remove.  Set and cleared only while the
// signals are blocked, so the handler never sees a name that is not ours.
std::atomic<const char *> g_cleanup_path{nullptr};
static_assert(std::atomic<const char *>::is_always_lock_free, "read in a signal handler");

// Every signal whose default action ends the process and that can be
// caught, but the faults of the program itself (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT, SIGTRAP, SIGSYS), after which nothing is done.  The
// real-time signals are added when the handlers are installed.
const int CLEANUP_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGALRM,
                               SIGUSR1, SIGUSR2, SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF,
                               SIGPOLL, SIGPWR,  SIGSTKFLT};

// The cleanup signals, real-time ones included; set once, before any
// output is opened.
sigset_t g_cleanup_set;

template <typename Each>
void ForEachCleanupSignal(Each each) {
    for (int sig : CLEANUP_SIGNALS) each(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) each(sig);
}

void OnSignal(int sig) {
    const char *path = g_cleanup_path.load();
    if (path != nullptr) unlink(path);
    EraseProgressLineFromSignal();
    // Die of the signal itself, so that the parent sees how we ended.
    signal(sig, SIG_DFL);
    raise(sig);
}

// Blocks the cleanup signals for the life of the object.
class SignalBlock {
public:
    SignalBlock() { pthread_sigmask(SIG_BLOCK, &g_cleanup_set, &saved_); }
    ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalBlock(const SignalBlock &) = delete;
    SignalBlock &operator=(const SignalBlock &) = delete;

private:
    sigset_t saved_;
};

mode_t ProcessUmask() {
    static const mode_t mask = [] {
        const mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
}

bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Gives the finished output the input's owner where allowed, its permission
// bits without set-user-ID, set-group-ID and sticky, and its timestamps.
// Failures leave the file owner-only, which is safe, so they are not fatal.
void ApplyMetadata(int fd, const Input &input) {
    if (input.is_stdin || !input.regular) {
        (void)fchmod(fd, 0666 & ~ProcessUmask());
        return;
    }
    mode_t mode = input.st.st_mode & 0777;
    if (fchown(fd, input.st.st_uid, input.st.st_gid) != 0)
        (void)fchown(fd, static_cast<uid_t>(-1), input.st.st_gid);
    struct stat now;
    if (fstat(fd, &now) != 0 || now.st_gid != input.st.st_gid) {
        // Another group owns the output: it gets no more than others do.
        mode = (mode & ~static_cast<mode_t>(070)) | (mode & 070 & ((mode & 07) << 3));
    }
    (void)fchmod(fd, mode);
    const struct timespec times[2] = {input.st.st_atim, input.st.st_mtim};
    (void)futimens(fd, times);
}

// Renames without replacing an existing file, even one that appeared after
// the check in Output::Open.  Falls back to a hard link where the file
// system lacks the flag, and to a plain check where it lacks hard links.
int RenameNoReplace(const char *from, const char *to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    if (link(from, to) == 0) {
        unlink(from);
        return 0;
    }
    if (errno == EEXIST) return -1;
    struct stat st;
    if (lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from, to);
}

void SyncFolder(const std::string &path) {
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (dir.empty()) dir = ".";
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)fsync(fd);
        close(fd);
    }
}

// "dir/.name.XXXXXX" beside the output, shorter where the name is long.
std::string TempTemplate(const std::string &path) {
    const std::filesystem::path output(path);
    std::string base = output.filename();
    constexpr size_t SUFFIX = 8;  // the leading dot and ".XXXXXX"
    if (base.size() + SUFFIX > NAME_MAX) base = "quillpack";
    return output.parent_path() / ("." + base + ".XXXXXX");
}

}  // namespace

std::string ErrorText(int error) { return std::strerror(error); }

void OpenStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // Opened the wrong way round, so that reading standard input or
        // writing standard output still fails as on a closed descriptor;
        // open() takes the lowest free number, which is this one.
        const int flags = fd == STDIN_FILENO ? O_WRONLY : O_RDONLY;
        const int got = open("/dev/null", flags);
        if (got != fd) {
            // Without it a file opened later would become this stream.
            if (got >= 0) close(got);
            std::_Exit(EXIT_ERROR);
        }
    }
}

void InstallSignalHandlers() {
    sigemptyset(&g_cleanup_set);
    ForEachCleanupSignal([](int sig) { sigaddset(&g_cleanup_set, sig); });
    ForEachCleanupSignal([](int sig) {
        struct sigaction old{};
        if (sigaction(sig, nullptr, &old) != 0) return;
        if (old.sa_handler == SIG_IGN) return;  // e.g. under nohup: stay immune
        struct sigaction sa{};
        sa.sa_handler = OnSignal;
        sa.sa_mask = g_cleanup_set;
        sigaction(sig, &sa, nullptr);
    });
    (void)ProcessUmask();
}

Outcome OpenInput(const std::string &arg, bool allow_nonregular, Console &console, Input *input) {
    if (arg == "-") {
        input->fd = STDIN_FILENO;
        input->is_stdin = true;
        input->name = STDIN_NAME;
        if (fstat(STDIN_FILENO, &input->st) != 0) {
            console.Error(input->name, ErrorText(errno));
            return Outcome::Failed;
        }
        input->regular = S_ISREG(input->st.st_mode);
        return Outcome::Ok;
    }

    input->name = arg;
    struct stat st;
    if (lstat(arg.c_str(), &st) != 0) {
        console.Error(arg, ErrorText(errno));
        return Outcome::Failed;
    }
    if (S_ISDIR(st.st_mode)) {
        console.Warning(arg, "is a directory -- ignored");
        return Outcome::Skipped;
    }
    if (!S_ISREG(st.st_mode) && !allow_nonregular) {
        console.Warning(arg, S_ISLNK(st.st_mode) ? "is a symbolic link -- ignored"
                                                 : "is not a regular file -- ignored");
        return Outcome::Skipped;
    }

    // O_NOFOLLOW: the name must not turn into a link between lstat and open.
    const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC | (allow_nonregular ? 0 : O_NOFOLLOW);
    const int fd = open(arg.c_str(), flags);
    if (fd < 0) {
        console.Error(arg, ErrorText(errno));
        return Outcome::Failed;
    }
    if (fstat(fd, &input->st) != 0) {
        console.Error(arg, ErrorText(errno));
        close(fd);
        return Outcome::Failed;
    }
    if (S_ISDIR(input->st.st_mode) || (!S_ISREG(input->st.st_mode) && !allow_nonregular)) {
        console.Warning(arg, S_ISDIR(input->st.st_mode) ? "is a directory -- ignored"
                                                        : "is not a regular file -- ignored");
        close(fd);
        return Outcome::Skipped;
    }
    input->fd = fd;
    input->regular = S_ISREG(input->st.st_mode);
    return Outcome::Ok;
}

Input::~Input() {
    if (fd >= 0 && !is_stdin) close(fd);
}

bool InputUnchanged(const Input &input, const uint64_t *bytes) {
    if (input.is_stdin || !input.regular) return true;
    struct stat now;
    if (fstat(input.fd, &now) != 0) return false;
    if (bytes != nullptr && static_cast<uint64_t>(now.st_size) != *bytes) return false;
    return now.st_size == input.st.st_size &&
           now.st_mtim.tv_sec == input.st.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == input.st.st_mtim.tv_nsec;
}

void RemoveInput(const Input &input, uint64_t bytes, Console &console) {
    if (input.is_stdin || !input.regular) return;
    // Lines appended while the output was being synced are in the input
    // only: keep it.
    if (!InputUnchanged(input, &bytes)) {
        console.Warning(input.name, "changed after it was read -- not removed");
        return;
    }
    struct stat now;
    if (lstat(input.name.c_str(), &now) != 0) {
        if (errno != ENOENT) console.Error(input.name, ErrorText(errno));
        return;  // already gone: nothing left to remove
    }
    if (S_ISLNK(now.st_mode)) {
        console.Warning(input.name, "is a symbolic link -- not removed");
        return;
    }
    if (!SameFile(now, input.st)) {
        console.Warning(input.name, "replaced while being read -- not removed");
        return;
    }
    if (unlink(input.name.c_str()) != 0) console.Error(input.name, ErrorText(errno));
}

void Stream::Reset(int in_fd, int out_fd, Console *progress) {
    in.fd = in_fd;
    struct stat st;
    in.regular = in_fd >= 0 && fstat(in_fd, &st) == 0 && S_ISREG(st.st_mode);
    in.total = 0;
    in.error = 0;
    in.progress = progress;
    in.pos = in.len = 0;
    out.fd = out_fd;
    out.total = 0;
    out.error = 0;
    out.want_crc = false;
    out.sparse = false;
    out.ends_in_hole = false;
    out.crc = 0xFFFFFFFFu;
    out.len = 0;
}

size_t FillReader(Reader *r, size_t want) {
    if (want > Reader::BUFFER_SIZE) want = Reader::BUFFER_SIZE;
    if (r->len - r->pos >= want || r->error != 0) return r->len - r->pos;
    if (r->pos > 0) {
        std::memmove(r->buffer, r->buffer + r->pos, r->len - r->pos);
        r->len -= r->pos;
        r->pos = 0;
    }
    while (r->len < want) {
        ssize_t n;
        do {
            n = read(r->fd, r->buffer + r->len, Reader::BUFFER_SIZE - r->len);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            r->error = errno;
            break;
        }
        if (n == 0) break;
        r->len += static_cast<size_t>(n);
    }
    return r->len - r->pos;
}

void ConsumeReader(Reader *r, size_t n) {
    r->pos += n;
    r->total += n;
    if (r->progress != nullptr && n > 0) r->progress->ProgressUpdate(r->total);
}

uint64_t SkipReader(Reader *r, uint64_t n) {
    const uint64_t buffered = std::min<uint64_t>(n, r->len - r->pos);
    ConsumeReader(r, static_cast<size_t>(buffered));
    uint64_t left = n - buffered;
    if (left > 0 && r->regular && r->error == 0) {
        // Seeking never fails at the end of a file, so the size says how
        // far the data goes.
        struct stat st;
        const off_t at = lseek(r->fd, 0, SEEK_CUR);
        if (at >= 0 && fstat(r->fd, &st) == 0) {
            const uint64_t there = st.st_size > at ? static_cast<uint64_t>(st.st_size - at) : 0;
            const uint64_t step = std::min(left, there);
            if (lseek(r->fd, static_cast<off_t>(step), SEEK_CUR) >= 0) {
                r->pos = r->len = 0;
                r->total += step;
                left -= step;
                if (r->progress != nullptr) r->progress->ProgressUpdate(r->total);
                if (left > 0) return n - left;
            }
        }
    }
    while (left > 0) {
        const size_t got = FillReader(r, 1);
        if (got == 0) break;
        const size_t step = static_cast<size_t>(std::min<uint64_t>(left, got));
        ConsumeReader(r, step);
        left -= step;
    }
    return n - left;
}

uint32_t ReadFunction(unsigned char *buffer, uint32_t *size, void *param) {
    Stream *s = static_cast<Stream *>(param);
    Reader *r = &s->in;
    if (r->error != 0 || s->out.error != 0) return 0;
    if (r->pos == r->len && *size >= Reader::BUFFER_SIZE) {
        // A large request with nothing buffered (the parallel compressor's
        // windows): one read straight into the caller's buffer.
        ssize_t n;
        do {
            n = read(r->fd, buffer, *size);
        } while (n < 0 && errno == EINTR);
        if (n < 0) r->error = errno;
        if (n <= 0) return 0;
        r->total += static_cast<size_t>(n);
        if (r->progress != nullptr) r->progress->ProgressUpdate(r->total);
        return static_cast<uint32_t>(n);
    }
    const size_t got = FillReader(r, 1);
    if (got == 0) return 0;
    const size_t n = std::min<size_t>(got, *size);
    std::memcpy(buffer, r->buffer + r->pos, n);
    ConsumeReader(r, n);
    return static_cast<uint32_t>(n);
}

namespace {

void WriteAll(Writer *w, const unsigned char *p, size_t left) {
    while (left > 0 && w->error == 0) {
        const ssize_t n = write(w->fd, p, left);
        if (n < 0) {
            if (errno != EINTR) w->error = errno;
        } else if (n == 0) {
            w->error = EIO;
        } else {
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
}

// Holes are made a file-system block at a time.
constexpr uint64_t HOLE_BLOCK = 4096;

bool AllZero(const unsigned char *p, size_t n) {
    return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

// Writes the buffer block by block (blocks aligned to the file offset),
// seeking over the blocks that hold only zeros.
void FlushSparse(Writer *w) {
    uint64_t at = w->total - w->len;  // file offset of the buffer's first byte
    size_t pos = 0;
    while (pos < w->len && w->error == 0) {
        const size_t block = static_cast<size_t>(
            std::min<uint64_t>(HOLE_BLOCK - at % HOLE_BLOCK, w->len - pos));
        if (AllZero(w->buffer + pos, block)) {
            if (lseek(w->fd, static_cast<off_t>(block), SEEK_CUR) < 0) w->error = errno;
            w->ends_in_hole = true;
        } else {
            WriteAll(w, w->buffer + pos, block);
            w->ends_in_hole = false;
        }
        pos += block;
        at += block;
    }
}

}  // namespace

bool FlushWriter(Writer *w) {
    if (w->sparse)
        FlushSparse(w);
    else
        WriteAll(w, w->buffer, w->len);
    w->len = 0;
    return w->error == 0;
}

bool FinishWriter(Writer *w) {
    if (!FlushWriter(w)) return false;
    if (w->sparse && w->ends_in_hole) {
        // Seeking past the end does not make the file longer.
        const off_t end = lseek(w->fd, 0, SEEK_CUR);
        if (end < 0 || ftruncate(w->fd, end) != 0) w->error = errno;
        w->ends_in_hole = false;
    }
    return w->error == 0;
}

bool CanWriteSparse(int fd) {
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || (flags & O_APPEND) != 0)
        return false;
    return lseek(fd, 0, SEEK_CUR) == st.st_size;
}

bool PutWriter(Writer *w, const unsigned char *data, size_t n) {
    if (w->error != 0) return false;
    if (w->want_crc && n > 0) {
        const uint32_t length = static_cast<uint32_t>(n);
        w->crc = crc32_accumulate(data, &length, &w->crc);
    }
    if (w->fd >= 0) {
        // Large writes (a container's chunks) go through the buffer in
        // pieces, so that holes are found the same way for every size.
        while (n > 0) {
            if (w->len == Writer::BUFFER_SIZE && !FlushWriter(w)) return false;
            const size_t step = std::min(n, Writer::BUFFER_SIZE - w->len);
            std::memcpy(w->buffer + w->len, data, step);
            w->len += step;
            w->total += step;
            data += step;
            n -= step;
        }
    } else {
        w->total += n;
    }
    return true;
}

uint32_t WriteFunction(unsigned char *buffer, uint32_t *size, void *param) {
    Writer *w = &static_cast<Stream *>(param)->out;
    return PutWriter(w, buffer, *size) ? *size : 0;
}

Output::~Output() { Abort(); }

namespace {

constexpr const char *TERMINAL_REFUSAL = "compressed data not written to a terminal (use -f to force)";
constexpr const char *EXISTS_REFUSAL = "already exists; not overwritten (use -f to overwrite)";

// "/proc/self/fd/N": the name through which linkat gives an unnamed file
// a name.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in the output's folder, which vanishes with the process
// however it ends, or -1 where the file system or kernel cannot make one
// or the file could not be named later (no /proc).
int OpenUnnamed(const std::string &path) {
    const std::string parent = std::filesystem::path(path).parent_path();
    const int fd = open(parent.empty() ? "." : parent.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (access(DescriptorPath(fd).c_str(), F_OK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Replaces the X's at the end of `name` with random letters and digits.
void Randomize(std::string *name) {
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        const uint64_t mix = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15u ^
                             static_cast<uint64_t>(std::rand());
        std::memcpy(random, &mix, sizeof random);
    }
    const size_t at = name->size() - sizeof random;
    for (size_t i = 0; i < sizeof random; ++i) (*name)[at + i] = LETTERS[random[i] % 62];
}

}  // namespace

Outcome Output::OpenStdout(const std::string &name, bool force, bool compressed, const Input &input,
                           Console &console) {
    is_stdout_ = true;
    fd_ = STDOUT_FILENO;
    name_ = name;
    if (compressed && !force && isatty(STDOUT_FILENO) == 1) {
        console.Error(name_, TERMINAL_REFUSAL);
        return Outcome::Failed;
    }
    struct stat st;
    if (input.regular && fstat(STDOUT_FILENO, &st) == 0 && SameFile(st, input.st)) {
        console.Error(input.name, "input and output are the same file");
        return Outcome::Failed;
    }
    return Outcome::Ok;
}

Outcome Output::Open(const std::string &path, bool named, bool force, bool compressed,
                     const Input &input, Console &console) {
    if (path.empty()) return OpenStdout(STDOUT_NAME, force, compressed, input, console);

    name_ = path;
    path_ = path;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        const bool is_link = S_ISLNK(st.st_mode);
        struct stat target;
        const bool resolves = stat(path.c_str(), &target) == 0;
        if (named && resolves) {
            // A link to what standard output is (/dev/stdout, /dev/fd/1)
            // names standard output.
            struct stat out;
            if (is_link && fstat(STDOUT_FILENO, &out) == 0 && SameFile(out, target))
                return OpenStdout(path, force, compressed, input, console);
            // A device or FIFO named with -o (such as /dev/null, or
            // /dev/stderr through its link) is written to, not replaced;
            // a block device only when named itself and with -f.
            const bool stream = S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode) ||
                                (S_ISBLK(target.st_mode) && !is_link && force);
            if (stream) return OpenInPlace(path, force, compressed, input, console);
        }
        // A link is replaced itself, never written through, so its target
        // (even the input) is not the output's file.
        if (!is_link && input.fd >= 0 && SameFile(st, input.st)) {
            console.Error(input.name, "input and output are the same file");
            return Outcome::Failed;
        }
        if (S_ISDIR(st.st_mode)) {
            console.Error(name_, ErrorText(EISDIR));
            return Outcome::Failed;
        }
        if (!force) {
            console.Error(name_, EXISTS_REFUSAL);
            return Outcome::Failed;
        }
    } else if (errno != ENOENT) {
        console.Error(name_, ErrorText(errno));
        return Outcome::Failed;
    }

    new_file_ = true;
    fd_ = OpenUnnamed(path);
    if (fd_ >= 0) {
        unnamed_ = true;
        return Outcome::Ok;
    }
    // A hidden file beside the output, removed on a signal.
    std::string temp = TempTemplate(path);
    SignalBlock block;
    // mkostemp creates the file with O_EXCL and mode 0600.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        new_file_ = false;
        console.Error(name_, ErrorText(errno));
        return Outcome::Failed;
    }
    fd_ = fd;
    temp_path_ = temp;
    g_cleanup_path.store(temp_path_.c_str());
    return Outcome::Ok;
}

Outcome Output::OpenInPlace(const std::string &path, bool force, bool compressed,
                            const Input &input, Console &console) {
    fd_ = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        console.Error(name_, ErrorText(errno));
        return Outcome::Failed;
    }
    struct stat st;
    if (input.fd >= 0 && fstat(fd_, &st) == 0 && SameFile(st, input.st)) {
        console.Error(input.name, "input and output are the same file");
        Abort();
        return Outcome::Failed;
    }
    if (compressed && !force && isatty(fd_) == 1) {
        console.Error(name_, TERMINAL_REFUSAL);
        Abort();
        return Outcome::Failed;
    }
    return Outcome::Ok;
}

int Output::LinkIntoPlace(bool force) {
    const std::string from = DescriptorPath(fd_);
    if (!force) {
        // Fails if the name appeared since Open: nothing is replaced.
        return linkat(AT_FDCWD, from.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW);
    }
    // A link cannot replace a name: link to a hidden name, then rename.
    std::string temp = TempTemplate(path_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        Randomize(&temp);
        SignalBlock block;
        g_cleanup_path.store(temp.c_str());
        if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            const int error = errno;
            g_cleanup_path.store(nullptr);
            if (error == EEXIST) continue;
            errno = error;
            return -1;
        }
        const int rc = rename(temp.c_str(), path_.c_str());
        const int error = errno;
        if (rc != 0) unlink(temp.c_str());
        g_cleanup_path.store(nullptr);
        errno = error;
        return rc;
    }
    errno = EEXIST;
    return -1;
}

bool Output::Commit(const Input &input, bool force, bool sync, Console &console) {
    if (is_stdout_) return true;
    if (!new_file_) {
        // Written in place: a device or FIFO.
        const int rc = close(fd_);
        fd_ = -1;
        if (rc != 0) {
            console.Error(name_, ErrorText(errno));
            return false;
        }
        return true;
    }

    ApplyMetadata(fd_, input);
    // close() can report a write error of a network file system; closing
    // a copy does so while the file is still to be named.
    const int copy = dup(fd_);
    if ((sync && fsync(fd_) != 0) || copy < 0 || close(copy) != 0) {
        const int error = errno;
        Abort();
        console.Error(name_, ErrorText(error));
        return false;
    }

    int rc;
    int error = 0;
    if (unnamed_) {
        rc = LinkIntoPlace(force);
        error = errno;
    } else {
        SignalBlock block;
        rc = force ? rename(temp_path_.c_str(), path_.c_str())
                   : RenameNoReplace(temp_path_.c_str(), path_.c_str());
        if (rc == 0) {
            g_cleanup_path.store(nullptr);
            temp_path_.clear();
        } else {
            error = errno;
        }
    }
    if (rc != 0) {
        Abort();
        console.Error(name_, error == EEXIST ? EXISTS_REFUSAL : ErrorText(error));
        return false;
    }
    close(fd_);
    fd_ = -1;
    committed_ = true;
    if (sync) SyncFolder(path_);
    return true;
}

void Output::Abort() {
    if (fd_ >= 0 && !is_stdout_) close(fd_);
    fd_ = -1;
    if (!temp_path_.empty()) {
        SignalBlock block;
        unlink(temp_path_.c_str());
        g_cleanup_path.store(nullptr);
        temp_path_.clear();
    }
}

}  // namespace quillpack::cli
