// journal-export: a journal file into a spreadsheet, through the journal window's own reader and export.
#include "journal/JournalExport.h"
#include "journal/JournalGrid.h"
#include "settings/FileSystem.h"
#include "tervixctl/CommandLineText.h"
#include "tervixctl/Commands.h"
#include "tervixctl/ConsoleText.h"

#include "tervixctl/QuietStderr.h"
#include "tervixctl/SystemErrorText.h"

#include <cstdio>

namespace {

// Compares the end of the name without regard to ASCII case, so "Shift.XLSX" passes. A name that
// is nothing but ".xlsx" is refused, because something must stand before the extension.
bool endsWithXlsx(const std::string& name) {
    static constexpr std::string_view suffix = ".xlsx";
    if (name.size() <= suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = name[name.size() - suffix.size() + i];
        // Folded by hand for A to Z, so the result does not depend on the locale and the bytes of
        // a UTF-8 name are left as they are.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != suffix[i])
            return false;
    }
    return true;
}

// Rows with at least one field: a line with a ";" in it. A file of another kind (a HEX file, a
// text) gives rows of nothing but numbers.
int journalLines(const TJournalGrid& grid) {
    // Row 0 is the header and column 0 holds the row numbers, so both loops start at 1. The break
    // counts a row once however many fields it has.
    int count = 0;
    for (int row = 1; row < grid.RowCount(); ++row) {
        for (int column = 1; column < TJournalGrid::ColumnCount; ++column) {
            if (!grid.Cell(column, row).empty()) {
                ++count;
                break;
            }
        }
    }
    return count;
}

} // namespace

int CmdJournalExport(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        PrintText(stderr, "usage: tervixctl journal-export IN.log OUT.xlsx\n");
        return ExitUsage;
    }
    const std::string& out = args[1];
    // Checked before the journal is read, so a wrong name ends the command before any file has
    // been opened.
    if (!endsWithXlsx(out)) {
        PrintText(stderr, "tervixctl journal-export: %s: the spreadsheet's name must end in .xlsx\n",
                  FileNameAsUtf8(out).c_str());
        return ExitUsage;
    }
    TJournalGrid grid;
    if (!grid.LoadJournalFile(args[0])) {
        // LastError holds either a system error or the refusal of something that is not a regular
        // file. The second has no system text, so it is worded here.
        const std::string why = filesys::isNotFileRefusal(grid.LastError())
                                    ? std::string("not a regular file (a FIFO, a device or a folder)")
                                    : SystemErrorText(static_cast<int>(grid.LastError()));
        PrintText(stderr, "tervixctl journal-export: cannot open %s: %s\n", FileNameAsUtf8(args[0]).c_str(),
                  why.c_str());
        return ExitFileFailed;
    }
    const int records = journalLines(grid);
    // Stops before the export, so a spreadsheet already there under the output name stays as it
    // was.
    if (records == 0) {
        PrintText(stderr, "tervixctl journal-export: %s holds no journal lines; nothing written\n",
                  FileNameAsUtf8(args[0]).c_str());
        return ExitFileFailed;
    }
    TExportResult result;
    {
        // The inner block ends the life of this object before the failure message below is written
        // to stderr.
        const QuietStderr quiet;
        result = ExportGridToExcel(grid, JournalSheetTitle(), out);
    }
    if (!result.ok) {
        PrintText(stderr, "tervixctl journal-export: cannot write %s: %s\n", FileNameAsUtf8(out).c_str(),
                  result.detail.c_str());
        return ExitFileFailed;
    }
    // The two counts can differ: the first takes in rows without a field. A grid of ten rows, two
    // of them without a ";", gives "10 rows" and "8 journal lines".
    PrintText(stdout, "%d rows and the header row written to %s (%d journal lines)\n", grid.RowCount() - 1,
              FileNameAsUtf8(out).c_str(), records);
    return ExitOk;
}
