#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// The A1-style name of a cell, row and column from 1: the column letters (1 A, 26 Z, 27 AA,
// 702 ZZ), then the row number. Columns past 702 are not named.
[[nodiscard]] std::string CellReference(int row, int column);

// A calendar date and a time of day as a cell holds them.
struct TCellDate {
    int year = 0, month = 0, day = 0;
};
struct TCellTime {
    int hour = 0, minute = 0, second = 0;
};

// An .xlsx workbook with one worksheet holding one table, written row by row so that memory does
// not grow with the table: every cell of the table gets its value, its fill, a thin border and
// centred text; the table's outer edge is thick. Texts and numbers carry the number format "*",
// dates are shown dd.mm.yyyy and times hh:mm:ss. The first row is the table's header: bold, kept
// in view while the sheet scrolls, with a filter over the table's columns; the page prints the
// table's whole width on one landscape page, the header repeated on every page.
class TExcel {
public:
    TExcel() = default;
    // A workbook that was never closed is discarded: no file is left behind.
    ~TExcel();
    TExcel(const TExcel&) = delete;
    TExcel& operator=(const TExcel&) = delete;

    // sheetName in UTF-8. rows and columns give the table's size (from 1), fixed up front because
    // the outline belongs to the cells on its edge.
    bool OpenWorkbook(const std::string& path, std::string_view sheetName, int rows, int columns);
    [[nodiscard]] bool IsOpen() const { return m_workbook != nullptr; }

    // Cells from 1, row after row, left to right; text in UTF-8, fill as 0xRRGGBB.
    bool WriteCell(int row, int column, std::string_view text, uint32_t fill);
    bool WriteNumber(int row, int column, double value, uint32_t fill);
    bool WriteDate(int row, int column, TCellDate date, uint32_t fill);
    bool WriteTime(int row, int column, TCellTime time, uint32_t fill);
    // Width in characters of the default font.
    bool SetColumnWidth(int column, double width);

    // Writes the file.
    bool CloseWorkbook();

    // libxlsxwriter's error code of the last failure, 0 when none; ErrorText names it.
    [[nodiscard]] int LastError() const { return m_lastError; }
    [[nodiscard]] std::string ErrorText() const;

private:
    enum class TCellFormat : uint8_t { General, Date, Time };

    lxw_format* formatFor(int row, int column, uint32_t fill, TCellFormat kind);
    // The cell's format, or false after a failure; the cell position checked.
    bool prepare(int row, int column, uint32_t fill, TCellFormat kind, lxw_format*& format);
    bool fail(int error);

    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_worksheet = nullptr;
    std::string m_path;
    int m_rows = 0;
    int m_columns = 0;
    std::map<uint64_t, lxw_format*> m_formats; // fill, outline edges and kind to the workbook's format
    int m_lastError = 0;
};
