/*
 * Reads byte ranges of one disk file through a raw system handle, once for Windows and once for
 * POSIX, with the same results from both. Open must succeed before ReadAt: it drops the earlier
 * handle, takes the new one, checks on that handle that it is a regular file, and notes the size.
 * A refusal leaves no handle, a size of 0 and a reason in m_failure. Reads name their own offset,
 * so no file position is carried from one to the next.
 */
#include "JournalSource.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

TJournalSource::~TJournalSource() {
    close();
}

#ifdef _WIN32

void TJournalSource::close() {
    if (m_handle != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = -1;
}

bool TJournalSource::Open(const std::string& path, bool followLink) {
    close();
    m_size = 0;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which is then no disk file and refused.
    const HANDLE h =
        ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT) | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Held means that another process has the file open in a way FILE_SHARE_READ does not
        // allow, such as for writing.
        const DWORD e = ::GetLastError();
        m_failure = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? Failure::Missing
                    : e == ERROR_SHARING_VIOLATION                         ? Failure::Held
                                                                           : Failure::Other;
        return false;
    }
    m_handle = reinterpret_cast<intptr_t>(h);
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER size{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !::GetFileSizeEx(h, &size)) {
        close();
        m_failure = Failure::NotRegular;
        return false;
    }
    // The size is as of this moment; ReadAt does not stop at it, so bytes appended later can still
    // be read.
    m_size = static_cast<uint64_t>(size.QuadPart);
    m_failure = Failure::None;
    return true;
}

// A short result means the end of the file. On false, out keeps its full requested length and must
// not be used.
bool TJournalSource::ReadAt(uint64_t offset, size_t size, std::string& out) {
    out.resize(size);
    size_t filled = 0;
    while (filled < size) {
        OVERLAPPED at{};
        // The 64-bit position goes in two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh
        // 1.
        const uint64_t position = offset + filled;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - filled, 1u << 30));
        if (!::ReadFile(reinterpret_cast<HANDLE>(m_handle), out.data() + filled, want, &got, &at)) {
            // With a position given, reading at or past the end is reported as this error, not as
            // zero bytes.
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            return false;
        }
        if (got == 0)
            break;
        filled += got;
    }
    out.resize(filled);
    return true;
}

#else

void TJournalSource::close() {
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
    m_handle = -1;
}

bool TJournalSource::Open(const std::string& path, bool followLink) {
    close();
    m_size = 0;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | (followLink ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // With O_NOFOLLOW a link as the last part of the path fails with ELOOP.
        m_failure = errno == ENOENT ? Failure::Missing : errno == ELOOP ? Failure::NotRegular : Failure::Other;
        return false;
    }
    m_handle = fd;
    struct stat st {};
    // Asked of the descriptor, not the path, so the answer holds for the file that will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        m_failure = Failure::NotRegular;
        return false;
    }
    // No lock: the writer appends each line in one write and only whole lines are read, while a
    // lock of ours would make the writer's own open fail and put its record in the spool.
    m_size = static_cast<uint64_t>(st.st_size);
    m_failure = Failure::None;
    return true;
}

bool TJournalSource::ReadAt(uint64_t offset, size_t size, std::string& out) {
    out.resize(size);
    size_t filled = 0;
    // One pread may give less than asked. For 100 bytes at offset 950 of a 1000-byte file, the
    // first gives 50, the next 0, and out is cut to 50.
    while (filled < size) {
        const ssize_t n = ::pread(static_cast<int>(m_handle), out.data() + filled, size - filled,
                                  static_cast<off_t>(offset + filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        filled += static_cast<size_t>(n);
    }
    out.resize(filled);
    return true;
}

#endif
