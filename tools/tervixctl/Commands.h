#pragma once

#include <string>
#include <vector>

// One subcommand: gets the words after its name, returns the process exit code.
using CommandFunction = int (*)(const std::vector<std::string>& args);

struct CommandEntry {
    const char* name;
    CommandFunction run;
    const char* arguments; // what follows the name, port options aside
    bool takesPort;
    const char* help; // one line
};

// Exit codes shared by all subcommands.
inline constexpr int ExitOk = 0;
inline constexpr int ExitStandFailed = 1; // no answer, bad checksum, refused answer
inline constexpr int ExitUsage = 2;
inline constexpr int ExitNoPort = 3;      // the port is missing or held by another program
inline constexpr int ExitFileFailed = 4;  // a file that cannot be read or written
inline constexpr int ExitRefused = 5;     // a value out of its range or options that exclude each other; nothing sent
inline constexpr int ExitMismatch = 6;    // the stand answered, but what it holds differs from the file
inline constexpr int ExitStoreFailed = 7; // the record store could not be reached or refused a statement
inline constexpr int ExitNotFound = 8;    // the record store holds nothing of what was asked

// CmdStatus.cpp
int CmdStatus(const std::vector<std::string>& args);
int CmdIdent(const std::vector<std::string>& args);

// CmdJournal.cpp
int CmdJournalExport(const std::vector<std::string>& args);

// CmdStore.cpp
struct TConnectionPolicy;
// How the record store commands connect: the station's CA certificate beside its Tervix.ini, and a
// password allowed in a connection string typed with --db (a person's own choice), never in
// Connection.
TConnectionPolicy StoreConnectionPolicy(bool typed);
int CmdDbInit(const std::vector<std::string>& args);
int CmdDbImport(const std::vector<std::string>& args);
int CmdTrace(const std::vector<std::string>& args);
int CmdSummary(const std::vector<std::string>& args);

// CmdReport.cpp
int CmdReport(const std::vector<std::string>& args);

// CmdFirmware.cpp
int CmdHexInfo(const std::vector<std::string>& args);
int CmdFirmwareLoad(const std::vector<std::string>& args);
int CmdFirmwareCompare(const std::vector<std::string>& args);

// CmdService.cpp
int CmdEprom(const std::vector<std::string>& args);
int CmdFlashRead(const std::vector<std::string>& args);
int CmdSerials(const std::vector<std::string>& args);
int CmdStandNumber(const std::vector<std::string>& args);
int CmdBoardVersion(const std::vector<std::string>& args);
int CmdBoardInfo(const std::vector<std::string>& args);
int CmdWriteSerial(const std::vector<std::string>& args);
