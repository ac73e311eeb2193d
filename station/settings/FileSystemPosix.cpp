#include "FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filesys {
namespace {

Result ok() { return {true, 0}; }
Result fromErrno() { return {false, static_cast<uint32_t>(errno)}; }

} // namespace

Result open(const std::string& path, FileAccess access, FileFlags flags, FileCreation creation, FileSharing sharing,
            int& handle) {
    handle = -1;
    int mode = (access == FileAccess::Read ? O_RDONLY : O_WRONLY) | O_CLOEXEC;
    if (creation != FileCreation::OpenExisting)
        mode |= O_CREAT;
    // "Create always" empties the file only after the lock is ours: truncating first would wipe a
    // file that another program holds.
    const int fd = ::open(path.c_str(), mode, 0666);
    if (fd < 0)
        return fromErrno();

    const int lock = (sharing == FileSharing::Read ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (::flock(fd, lock) != 0) {
        const Result r = fromErrno();
        ::close(fd);
        return r;
    }
    if (creation == FileCreation::CreateAlways && ::ftruncate(fd, 0) != 0) {
        const Result r = fromErrno();
        ::close(fd);
        return r;
    }
    if (flags == FileFlags::SequentialScan)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    handle = fd;
    return ok();
}

Result close(int handle) { return ::close(handle) == 0 ? ok() : fromErrno(); }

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

Result flush(int handle) { return ::fsync(handle) == 0 ? ok() : fromErrno(); }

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

std::string sharedDataRoot() { return "/var/lib"; }

Result replaceFile(const std::string& source, const std::string& target) {
    return ::rename(source.c_str(), target.c_str()) == 0 ? ok() : fromErrno();
}

Result removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? ok() : fromErrno(); }

} // namespace filesys
