#pragma once

#include "journal/JournalBytes.h"
#include "journal/JournalRecord.h"
#include "settings/Failure.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The journal window's table without the window: row 0 holds the headers, column 0 the row
// numbers, columns 1 to 7 the fields of a record. Built for years of records: a loaded file costs
// one offset per line, its cells are cut out of the line's bytes only when they are asked for, and
// a file past the memory limit is not kept in memory at all but read back a block at a time.
class TJournalGrid {
public:
    static constexpr int ColumnCount = 8;
    static constexpr int ColumnAction = 4; // "Действие"
    // Files up to this size are kept in memory; larger ones are read back from the file.
    static constexpr uint64_t DefaultMemoryLimit = 16 * 1024 * 1024;

    TJournalGrid();
    TJournalGrid(TJournalGrid&&) noexcept;
    TJournalGrid& operator=(TJournalGrid&&) noexcept;
    ~TJournalGrid();

    [[nodiscard]] int RowCount() const { return 1 + m_loadedRows + static_cast<int>(m_rows.size()); }
    // Fewer rows drops the last ones; more adds empty rows. Never below 2 (headers and one row).
    void SetRowCount(int count);

    // The cell's bytes; empty outside the grid. A file read back keeps a few blocks of it between
    // calls: one thread at a time asks a grid for its cells.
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
    // the grid unchanged, when the file does not open. The file is held only during the call;
    // what is appended to it afterwards is not shown.
    bool LoadJournalFile(const std::string& path);
    // The same rules over bytes already in memory.
    void LoadJournalBytes(std::string_view bytes);
    // Files larger than this (bytes) are read back from the file when their rows are shown.
    void SetMemoryLimit(uint64_t bytes) { m_memoryLimit = bytes; }
    // Whether the rows of the last file loaded are read back from it rather than held in memory.
    [[nodiscard]] bool ReadsBackFromFile() const { return m_loadedRows > 0 && !m_bytes.InMemory(); }

    [[nodiscard]] TSystemCode LastError() const { return m_lastError; }

private:
    // A row set or changed after the load: a cell is a slice of m_added, offsets from the row's base.
    struct TRow {
        uint64_t base = 0;
        std::array<uint16_t, JournalFieldCount> start{};
        std::array<uint16_t, JournalFieldCount> length{};
        bool numbered = false;
    };

    [[nodiscard]] bool isLoaded(int row) const { return row >= 1 && row <= m_loadedRows; }
    [[nodiscard]] const TRow* rowAt(int row) const;
    // The row to change: a loaded row becomes a row of its own, its cells copied, at the first change.
    TRow& editableRow(int row);
    [[nodiscard]] std::string_view field(const TRow& r, int index) const;
    [[nodiscard]] std::string_view loadedLine(int row) const;
    void storeFields(TRow& r, const std::array<std::string_view, JournalFieldCount>& fields);
    void takeLoaded(TJournalBytes bytes, std::vector<uint32_t> lineStarts);

    std::array<std::string, ColumnCount> m_headers;
    // Rows 1..m_loadedRows are lines of the last file loaded: line r spans lineStarts[r-1] to
    // lineStarts[r] of m_bytes. Those changed since are in m_edited.
    TJournalBytes m_bytes;
    std::vector<uint32_t> m_lineStarts;
    int m_loadedRows = 0;
    std::unordered_map<int, TRow> m_edited;
    std::vector<TRow> m_rows; // the rows after the loaded ones
    std::string m_added;      // cell texts set later, appended
    uint64_t m_memoryLimit = DefaultMemoryLimit;
    TSystemCode m_lastError = 0;
};

// The header texts of columns 0 to 7, Windows-1251.
[[nodiscard]] const std::array<std::string, TJournalGrid::ColumnCount>& JournalHeaders();

// Column widths of the window: column 0 as wide as "00990", the rest shared 15 % each and 10 %
// for the stand, of what remains of the client width, truncated.
[[nodiscard]] std::array<int, TJournalGrid::ColumnCount> JournalColumnWidths(int clientWidth, int numberWidth);
