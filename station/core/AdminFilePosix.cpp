/*
 * Reads and replaces a file while checking that root alone controls it, using owner and mode bits.
 * Reading and writing both first walk the folders through untrustedFolder, and only then touch the
 * file itself. A read judges the opened descriptor and collects the bytes up to a limit. A write
 * fills a temporary beside the target, sets its owner and mode, flushes it and renames it into
 * place, so readers see the old content or the new one.
 */
#include "core/AdminFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t Root = 0;

// "/etc/a/f" gives "/etc/a", then "/etc", then "/". The root is its own parent, so a loop that
// climbs with this must stop at "/" itself. A bare name gives ".".
std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string describeMode(const struct stat& st) {
    char text[64];
    // The mask drops the file type and keeps the permission, set-id and sticky bits: a folder with
    // st_mode 041777 prints as 1777.
    std::snprintf(text, sizeof text, "owner uid %u, mode %04o", static_cast<unsigned>(st.st_uid),
                  static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

std::string systemError(int error) {
    return std::strerror(error);
}

// Whoever may rename or replace an entry of a folder could have put the file there: every folder
// from the file's up to the root must be root's and writable by nobody else. A sticky folder
// (/tmp) is fine above it: others may add names there but not move root's.
std::optional<std::string> untrustedFolder(const std::string& filePath) {
    std::string folder = parentOf(filePath);
    struct stat st {};
    // Folders that do not exist yet are made by the administrator only; the first one that does
    // is where trust starts.
    while (::lstat(folder.c_str(), &st) != 0) {
        // ENOTDIR means that a name further up is not a folder. Climbing reaches that name, and
        // the S_ISDIR test below then reports it. Any other error, such as a denied search, must
        // not pass for "missing".
        if (errno != ENOENT && errno != ENOTDIR)
            return folder + ": " + systemError(errno);
        // Nothing is left to climb to; realpath then fails and gives the reason.
        if (folder == "/" || folder == ".")
            break;
        folder = parentOf(folder);
    }
    // The resolved path has no links or relative parts, so cutting off its last name each time
    // really leads to the containing folder and ends at "/". realpath allocates the text with
    // malloc, hence free as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
    if (!real)
        return folder + ": " + systemError(errno);
    std::string current = real.get();
    for (;;) {
        if (::lstat(current.c_str(), &st) != 0)
            return current + ": " + systemError(errno);
        if (!S_ISDIR(st.st_mode))
            return current + " is not a folder";
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        // Root's folder with mode 0755 passes, 0775 is refused whatever its group is, and 1777
        // passes through its sticky bit. An owner other than root is refused for any mode, since
        // an owner can change the mode.
        if (st.st_uid != Root || (othersWrite && (st.st_mode & S_ISVTX) == 0))
            return "the folder " + current + " may be changed by another user than root (" + describeMode(st) + ")";
        if (current == "/")
            return std::nullopt;
        current = parentOf(current);
    }
}

} // namespace

// The folders are judged before the open, so Missing is reported only when the folder check has
// passed. An empty file is Read with no bytes.
TAdminFileRead ReadAdminFile(const std::string& path, std::size_t maxBytes) {
    if (const auto folder = untrustedFolder(path))
        return {TAdminFileState::Untrusted, {}, *folder};

    // No link followed, and no wait on a FIFO or a device that nobody feeds.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied before anything else runs, because later calls may change it.
        const int error = errno;
        if (error == ENOENT)
            return {TAdminFileState::Missing, {}, {}};
        // O_NOFOLLOW makes open fail with ELOOP when the last name is a link.
        if (error == ELOOP)
            return {TAdminFileState::Untrusted, {}, path + " is a symbolic link"};
        return {TAdminFileState::Unreadable, {}, path + ": " + systemError(error)};
    }
    const auto closeFile = [fd] { ::close(fd); };
    struct stat st {};
    // The descriptor is examined, not the path, so the owner and mode belong to the very file that
    // is read below, even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        closeFile();
        return {TAdminFileState::Unreadable, {}, path + ": " + systemError(error)};
    }
    if (!S_ISREG(st.st_mode)) {
        closeFile();
        return {TAdminFileState::Untrusted, {}, path + " is not a regular file"};
    }
    if (st.st_uid != Root || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        closeFile();
        return {TAdminFileState::Untrusted,
                {},
                path + " may be written by another user than root (" + describeMode(st) + ")"};
    }

    TAdminFileRead result{TAdminFileState::Read, {}, {}};
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            closeFile();
            return {TAdminFileState::Unreadable, {}, path + ": " + systemError(error)};
        }
        if (got == 0)
            break;
        result.bytes.append(buffer, static_cast<size_t>(got));
        // Checked after each piece, so a file of exactly maxBytes is accepted and memory use
        // exceeds the limit by at most one buffer, however large the file is.
        if (result.bytes.size() > maxBytes) {
            closeFile();
            return {TAdminFileState::Unreadable, {}, path + " is longer than " + std::to_string(maxBytes) + " bytes"};
        }
    }
    closeFile();
    return result;
}

