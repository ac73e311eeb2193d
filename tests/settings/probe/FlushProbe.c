// Loaded with LD_PRELOAD: notes every file flushed to the device (fsync, fdatasync) as it stood
// then, and for every rename says whether the file renamed is still exactly as it was flushed.
// The verdicts go, one line each, to the file named by FLUSH_PROBE_LOG.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

struct flushed {
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime;
};

static struct flushed g_flushed[256];
static int g_count;

static void remember(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || g_count == 256)
        return;
    g_flushed[g_count].dev = st.st_dev;
    g_flushed[g_count].ino = st.st_ino;
    g_flushed[g_count].size = st.st_size;
    g_flushed[g_count].mtime = st.st_mtim;
    ++g_count;
}

int fsync(int fd) {
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    const int result = real(fd);
    if (result == 0)
        remember(fd);
    return result;
}

int fdatasync(int fd) {
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    const int result = real(fd);
    if (result == 0)
        remember(fd);
    return result;
}

int rename(const char* from, const char* to) {
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    struct stat st;
    int flushed = 0;
    if (stat(from, &st) == 0) {
        for (int i = 0; i < g_count; ++i) {
            const struct flushed* f = &g_flushed[i];
            if (f->dev == st.st_dev && f->ino == st.st_ino && f->size == st.st_size &&
                f->mtime.tv_sec == st.st_mtim.tv_sec && f->mtime.tv_nsec == st.st_mtim.tv_nsec)
                flushed = 1;
        }
    }
    const char* log = getenv("FLUSH_PROBE_LOG");
    if (log != NULL) {
        FILE* out = fopen(log, "a");
        if (out != NULL) {
            fprintf(out, "rename %s\n", flushed ? "flushed" : "unflushed");
            fclose(out);
        }
    }
    return real(from, to);
}
