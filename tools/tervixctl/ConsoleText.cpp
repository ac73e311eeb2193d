#include "tervixctl/ConsoleText.h"

#include <algorithm>
#include <cstdarg>
#include <string>

#if defined(_WIN32)
#include <windows.h>

#include <io.h>
#endif

namespace {

#if defined(_WIN32)
// The console behind the stream, or nullptr when the stream goes to a file, a pipe or nowhere.
HANDLE consoleOf(std::FILE* stream) {
    const intptr_t os = _get_osfhandle(_fileno(stream));
    if (os == -1)
        return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(os);
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// False when the text is no UTF-8 or the console refuses it; the caller then writes the bytes.
bool writeConsole(HANDLE console, std::string_view utf8) {
    if (utf8.empty())
        return true;
    const int n =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        return false;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    for (std::size_t at = 0; at < wide.size();) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
        if (!::WriteConsoleW(console, wide.data() + at, chunk, &written, nullptr) || written == 0)
            return false;
        at += written;
    }
    return true;
}
#endif

} // namespace

void WriteText(std::FILE* stream, std::string_view utf8) {
#if defined(_WIN32)
    if (HANDLE console = consoleOf(stream)) {
        // What the C runtime holds for the stream comes first.
        std::fflush(stream);
        if (writeConsole(console, utf8))
            return;
    }
#endif
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
}

void PrintText(std::FILE* stream, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
        WriteText(stream, text);
    }
    va_end(again);
}
