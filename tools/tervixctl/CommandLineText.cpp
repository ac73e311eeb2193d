#include "tervixctl/CommandLineText.h"

#if defined(_WIN32)
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

// The words after the command's name: as the C runtime gave them and, on Windows, in UTF-8 from
// the system's command line, when both have the same number of words.
std::vector<std::string> g_given;
std::vector<std::string> g_utf8;

#if defined(_WIN32)
std::string utf8Of(const wchar_t* text, int length) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

// What the C runtime did to the system's command line, undone as far as the code page allows.
std::string fromAnsi(const std::string& bytes) {
    if (bytes.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0)
        return bytes;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    return utf8Of(wide.data(), n);
}
#endif

} // namespace

void KeepCommandLine(int argc, char** argv) {
    g_given.assign(argv + (argc > 2 ? 2 : argc), argv + argc);
    g_utf8.clear();
#if defined(_WIN32)
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (words == nullptr)
        return;
    if (count == argc)
        for (int i = 2; i < count; ++i)
            g_utf8.push_back(utf8Of(words[i], static_cast<int>(wcslen(words[i]))));
    ::LocalFree(words);
#endif
}

std::string ArgumentAsUtf8(const std::vector<std::string>& args, std::size_t i) {
#if defined(_WIN32)
    if (args == g_given && g_utf8.size() == args.size())
        return g_utf8[i];
    return fromAnsi(args[i]);
#else
    return args[i];
#endif
}

std::string FileNameAsUtf8(const std::string& name) {
#if defined(_WIN32)
    return fromAnsi(name);
#else
    return name;
#endif
}
