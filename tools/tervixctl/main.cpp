// tervixctl: the stand operations from a shell, over the station's own core.
#include "settings/Func.h"
#include "tervixctl/CommandLineText.h"
#include "tervixctl/Commands.h"
#include "tervixctl/ConsoleText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each group of subcommands lives in its own Cmd*.cpp and is listed here.
constexpr CommandEntry Commands[] = {
    {"status", CmdStatus, "", true, "ask the stand for its status and print it"},
    {"ident", CmdIdent, "", true, "ask the stand for its number and software version"},
    {"hex-info", CmdHexInfo, "FILE.hex", false,
     "read a firmware HEX file: length, configuration bytes, SHA-256 of the image"},
    {"firmware-load", CmdFirmwareLoad, "FILE.hex", true, "load a firmware HEX file into the stand"},
    {"firmware-compare", CmdFirmwareCompare, "FILE.hex", true,
     "compare the stand's firmware with a HEX file (exit 6 when they differ)"},
    {"journal-export", CmdJournalExport, "IN.log OUT.xlsx", false, "copy a journal file into a spreadsheet"},
    {"eprom", CmdEprom, "", true, "dump the stand's EPROM as the station's F6 does"},
    {"flash-read", CmdFlashRead, "ADDR [BLOCKS]", true,
     "dump FLASH blocks as the station's F7 and F8 do (ADDR decimal or 0x hex)"},
    {"serials", CmdSerials, "[--current YY-NNNNN] [--last YY-NNNNN] [--count N | --zero-count]", true,
     "show the serial-number range, or set what is named"},
    {"stand-number", CmdStandNumber, "N", true, "write the stand number (1 to 254) and restart the stand"},
    {"board-version", CmdBoardVersion, "[N]", true, "show or write the gas meter board version"},
    {"board-info", CmdBoardInfo, "", true, "the serial number stored in the board under test"},
    {"write-serial", CmdWriteSerial, "YY-NNNNN", true, "write a serial number into the board under test"},
    {"db-init", CmdDbInit, "[--db CONNINFO]", false, "create or update the record store's tables"},
    {"db-import", CmdDbImport, "FILE... [--station NAME] [--db CONNINFO]", false,
     "load journal files into the record store"},
    {"trace", CmdTrace, "YY-NNNNN [--db CONNINFO]", false, "every record of a board, from every station, oldest first"},
    {"summary", CmdSummary, "[--day YYYY-MM-DD] [--stand N] [--db CONNINFO]", false,
     "per stand, a day's programming and tests"},
    {"report", CmdReport,
     "[--db CONNINFO | --journal FILE...] [--day D | --from T --to T | --shift N] [--stand N] [--station NAME] "
     "[--current-limits LO-HI] [--out FILE.html]",
     false, "the shift report as one HTML page: yield, pauses, errors, control charts (exit 8 when nothing found)"},
};

#if defined(_WIN32)
// This text is printed as an argument of %s, never as a format, so its %d reaches the screen as it
// stands. The doubled backslashes are for the compiler: the first device shows as \\.\COM12.
constexpr const char* PortOptionsHelp = "port options (commands that talk to the stand):\n"
                                        "  --port DEVICE     the stand's device: \\\\.\\COM12, ...\n"
                                        "  --com N           the port the station calls COM N: \\\\.\\COMN\n"
                                        "  --template T      the device template, one %d for N (default \\\\.\\COM%d)\n"
                                        "  --timeout MS      the channel's time-out constant (default 500)\n";
#else
// Here the number put into the template is N-1, so with the default template --com 1 means
// /dev/ttyS0.
constexpr const char* PortOptionsHelp =
    "port options (commands that talk to the stand):\n"
    "  --port DEVICE     the stand's device: /dev/ttyUSB0, a standsim link, ...\n"
    "  --com N           the port the station calls COM N: device N-1 under the template\n"
    "  --template T      the device template, one %d for N-1 (default /dev/ttyS%d)\n"
    "  --timeout MS      the channel's time-out constant (default 500)\n";
#endif

