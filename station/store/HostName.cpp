#include "store/HostName.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

std::string HostName() {
#ifdef _WIN32
    // The store holds UTF-8; the ANSI form would give a Cyrillic computer name in the PC's code page.
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size) || size == 0)
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n <= 0 || WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), text.data(), n, nullptr, nullptr) != n)
        return {};
    return text;
#else
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
#endif
}
