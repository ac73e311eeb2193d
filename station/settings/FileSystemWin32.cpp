#include "FileSystem.h"

#include <windows.h>

#include <shlobj.h>

#include <vector>

namespace filesys {
namespace {

Result ok() { return {true, 0}; }
Result fromLastError() { return {false, static_cast<uint32_t>(::GetLastError())}; }

// Kernel handles carry only 32 significant bits (so that 32-bit and 64-bit processes can share
// them), which lets TFile keep its handle in an int.
HANDLE toHandle(int handle) { return LongToHandle(handle); }

// The core's paths are Windows-1251 bytes whatever the PC's ANSI code page is: the wide calls
// see the same names the files carry on a Russian Windows.
constexpr UINT PathCodePage = 1251;

std::wstring wide(const std::string& path) {
    if (path.empty())
        return {};
    const int n = ::MultiByteToWideChar(PathCodePage, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(PathCodePage, 0, path.data(), static_cast<int>(path.size()), text.data(), n);
    return text;
}

std::string narrow(const wchar_t* text, size_t length) {
    if (length == 0)
        return {};
    const int n =
        ::WideCharToMultiByte(PathCodePage, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(PathCodePage, 0, text, static_cast<int>(length), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

} // namespace

Result open(const std::string& path, FileAccess access, FileFlags flags, FileCreation creation, FileSharing sharing,
            int& handle) {
    handle = -1;
    const DWORD desired = access == FileAccess::Read ? GENERIC_READ : GENERIC_WRITE;
    const DWORD share = sharing == FileSharing::Read ? FILE_SHARE_READ : 0;
    const DWORD disposition = creation == FileCreation::OpenExisting ? OPEN_EXISTING
                              : creation == FileCreation::OpenAlways ? OPEN_ALWAYS
                                                                     : CREATE_ALWAYS;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (flags == FileFlags::SequentialScan)
        attributes |= FILE_FLAG_SEQUENTIAL_SCAN;
    // The sharing check comes before CREATE_ALWAYS empties the file, so a file another program
    // holds is never wiped.
    const HANDLE h = ::CreateFileW(wide(path).c_str(), desired, share, nullptr, disposition, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fromLastError();
    handle = HandleToLong(h);
    return ok();
}

Result close(int handle) { return ::CloseHandle(toHandle(handle)) ? ok() : fromLastError(); }

Result write(int handle, const void* buffer, uint32_t length, uint32_t& written) {
    DWORD n = 0;
    const BOOL done = ::WriteFile(toHandle(handle), buffer, length, &n, nullptr);
    written = n;
    return done ? ok() : fromLastError();
}

Result read(int handle, void* buffer, uint32_t size, uint32_t& got) {
    DWORD n = 0;
    const BOOL done = ::ReadFile(toHandle(handle), buffer, size, &n, nullptr);
    got = n;
    return done ? ok() : fromLastError();
}

Result seek(int handle, int64_t distance, SeekOrigin origin, int64_t& position) {
    const DWORD method = origin == SeekOrigin::Begin ? FILE_BEGIN : origin == SeekOrigin::Current ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER move;
    move.QuadPart = distance;
    LARGE_INTEGER now;
    if (!::SetFilePointerEx(toHandle(handle), move, &now, method))
        return fromLastError();
    position = now.QuadPart;
    return ok();
}

Result truncate(int handle) { return ::SetEndOfFile(toHandle(handle)) ? ok() : fromLastError(); }

Result flush(int handle) { return ::FlushFileBuffers(toHandle(handle)) ? ok() : fromLastError(); }

bool directoryExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool createDirectory(const std::string& path) {
    if (::CreateDirectoryW(wide(path).c_str(), nullptr))
        return true;
    return ::GetLastError() == ERROR_ALREADY_EXISTS && directoryExists(path);
}

std::string executablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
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

Result replaceFile(const std::string& source, const std::string& target) {
    // Write-through: the rename is on the disk when the call returns, like the data flushed before it.
    return ::MoveFileExW(wide(source).c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? ok()
               : fromLastError();
}

Result removeFile(const std::string& path) { return ::DeleteFileW(wide(path).c_str()) ? ok() : fromLastError(); }

} // namespace filesys
