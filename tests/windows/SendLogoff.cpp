// Logs one program off as Windows does at logoff or shutdown: WM_QUERYENDSESSION
// to each of its top-level windows (a window that answers no, or not within the time Windows
// waits, holds the logoff up), then WM_ENDSESSION, after whose answer Windows may end the process
// at any moment: here at once, after the first window's answer, so that nothing is left to the
// program's event loop or to its exit.
// Usage: sendlogoff.exe WINDOW-TITLE-START logoff|shutdown [FILE]
// With FILE (the program's settings), the file must have been written by the time the window has
// answered WM_ENDSESSION: after that answer Windows owes the program nothing more.
// Prints "asked N windows: all agreed" or which one refused; exit code 0 when every window let Windows go on,
// 2 when a window held it up, 3 when no window of that title was found, 4 when FILE was not
// written before the answer.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

FILETIME lastWrite(const wchar_t* path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path, GetFileExInfoStandard, &data))
        return FILETIME{};
    return data.ftLastWriteTime;
}

struct TSearch {
    const wchar_t* titleStart = nullptr;
    DWORD processId = 0;
    std::vector<HWND> windows;
};

BOOL CALLBACK findTitled(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<TSearch*>(context);
    wchar_t title[256] = {};
    ::GetWindowTextW(window, title, 256);
    if (::IsWindowVisible(window) && std::wcsncmp(title, search->titleStart, std::wcslen(search->titleStart)) == 0) {
        ::GetWindowThreadProcessId(window, &search->processId);
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK collectOwn(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<TSearch*>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId)
        search->windows.push_back(window);
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sendlogoff WINDOW-TITLE-START logoff|shutdown [FILE]\n");
        return 1;
    }
    const bool shutdown = argc > 2 && std::wcscmp(argv[2], L"shutdown") == 0;
    const LPARAM reason = shutdown ? 0 : ENDSESSION_LOGOFF;
    TSearch search;
    search.titleStart = argv[1];
    ::EnumWindows(findTitled, reinterpret_cast<LPARAM>(&search));
    if (search.processId == 0) {
        std::fprintf(stderr, "sendlogoff: no window titled so\n");
        return 3;
    }
    ::EnumWindows(collectOwn, reinterpret_cast<LPARAM>(&search));
    // Windows waits about five seconds for an answer before it offers to end the program.
    for (HWND window : search.windows) {
        DWORD_PTR answer = 0;
        const LRESULT sent = ::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, reason, SMTO_NORMAL, 5000, &answer);
        if (sent == 0 || answer == FALSE) {
            wchar_t title[256] = {};
            ::GetWindowTextW(window, title, 256);
            std::fprintf(stdout, "window \"%ls\" held the logoff up (%s)\n", title,
                         sent == 0 ? "no answer in 5 s" : "answered no");
            // As Windows tells the others that the logoff was called off.
            for (HWND other : search.windows)
                ::SendMessageTimeoutW(other, WM_ENDSESSION, FALSE, reason, SMTO_NORMAL, 5000, nullptr);
            return 2;
        }
    }
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, search.processId);
    const wchar_t* watched = argc > 3 ? argv[3] : nullptr;
    const FILETIME before = watched != nullptr ? lastWrite(watched) : FILETIME{};
    ::SendMessageTimeoutW(search.windows.front(), WM_ENDSESSION, TRUE, reason, SMTO_NORMAL, 5000, nullptr);
    const FILETIME after = watched != nullptr ? lastWrite(watched) : FILETIME{};
    const bool written = watched == nullptr || ::CompareFileTime(&before, &after) != 0;
    if (process != nullptr) {
        ::TerminateProcess(process, 0);
        ::WaitForSingleObject(process, 5000);
        ::CloseHandle(process);
    }
    std::fprintf(stdout, "asked %u windows: all agreed, process ended\n", static_cast<unsigned>(search.windows.size()));
    if (!written) {
        std::fprintf(stdout, "%ls was not written when the window answered the logoff\n", watched);
        return 4;
    }
    return 0;
}
