// The journal reader over any bytes, in memory and from a file: every line becomes rows whose cells
// hold no separator or line end and never more than a line piece, the file gives what its bytes give,
// and the spreadsheet's text conversion takes every cell.
#include "fuzz/FuzzSupport.h"
#include "journal/JournalExport.h"
#include "journal/JournalGrid.h"
#include "text/Windows1251.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = AsText(data, size);
    TJournalGrid grid;
    grid.LoadJournalBytes(bytes);

    Require(grid.RowCount() >= 2, "the headers and one row stay");
    Require(static_cast<size_t>(grid.RowCount() - 1) <= bytes.size() + 1, "no more rows than bytes");
    for (int row = 1; row < grid.RowCount(); ++row) {
        for (int column = 1; column < TJournalGrid::ColumnCount; ++column) {
            const std::string cell = grid.Cell(column, row);
            Require(cell.size() <= 255, "a cell fits one line piece");
            Require(cell.find_first_of(";\r\n") == std::string::npos, "a cell holds no separator or line end");
            (void)FittedColumnWidth(Cp1251ToUtf8(cell));
        }
    }
    Require(grid.Cell(0, grid.RowCount()).empty() && grid.Cell(TJournalGrid::ColumnCount, 1).empty(),
            "outside the grid is empty");

    // The window's reader takes the file the same way.
    static const std::string path = ScratchPath("Tervix.log");
    WriteWholeFile(path, bytes);
    TJournalGrid fromFile;
    Require(fromFile.LoadJournalFile(path), "the journal file opens");
    Require(fromFile.RowCount() == grid.RowCount(), "a file gives the rows its bytes give");
    for (int row = 0; row <= grid.RowCount(); ++row)
        for (int column = 0; column <= TJournalGrid::ColumnCount; ++column)
            Require(fromFile.Cell(column, row) == grid.Cell(column, row), "a file gives the cells its bytes give");

    // A record written after a load lands in a numbered row of its own.
    const int row = grid.AddJournalRow();
    grid.SetCell(1, row, "14.12.2018");
    Require(grid.Cell(1, row) == "14.12.2018" && !grid.Cell(0, row).empty(), "a new record keeps its row");
    return 0;
}
