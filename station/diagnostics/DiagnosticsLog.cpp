#include "diagnostics/DiagnosticsLog.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

#if defined(_WIN32)
bool missing(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

#endif

} // namespace

void RotateDiagnosticsLog(const std::filesystem::path& log, std::uintmax_t limit) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(log, error);
    if (error || size < limit)
        return;
    std::filesystem::path older = log;
    older += ".1";
    std::filesystem::rename(log, older, error);
}

bool RouteDiagnosticsToLog(const std::string& folder, const std::string& name) {
#if defined(_WIN32)
    if (!missing(STD_ERROR_HANDLE)) {
        // A GUI program's Qt writes to the debugger output unless told otherwise: its messages go
        // to the standard error it was given, as the program's own do.
        if (std::getenv("QT_FORCE_STDERR_LOGGING") == nullptr)
            _putenv_s("QT_FORCE_STDERR_LOGGING", "1");
        return false;
    }
    // The C runtime's stderr of a process started without one cannot be opened anew: the
    // program's diagnostics are written through std::cerr, which goes to the log instead.
    std::filesystem::path path = std::filesystem::u8path(folder);
    path /= std::filesystem::u8path(name);
    RotateDiagnosticsLog(path, DiagnosticsLogLimit);
    static std::ofstream log;
    log.open(path, std::ios::app | std::ios::binary);
    if (!log)
        return false;
    std::cerr.rdbuf(log.rdbuf());
    std::clog.rdbuf(log.rdbuf());
    return true;
#else
    (void)folder;
    (void)name;
    return false;
#endif
}

void UseParentConsole() {
#if defined(_WIN32)
    const bool in = missing(STD_INPUT_HANDLE), out = missing(STD_OUTPUT_HANDLE), err = missing(STD_ERROR_HANDLE);
    if (!(in || out || err) || !::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (in)
        (void)std::freopen("CONIN$", "r", stdin);
    if (out)
        (void)std::freopen("CONOUT$", "w", stdout);
    if (err)
        (void)std::freopen("CONOUT$", "w", stderr);
#endif
}
