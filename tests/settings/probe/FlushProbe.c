// Loaded with LD_PRELOAD: notes every file flushed to the device (fsync, fdatasync) as it stood
// then, and for every rename says whether the file renamed is still exactly as it was flushed.
// A flush of the folder a file was last renamed into is said too ("folder flushed"): until then
// the new name itself may be lost. The verdicts go, one line each, to the file named by
// FLUSH_PROBE_LOG.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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
static dev_t g_renamedIntoDev;
static ino_t g_renamedIntoIno;
static int g_renamed;

static void note(const char* verdict) {
    const char* log = getenv("FLUSH_PROBE_LOG");
    if (log == NULL)
        return;
    FILE* out = fopen(log, "a");
    if (out != NULL) {
        fprintf(out, "%s\n", verdict);
        fclose(out);
    }
}

static void noteFolderFlush(int fd) {
    struct stat st;
    if (g_renamed && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == g_renamedIntoDev &&
        st.st_ino == g_renamedIntoIno)
        note("folder flushed");
}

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
    if (result == 0) {
        remember(fd);
        noteFolderFlush(fd);
    }
    return result;
}

int fdatasync(int fd) {
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    const int result = real(fd);
    if (result == 0) {
        remember(fd);
        noteFolderFlush(fd);
    }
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
    note(flushed ? "rename flushed" : "rename unflushed");
    const int result = real(from, to);
    char folder[4096];
    snprintf(folder, sizeof folder, "%s", to);
    if (result == 0 && stat(dirname(folder), &st) == 0) {
        g_renamedIntoDev = st.st_dev;
        g_renamedIntoIno = st.st_ino;
        g_renamed = 1;
    }
    return result;
}
