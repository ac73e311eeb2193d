// journal-export: a journal file into a spreadsheet, through the journal window's own reader and export.
#include "Commands.h"
#include "JournalExport.h"
#include "JournalGrid.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int CmdJournalExport(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tervixctl journal-export IN.log OUT.xlsx\n");
        return ExitUsage;
    }
    TJournalGrid grid;
    if (!grid.LoadJournalFile(args[0])) {
        std::fprintf(stderr, "tervixctl journal-export: cannot open %s: %s\n", args[0].c_str(),
                     std::strerror(static_cast<int>(grid.LastError())));
        return ExitFileFailed;
    }
    const TExportResult result = ExportGridToExcel(grid, JournalSheetTitle(), args[1]);
    if (!result.ok) {
        std::fprintf(stderr, "tervixctl journal-export: cannot write %s: %s\n", args[1].c_str(), result.detail.c_str());
        return ExitFileFailed;
    }
    std::printf("%d rows and the header row written to %s\n", grid.RowCount() - 1, args[1].c_str());
    return ExitOk;
}