// Repeats by hand the values of the Exit constants in Commands.h; a code changed or added there
// has to be changed here too.
constexpr const char* ExitCodesHelp = "exit codes:\n"
                                      "  0  done\n"
                                      "  1  the stand did not answer, or its answer was refused\n"
                                      "  2  wrong command line\n"
                                      "  3  the port cannot be opened (missing, or in use)\n"
                                      "  4  a file cannot be read or written, or holds nothing to use\n"
                                      "  5  a value out of its range; nothing was sent\n"
                                      "  6  the stand's firmware differs from the file\n"
                                      "  7  the record store cannot be reached or refused a statement\n"
                                      "  8  the record store or the journals hold nothing of what was asked\n";

// The stream is the caller's choice: stdout when help was asked for, stderr when the command line
// was wrong, so that a script reading stdout does not get the usage as data.
void printUsage(std::FILE* out) {
    PrintText(out, "usage: tervixctl COMMAND [ARGUMENTS] [PORT OPTIONS]\n"
                   "       tervixctl COMMAND --help\n"
                   "       tervixctl --version\n\ncommands:\n");
    // The name column is as wide as the longest name in the table. With firmware-compare, 16
    // characters, "status" is padded by 10 spaces before the two that separate the columns, so a
    // longer name needs no change here.
    std::size_t width = 0;
    for (const CommandEntry& command : Commands)
        width = std::max(width, std::strlen(command.name));
    // The star in the format takes its width from an int argument, hence the cast from size_t.
    for (const CommandEntry& command : Commands)
        PrintText(out, "  %-*s  %s\n", static_cast<int>(width), command.name, command.help);
    PrintText(out, "\n%s\n%s", PortOptionsHelp, ExitCodesHelp);
}

// Builds the usage line from the table entry, adding a space only when there are arguments: status
// gives "tervixctl status PORT OPTIONS", hex-info gives "tervixctl hex-info FILE.hex".
void printCommandUsage(const CommandEntry& command) {
    PrintText(stdout, "usage: tervixctl %s%s%s%s\n\n%s\n", command.name, *command.arguments ? " " : "",
              command.arguments, command.takesPort ? " PORT OPTIONS" : "", command.help);
    if (command.takesPort)
        PrintText(stdout, "\n%s", PortOptionsHelp);
    PrintText(stdout, "\n%s", ExitCodesHelp);
}

} // namespace

// Handles the general help and version words first, then looks the name up in Commands and returns
// the command's result as the process exit code. An unknown name ends in the usage text and
// ExitUsage.
int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(stderr);
        return ExitUsage;
    }
    // argv[1] exists because a shorter command line has already returned above.
    const std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        printUsage(stdout);
        return ExitOk;
    }
    if (name == "--version") {
        const TFileVersion version = ProgramVersion();
        // The braces convert each version field to unsigned, the type %u reads, and would not
        // compile quietly if a field could lose value in the conversion.
        PrintText(stdout, "tervixctl %u.%u.%u\n", unsigned{version.Major}, unsigned{version.Minor},
                  unsigned{version.Release});
        return ExitOk;
    }
    // Has to come before a command runs: ArgumentAsUtf8 compares the args it is given with the
    // words kept here, and on Windows falls back to converting from the ANSI code page when they
    // differ.
    KeepCommandLine(argc, argv);
    // The same words KeepCommandLine keeps, from argv[2] on; empty when the command's name stands
    // alone. Port options are still among them, as main leaves their parsing to the command.
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const CommandEntry& command : Commands) {
        // The whole name has to match, in the same case; a shortened name counts as unknown.
        if (name != command.name)
            continue;
        // Help is looked for among all the words before the command starts, so "firmware-load
        // FILE.hex --help" loads nothing. The word counts even where an option's value would
        // stand: "--station -h" also prints the help.
        if (std::find_if(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; }) !=
            args.end()) {
            printCommandUsage(command);
            return ExitOk;
        }
        return command.run(args);
    }
    // Reached only when no table entry matched, since a match returns from inside the loop.
    PrintText(stderr, "tervixctl: unknown command '%s'\n", name.c_str());
    printUsage(stderr);
    return ExitUsage;
}
