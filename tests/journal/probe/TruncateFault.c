// Loaded with LD_PRELOAD: a file whose name ends with TRUNCATE_FAULT_SUFFIX cannot be cut to
// nothing (ftruncate to 0 fails with EIO, as on a failing disk), and one whose name ends with
// FSYNC_FAULT_SUFFIX takes writes but cannot be flushed (fsync fails with EIO); every other call
// goes through.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int named(int fd, const char* suffix) {
    if (suffix == NULL)
        return 0;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    const size_t suffixLength = strlen(suffix);
    return (size_t)n >= suffixLength && strcmp(path + n - suffixLength, suffix) == 0;
}

static int refused(int fd, off_t length) {
    return length == 0 && named(fd, getenv("TRUNCATE_FAULT_SUFFIX"));
}

int fsync(int fd) {
    if (named(fd, getenv("FSYNC_FAULT_SUFFIX"))) {
        errno = EIO;
        return -1;
    }
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return real(fd);
}

int ftruncate(int fd, off_t length) {
    if (refused(fd, length)) {
        errno = EIO;
        return -1;
    }
    int (*real)(int, off_t) = (int (*)(int, off_t))dlsym(RTLD_NEXT, "ftruncate");
    return real(fd, length);
}

int ftruncate64(int fd, off_t length) {
    if (refused(fd, length)) {
        errno = EIO;
        return -1;
    }
    int (*real)(int, off_t) = (int (*)(int, off_t))dlsym(RTLD_NEXT, "ftruncate64");
    return real(fd, length);
}
