// tervixctl: the stand operations from a shell, over the station's own core.
#include "Com.h"
#include "Commands.h"
#include "Func.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each group of subcommands lives in its own Cmd*.cpp and is listed here.
constexpr CommandEntry Commands[] = {
    {"status", CmdStatus, "ask the stand for its status and print it"},
    {"ident", CmdIdent, "ask the stand for its number and software version"},
    {"hex-info", CmdHexInfo, "read a firmware HEX file: length, configuration bytes, SHA-256 of the image"},
    {"firmware-load", CmdFirmwareLoad, "load a firmware HEX file into the stand"},
    {"firmware-compare", CmdFirmwareCompare, "compare the stand's firmware with a HEX file"},
    {"journal-export", CmdJournalExport, "copy a journal file IN.log into a spreadsheet OUT.xlsx"},
    {"eprom", CmdEprom, "dump the stand's EPROM as the station's F6 does"},
    {"flash-read", CmdFlashRead, "ADDR [BLOCKS]: dump FLASH blocks as the station's F7 and F8 do"},
    {"serials", CmdSerials, "show the serial-number range, or set it with --current, --last, --count"},
    {"stand-number", CmdStandNumber, "N: write the stand number (1 to 254) and restart the stand"},
    {"board-version", CmdBoardVersion, "[N]: show or write the gas meter board version"},
    {"board-info", CmdBoardInfo, "the serial number stored in the board under test"},
    {"write-serial", CmdWriteSerial, "YY-NNNNN: write a serial number into the board under test"},
    {"db-init", CmdDbInit, "create or update the record store's tables (--db CONNINFO or [Database])"},
    {"db-import", CmdDbImport, "FILE... [--station NAME]: load journal files into the record store"},
    {"trace", CmdTrace, "YY-NNNNN: every record of a board, from every station, oldest first"},
    {"summary", CmdSummary, "[--day YYYY-MM-DD] [--stand N]: per stand, a day's programming and tests"},
};

void printUsage(std::FILE* out) {
    std::fprintf(out, "usage: tervixctl COMMAND [options]\n\ncommands:\n");
    for (const CommandEntry& command : Commands)
        std::fprintf(out, "  %-12s %s\n", command.name, command.help);
    std::fprintf(out, "\nthe stand's port: --port DEVICE (a path), or --com N with --template T (default %s)\n",
                 DefaultDeviceTemplate);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(stderr);
        return ExitUsage;
    }
    const std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        printUsage(stdout);
        return ExitOk;
    }
    if (name == "--version") {
        const TFileVersion v = ProgramVersion();
        std::printf("tervixctl %u.%u.%u\n", v.Major, v.Minor, v.Release);
        return ExitOk;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const CommandEntry& command : Commands) {
        if (name == command.name)
            return command.run(args);
    }
    std::fprintf(stderr, "tervixctl: unknown command '%s'\n", name.c_str());
    printUsage(stderr);
    return ExitUsage;
}
