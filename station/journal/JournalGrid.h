#pragma once

#include "JournalRecord.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The journal window's table without the window: row 0 holds the headers, column 0 the row
// numbers, columns 1 to 7 the fields of a record. Built for years of records: the cells of a
// loaded file stay inside the file's bytes, and each row costs one small index entry, never a
// string object per cell.
class TJournalGrid {
public:
    static constexpr int ColumnCount = 8;
    static constexpr int ColumnAction = 4; // "Действие"

    TJournalGrid();

    [[nodiscard]] int RowCount() const { return static_cast<int>(m_rows.size()) + 1; }
    // Fewer rows drops the last ones; more adds empty rows. Never below 2 (headers and one row).
    void SetRowCount(int count);

    // The cell's bytes; empty outside the grid.
    [[nodiscard]] std::string Cell(int column, int row) const;
    // Column 0 of a data row is its number: setting it to any non-empty text numbers the row.
    void SetCell(int column, int row, std::string_view text);
    // Columns 1 to 7 of a data row at once.
    void SetRecord(int row, const TJournalFields& fields);

    // The row the next record is to fill: the last row when it has no number yet, else a new
    // row. The row gets its number and empty columns 2 to 6; columns 1 and 7 are the caller's.
    int AddJournalRow();
    // Every cell of the row empty, its number included.
    void ClearJournalRow(int row);

    // Replaces the rows by the lines of a journal file, read as a 256-byte line reader reads
    // them: a line of more than 255 bytes comes as several rows, an empty line is a numbered
    // empty row, and a field without its closing ";" stays empty with all after it. False, and
    // the grid unchanged, when the file does not open.
    bool LoadJournalFile(const std::string& path);
    // The same rules over bytes already in memory.
    void LoadJournalBytes(std::string_view bytes);

    [[nodiscard]] uint32_t LastError() const { return m_lastError; }

private:
    // A cell is a slice of one of the two byte stores: offsets from the row's base.
    struct TRow {
        uint64_t base = 0;
        std::array<uint16_t, JournalFieldCount> start{};
        std::array<uint16_t, JournalFieldCount> length{};
        bool numbered = false;
        bool added = false; // base points into m_added rather than m_loaded
    };

    [[nodiscard]] const TRow* rowAt(int row) const;
    [[nodiscard]] std::string_view field(const TRow& r, int index) const;
    void storeFields(TRow& r, const std::array<std::string_view, JournalFieldCount>& fields);
    void splitLoadedLines();

    std::array<std::string, ColumnCount> m_headers;
    std::vector<TRow> m_rows; // data rows 1..n
    // The bytes of the last file loaded, never changed afterwards; not zero-filled before the
    // read, which matters at tens of megabytes.
    std::unique_ptr<char[]> m_loaded;
    size_t m_loadedSize = 0;
    std::string m_added; // cell texts set later, appended
    uint32_t m_lastError = 0;
};

// The header texts of columns 0 to 7, Windows-1251.
[[nodiscard]] const std::array<std::string, TJournalGrid::ColumnCount>& JournalHeaders();

// Column widths of the window: column 0 as wide as "00990", the rest shared 15 % each and 10 %
// for the stand, of what remains of the client width, truncated.
[[nodiscard]] std::array<int, TJournalGrid::ColumnCount> JournalColumnWidths(int clientWidth, int numberWidth);
