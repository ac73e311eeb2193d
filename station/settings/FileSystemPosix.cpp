#include "settings/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filesys {
namespace {

// The rights a new file is created with, before the creation mask: the settings and the journal
// (every board of the line) are read by nobody outside the owner and the group, and only the
// group's own folder gets group writing. The process's mask is
// never touched: it is one for all threads, and a moment of 0 on one thread would let another
// thread's files out readable by anyone.
constexpr mode_t GroupFolderMode = 0660;
constexpr mode_t OwnFolderMode = 0640;

Result ok() {
    return {true, 0};
}
Result fromErrno() {
    return {false, static_cast<uint32_t>(errno)};
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The operators' group's folder is one its group may write (the package makes it 2770): there the
// operators share the station's files.
bool groupFolder(const std::string& path) {
    struct stat folder {};
    return ::stat(folderOf(path).c_str(), &folder) == 0 && (folder.st_mode & S_IWGRP) != 0;
}

mode_t createModeFor(const std::string& path) {
    return groupFolder(path) ? GroupFolderMode : OwnFolderMode;
}

// A file just created in a folder whose group may write gets the group's write right as well: the
// usual creation mask (022) would otherwise lock the next operator out of the shared journal.
void shareWithFolderGroup(int fd, const std::string& path) {
    if (!groupFolder(path))
        return;
    struct stat file {};
    if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode))
        ::fchmod(fd, (file.st_mode & 07777) | S_IRGRP | S_IWGRP);
}

// Opens path, creating it when asked and missing; created tells whether this call made the file.
int openOrCreate(const std::string& path, int mode, bool create, bool& created) {
    created = false;
    if (!create)
        return ::open(path.c_str(), mode);
    // Exclusive creation first, so that only a file this call made has its rights widened; an
    // existing file (or a link, refused below when links are not followed) is opened as it is.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path.c_str(), mode | O_CREAT | O_EXCL, createModeFor(path));
        if (fd >= 0) {
            created = true;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        const int existing = ::open(path.c_str(), mode);
        if (existing >= 0 || errno != ENOENT)
            return existing;
        // Removed between the two calls: try again.
    }
    return -1;
}

// Only a regular file is a file of ours: a FIFO, a device or a socket in its place is refused
// before anything waits on it. Blocking is switched back on for what a regular file is used for.
Result regularFileOnly(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fromErrno();
    if (!S_ISREG(st.st_mode))
        return {false, static_cast<uint32_t>(S_ISDIR(st.st_mode) ? EISDIR : ENXIO)};
    const int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1)
        return fromErrno();
    return ok();
}

Result lockAs(int fd, FileSharing sharing) {
    if (sharing == FileSharing::ReadWrite)
        return ok();
    const int lock = (sharing == FileSharing::Read ? LOCK_SH : LOCK_EX) | LOCK_NB;
    return ::flock(fd, lock) == 0 ? ok() : fromErrno();
}

} // namespace

bool isLinkRefusal(TSystemCode error) {
    return error == ELOOP;
}

// ENXIO is what the system itself answers for a FIFO without a reader opened for writing and for
// a socket; a folder keeps its own code.
bool isNotFileRefusal(TSystemCode error) {
    return error == ENXIO || error == EISDIR;
}

bool isMissing(TSystemCode error) {
    return error == ENOENT;
}

bool isHeldByAnother(TSystemCode error) {
    return error == EWOULDBLOCK;
}

