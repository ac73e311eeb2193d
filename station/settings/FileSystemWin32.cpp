#include "settings/FileSystem.h"

#include <windows.h>

#include <shlobj.h>

#include <random>
#include <vector>

namespace filesys {
namespace {

// A success carries error code 0, a failure the system's code from fromLastError. That one must
// run right after the failed call, because later calls can overwrite the thread's last error.
Result ok() {
    return {true, 0};
}
Result fromLastError() {
    return {false, static_cast<uint32_t>(::GetLastError())};
}

// Kernel handles carry only 32 significant bits (so that 32-bit and 64-bit processes can share
// them), which lets TFile keep its handle in an int.
HANDLE toHandle(int handle) {
    // Sign-extends, so -1 becomes INVALID_HANDLE_VALUE again on 64-bit Windows too.
    return LongToHandle(handle);
}

// The core's paths are Windows-1251 bytes whatever the PC's ANSI code page is: the wide calls
// see the same names the files carry on a Russian Windows.
constexpr UINT PathCodePage = 1251;

std::wstring wide(const std::string& path) {
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (path.empty())
        return {};
    // The first call only measures. With an explicit length no terminating zero is counted, so n
    // is exactly the text's size.
    const int n = ::MultiByteToWideChar(PathCodePage, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(PathCodePage, 0, path.data(), static_cast<int>(path.size()), text.data(), n);
    return text;
}

std::string narrow(const wchar_t* text, size_t length) {
    if (length == 0)
        return {};
    // Characters that 1251 lacks come out as a substitute, so such a name does not convert back to
    // itself.
    const int n = ::WideCharToMultiByte(PathCodePage, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(PathCodePage, 0, text, static_cast<int>(length), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

bool isLink(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    // info is filled only when the call succeeds, so the attribute test must come second.
    return ::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace

Result open(const std::string& path, FileAccess access, FileFlags flags, FileCreation creation, FileSharing sharing,
            int& handle) {
    handle = -1;
    const DWORD desired = access == FileAccess::Read    ? GENERIC_READ
                          : access == FileAccess::Write ? GENERIC_WRITE
                                                        : GENERIC_READ | GENERIC_WRITE;
    const DWORD share = sharing == FileSharing::Read        ? FILE_SHARE_READ
                        : sharing == FileSharing::ReadWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                                            : 0;
    const DWORD disposition = creation == FileCreation::OpenExisting ? OPEN_EXISTING
                              : creation == FileCreation::OpenAlways ? OPEN_ALWAYS
                                                                     : CREATE_ALWAYS;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (HasFlag(flags, FileFlags::SequentialScan))
        attributes |= FILE_FLAG_SEQUENTIAL_SCAN;
    // A link is opened as itself, then refused: what it points to is never reached.
    const bool noFollow = HasFlag(flags, FileFlags::NoFollow);
    if (noFollow)
        attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
    // The sharing check comes before CREATE_ALWAYS empties the file, so a file another program
    // holds is never wiped.
    const HANDLE h = ::CreateFileW(wide(path).c_str(), desired, share, nullptr, disposition, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fromLastError();
    if (noFollow && isLink(h)) {
        ::CloseHandle(h);
        return {false, ERROR_CANT_RESOLVE_FILENAME};
    }
    // A named pipe or a device under a file's name is no file of ours.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        return {false, ERROR_BAD_FILE_TYPE};
    }
    handle = HandleToLong(h);
    return ok();
}

bool isLinkRefusal(TSystemCode error) {
    return error == ERROR_CANT_RESOLVE_FILENAME;
}

bool isNotFileRefusal(TSystemCode error) {
    return error == ERROR_BAD_FILE_TYPE;
}

bool isMissing(TSystemCode error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool isHeldByAnother(TSystemCode error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Tries prefix plus six random characters, up to 100 times; path is set only on success. The file
// stays open without sharing, which is how removeStaleUnique tells it from a leftover.
Result createUnique(const std::string& prefix, std::string& path, int& handle) {
    handle = -1;
    // sizeof counts the terminating zero as well, so the index below runs over 63 - 1 = 62
    // characters.
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i)
            name += Letters[random() % (sizeof Letters - 1)];
        // CREATE_NEW: never an existing name, so never through a link someone prepared.
        const HANDLE h =
            ::CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            path = name;
            handle = HandleToLong(h);
            return ok();
        }
        // Only a taken name is worth another try; a missing folder or denied access would fail for
        // the next name too.
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return fromLastError();
    }
    return {false, ERROR_FILE_EXISTS};
}

void removeStaleUnique(const std::string& prefix) {
    // The search returns bare names, so the folder is kept for the open below: "C:\d\a." splits
    // into "C:\d\" and "a.".
    const size_t cut = prefix.find_last_of(PathSeparators);
    const std::string folder = cut == std::string::npos ? std::string() : prefix.substr(0, cut + 1);
    const std::string namePrefix = cut == std::string::npos ? prefix : prefix.substr(cut + 1);
    WIN32_FIND_DATAW found;
    // The pattern is only a first sieve: Windows also matches it against short 8.3 names and lets
    // a trailing ? match nothing. The exact length and prefix are checked below.
    const HANDLE search = ::FindFirstFileW(wide(prefix + "??????").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = narrow(found.cFileName, ::wcslen(found.cFileName));
        if (name.size() != namePrefix.size() + 6 || name.compare(0, namePrefix.size(), namePrefix) != 0 ||
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            continue;
        // Opened without sharing: a temporary still held is another save in progress and stays.
        // Removed through the handle, so the file checked is the file removed.
        const HANDLE h = ::CreateFileW(wide(folder + name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        // A file in use or already gone is passed over and the search goes on.
        if (h == INVALID_HANDLE_VALUE)
            continue;
        // Checked again on the handle, since the entry may have been replaced after the search
        // listed it. The marked file disappears when the handle closes.
        if (!isLink(h)) {
            FILE_DISPOSITION_INFO dispose{TRUE};
            ::SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose);
        }
        ::CloseHandle(h);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

Result close(int handle) {
    return ::CloseHandle(toHandle(handle)) ? ok() : fromLastError();
}

Result write(int handle, const void* buffer, uint32_t length, uint32_t& written) {
    DWORD n = 0;
    const BOOL done = ::WriteFile(toHandle(handle), buffer, length, &n, nullptr);
    // Set on failure too, so the caller can always read the count.
    written = n;
    return done ? ok() : fromLastError();
}

// At the end of a file this succeeds with got at 0.
Result read(int handle, void* buffer, uint32_t size, uint32_t& got) {
    DWORD n = 0;
    const BOOL done = ::ReadFile(toHandle(handle), buffer, size, &n, nullptr);
    got = n;
    return done ? ok() : fromLastError();
}

// distance may be negative: -10 from the end of a 100-byte file gives position 90. On failure
// position keeps its old value.
Result seek(int handle, int64_t distance, SeekOrigin origin, int64_t& position) {
    const DWORD method = origin == SeekOrigin::Begin     ? FILE_BEGIN
                         : origin == SeekOrigin::Current ? FILE_CURRENT
                                                         : FILE_END;
    LARGE_INTEGER move;
    move.QuadPart = distance;
    LARGE_INTEGER now;
    if (!::SetFilePointerEx(toHandle(handle), move, &now, method))
        return fromLastError();
    position = now.QuadPart;
    return ok();
}

// The file ends at the current position afterwards, so seek there first.
Result truncate(int handle) {
    return ::SetEndOfFile(toHandle(handle)) ? ok() : fromLastError();
}

// The handle needs write access, or Windows refuses the flush.
Result flush(int handle) {
    return ::FlushFileBuffers(toHandle(handle)) ? ok() : fromLastError();
}

bool directoryExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled
    // out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool createDirectory(const std::string& path) {
    if (::CreateDirectoryW(wide(path).c_str(), nullptr))
        return true;
    // The same error comes when a plain file has that name, hence the second look. Only the last
    // level of a path is created.
    return ::GetLastError() == ERROR_ALREADY_EXISTS && directoryExists(path);
}

std::string executablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        // A result equal to the buffer's size means the path was cut off; the buffer then doubles,
        // 260 to 520 and so on, until it fits.
        if (n < buffer.size())
            return narrow(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

std::string sharedDataRoot() {
    // CSIDL_FLAG_CREATE makes the folder when a fresh system has none yet.
    wchar_t folder[MAX_PATH];
    if (::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder) !=
        S_OK)
        return {};
    return narrow(folder, ::wcslen(folder));
}

// Both paths must be on one volume: without MOVEFILE_COPY_ALLOWED a move to another volume fails.
Result replaceFile(const std::string& source, const std::string& target) {
    // Write-through: the rename is on the disk when the call returns, like the data flushed before it.
    return ::MoveFileExW(wide(source).c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? ok()
               : fromLastError();
}

Result removeFile(const std::string& path) {
    return ::DeleteFileW(wide(path).c_str()) ? ok() : fromLastError();
}

} // namespace filesys
