#include "tervixctl/SystemErrorText.h"

#include <windows.h>

std::string SystemErrorText(int code) {
    // English words whatever the PC's language: the console's code page may not show Cyrillic.
    char text[512];
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = ::FormatMessageA(flags, nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                               text, sizeof text, nullptr);
    if (n == 0)
        n = ::FormatMessageA(flags, nullptr, static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string words(text, n);
    while (!words.empty() &&
           (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
        words.pop_back();
    if (words.empty())
        words = "system error " + std::to_string(code);
    return words;
}

bool PortHeldByAnother(int code) {
    // A serial device opened with no sharing refuses a second open with access denied.
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
}
