// The run's file access on a POSIX system.  Inputs must be regular files;
// the scratch file is a new, nameless file of our own in TMPDIR (else
// /tmp), so nothing of the user's can be clobbered and nothing is left
// behind, whichever way a combination ends.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quillpack/scratch_file.h"
#include "quillpack/six_way_run.h"

namespace quillpack {

namespace {

void CloseQuietly(int &fd) {
    if (fd >= 0) {
        // On Linux the descriptor is gone even when close reports EINTR.
        ::close(fd);
        fd = -1;
    }
}

class SystemRunFiles final : public RunFiles {
public:
    SystemRunFiles() = default;
    SystemRunFiles(const SystemRunFiles &) = delete;
    SystemRunFiles &operator=(const SystemRunFiles &) = delete;
    ~SystemRunFiles() override {
        CloseInput();
        CloseScratch();
    }

    bool OpenInput(const std::string &name) override {
        CloseInput();
        // A name with a NUL in it would open a different, shorter one.
        if (name.find('\0') != std::string::npos) return Fail(EINVAL);

        // Looked at before opening, so that no device is ever opened, and
        // again after, in case the name was replaced in between.
        struct stat before;
        if (::stat(name.c_str(), &before) != 0) return Fail(errno);
        if (!S_ISREG(before.st_mode)) return NotRegular(before);
        // O_NONBLOCK: a FIFO swapped in after the check must not hang the run.
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return Fail(errno);
        struct stat after;
        if (::fstat(fd, &after) != 0 || !S_ISREG(after.st_mode) ||
            after.st_dev != before.st_dev || after.st_ino != before.st_ino) {
            ::close(fd);
            reason_ = "replaced while being opened";
            return false;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        input_ = fd;
        return true;
    }

    bool InputSize(uint64_t *size) override {
        struct stat st;
        if (input_ < 0 || ::fstat(input_, &st) != 0 || st.st_size < 0) return Fail(errno);
        *size = static_cast<uint64_t>(st.st_size);
        return true;
    }

    int64_t ReadInput(unsigned char *buffer, uint32_t size) override {
        if (input_ < 0) return -1;
        for (;;) {
            const ssize_t got = ::read(input_, buffer, size);
            if (got >= 0) return got;
            if (errno != EINTR) {
                reason_ = std::strerror(errno);
                return -1;
            }
        }
    }

    void CloseInput() override { CloseQuietly(input_); }

    bool CreateScratch() override {
        CloseScratch();
        scratch_ = CreateScratchFile();
        return scratch_ >= 0 || Fail(errno);
    }

    bool WriteScratch(const unsigned char *buffer, uint32_t size) override {
        if (scratch_ < 0) return false;
        while (size > 0) {
            const ssize_t put = ::write(scratch_, buffer, size);
            if (put < 0) {
                if (errno == EINTR) continue;
                return Fail(errno);
            }
            if (put == 0) return Fail(EIO);
            buffer += put;
            size -= static_cast<uint32_t>(put);
        }
        return true;
    }

    bool ScratchPosition(uint64_t *position) override {
        if (scratch_ < 0) return false;
        const off_t at = ::lseek(scratch_, 0, SEEK_CUR);
        if (at < 0) return Fail(errno);
        *position = static_cast<uint64_t>(at);
        return true;
    }

    void CloseScratch() override { CloseQuietly(scratch_); }

    std::string FailureReason() const override { return reason_; }

private:
    bool Fail(int error) {
        reason_ = std::strerror(error);
        return false;
    }
    bool NotRegular(const struct stat &st) {
        reason_ = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        return false;
    }

    std::string reason_;
    int input_ = -1;
    int scratch_ = -1;
};

}  // namespace

std::unique_ptr<RunFiles> MakeSystemRunFiles() { return std::make_unique<SystemRunFiles>(); }

}  // namespace quillpack
