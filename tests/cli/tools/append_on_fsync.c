/* Preloaded into the tool by a case: every fsync() first appends a line
 * to the file named by $APPEND_ON_FSYNC, as a writer that goes on
 * appending while the tool syncs its output would. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int fsync(int fd) {
    static int (*real_fsync)(int);
    /* POSIX lets dlsym's result be stored into a function pointer so. */
    if (real_fsync == NULL) *(void **)&real_fsync = dlsym(RTLD_NEXT, "fsync");
    const char *path = getenv("APPEND_ON_FSYNC");
    if (path != NULL) {
        const int log = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (log >= 0) {
            static const char line[] = "appended during the sync\n";
            (void)!write(log, line, sizeof line - 1);
            close(log);
        }
    }
    return real_fsync(fd);
}
