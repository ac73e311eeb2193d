// journal-export where no spreadsheet library is built in (the Windows build): says so.
#include "Commands.h"

#include <cstdio>

int CmdJournalExport(const std::vector<std::string>&) {
    std::fprintf(stderr, "tervixctl journal-export: this build has no spreadsheet export; run it with the Linux "
                         "tervixctl or copy the journal from the station's window\n");
    return ExitUsage;
}