bool RunningAsAdministrator() {
    // The effective user counts, as that is what the kernel checks on file access.
    return ::geteuid() == Root;
}

namespace {

// write may take only part of the data, so the loop goes on from what was taken. A signal before
// any byte was written just repeats the call.
bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

} // namespace

bool WriteAdminFile(const std::string& path, const std::string& bytes, const std::string& readersFolder,
                    std::string& detail) {
    const std::string folder = parentOf(path);
    // One level only: when the folder above is missing too, mkdir fails with ENOENT and nothing is
    // written. An existing folder keeps its mode, which the check below then judges.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        detail = "the folder " + folder + " could not be made: " + systemError(errno);
        return false;
    }
    if (const auto untrusted = untrustedFolder(path)) {
        detail = *untrusted;
        return false;
    }

    // Readable by the operators' group when the data folder has one, else by everyone: it holds a
    // slow salted hash, but nobody who does not run the station needs it.
    gid_t readers = 0;
    mode_t mode = 0644;
    struct stat shared {};
    // With a data folder of group 1001 the file becomes root:1001 with mode 0640. An empty name, a
    // failed stat or root's group leaves group 0 and 0644.
    if (!readersFolder.empty() && ::stat(readersFolder.c_str(), &shared) == 0 && shared.st_gid != 0) {
        readers = shared.st_gid;
        mode = 0640;
    }

    std::string temporary;
    int fd = -1;
    // Only a name already taken leads to another attempt; other errors end the write at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            detail = "no random name for a temporary file: " + systemError(errno);
            return false;
        }
        // sizeof counts the closing zero, so the divisor is 62: byte 0 gives 'A', 61 gives '9' and
        // 62 gives 'A' again.
        static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        temporary = path + ".new-";
        for (const unsigned char r : random)
            temporary += Letters[r % (sizeof Letters - 1)];
        // O_EXCL refuses a name that exists, so nothing already there is opened. Mode 0600 keeps
        // the half-written file private until fchown and fchmod.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            detail = temporary + ": " + systemError(errno);
            return false;
        }
    }
    if (fd < 0) {
        detail = "no free name for a temporary file beside " + path;
        return false;
    }
    // The group is set before the mode opens the file to it, so no other group gets to read it in
    // between. The flush comes before the rename, or a crash could leave the final name on
    // incomplete data.
    const bool written =
        writeAll(fd, bytes) && ::fchown(fd, Root, readers) == 0 && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int writeError = errno;
    // close can report a write error of its own, so its result counts as well. When an earlier
    // step failed, its saved error is the one shown.
    if (::close(fd) != 0 || !written) {
        detail = temporary + ": " + systemError(written ? errno : writeError);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        detail = path + ": " + systemError(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    // The new name is on the disk once the folder is.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