Result open(const std::string& path, FileAccess access, FileFlags flags, FileCreation creation, FileSharing sharing,
            int& handle) {
    handle = -1;
    int mode = (access == FileAccess::Read ? O_RDONLY : access == FileAccess::Write ? O_WRONLY : O_RDWR) | O_CLOEXEC;
    if (HasFlag(flags, FileFlags::NoFollow))
        mode |= O_NOFOLLOW;
    // O_NONBLOCK for the open only: a FIFO put in a file's place would otherwise hold the open
    // until someone opens its other end, for ever and deaf to signals that end the program.
    mode |= O_NONBLOCK;
    // "Create always" empties the file only after the lock is ours: truncating first would wipe a
    // file that another program holds.
    bool created = false;
    const int fd = openOrCreate(path, mode, creation != FileCreation::OpenExisting, created);
    if (fd < 0)
        return fromErrno();
    if (const Result file = regularFileOnly(fd); !file.ok) {
        ::close(fd);
        return file;
    }

    if (const Result locked = lockAs(fd, sharing); !locked.ok) {
        ::close(fd);
        return locked;
    }
    if (created)
        shareWithFolderGroup(fd, path);
    if (creation == FileCreation::CreateAlways && ::ftruncate(fd, 0) != 0) {
        const Result r = fromErrno();
        ::close(fd);
        return r;
    }
    if (HasFlag(flags, FileFlags::SequentialScan))
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    handle = fd;
    return ok();
}

Result createUnique(const std::string& prefix, std::string& path, int& handle) {
    handle = -1;
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return fromErrno();
        std::string name = prefix;
        for (const unsigned char r : random)
            name += Letters[r % (sizeof Letters - 1)];
        // O_EXCL: never an existing name, so never through a link someone prepared.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createModeFor(name));
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fromErrno();
        }
        if (const Result locked = lockAs(fd, FileSharing::None); !locked.ok) {
            ::close(fd);
            ::unlink(name.c_str());
            return locked;
        }
        shareWithFolderGroup(fd, name);
        path = name;
        handle = fd;
        return ok();
    }
    return {false, EEXIST};
}

Result close(int handle) {
    return ::close(handle) == 0 ? ok() : fromErrno();
}

Result write(int handle, const void* buffer, uint32_t length, uint32_t& written) {
    written = 0;
    ssize_t n;
    do {
        n = ::write(handle, buffer, length);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return fromErrno();
    written = static_cast<uint32_t>(n);
    return ok();
}

Result read(int handle, void* buffer, uint32_t size, uint32_t& got) {
    got = 0;
    ssize_t n;
    do {
        n = ::read(handle, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return fromErrno();
    got = static_cast<uint32_t>(n);
    return ok();
}

Result seek(int handle, int64_t distance, SeekOrigin origin, int64_t& position) {
    const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    const off_t p = ::lseek(handle, static_cast<off_t>(distance), whence);
    if (p == static_cast<off_t>(-1))
        return fromErrno();
    position = p;
    return ok();
}

Result truncate(int handle) {
    const off_t p = ::lseek(handle, 0, SEEK_CUR);
    if (p == static_cast<off_t>(-1))
        return fromErrno();
    return ::ftruncate(handle, p) == 0 ? ok() : fromErrno();
}

Result flush(int handle) {
    return ::fsync(handle) == 0 ? ok() : fromErrno();
}

bool directoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool createDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0775) == 0)
        return true;
    return errno == EEXIST && directoryExists(path);
}

std::string executablePath() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<size_t>(n));
}

std::string sharedDataRoot() {
    return "/var/lib";
}

Result replaceFile(const std::string& source, const std::string& target) {
    if (::rename(source.c_str(), target.c_str()) != 0)
        return fromErrno();
    // The new name lives in the folder: until the folder is on the device, a power cut can bring
    // back the old file, or none.
    const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return fromErrno();
    // A file system that cannot flush a folder (EINVAL, ENOTSUP) keeps nothing back to flush.
    const bool flushed = ::fsync(folder) == 0;
    const Result r = flushed || errno == EINVAL || errno == ENOTSUP ? ok() : fromErrno();
    ::close(folder);
    return r;
}

Result removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? ok() : fromErrno();
}

void removeStaleUnique(const std::string& prefix) {
    const std::string folder = folderOf(prefix);
    const std::string namePrefix = prefix.substr(prefix.rfind('/') + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const int folderFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != namePrefix.size() + 6 || name.compare(0, namePrefix.size(), namePrefix) != 0)
            continue;
        const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // A temporary still held is another save in progress; only a file nobody holds is stale.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folderFd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace filesys
