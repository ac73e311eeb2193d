#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Tervix.exe and EtiqorR.exe are Windows GUI programs: started from the Start menu they have no
// console and no standard error. Their own diagnostics then go to a log file in the data folder
// and Qt's warnings to the debugger output. A standard error given by whoever started the program
// (a pipe, a file, a deployment tool's log) is kept for both. On Linux nothing changes.

// The log's limit: at start, a log of this size or more becomes NAME.1 (the one before it is
// dropped) and a new one begins.
inline constexpr std::uintmax_t DiagnosticsLogLimit = 1024 * 1024;

// Sends std::cerr and std::clog to folder/name when the process has no standard error; true when
// it did. Qt's messages then go to the debugger output; with a standard error given they go there
// (QT_FORCE_STDERR_LOGGING), as the program's own do.
bool RouteDiagnosticsToLog(const std::string& folder, const std::string& name);

// Moves path to path.1 when it holds limit bytes or more.
void RotateDiagnosticsLog(const std::filesystem::path& path, std::uintmax_t limit);

// For the command-line options of a GUI program (--version, --help, --set-service-password): the
// standard streams it was not given are taken from the console of the program that started it,
// when there is one.
void UseParentConsole();
