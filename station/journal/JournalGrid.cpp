/*
 * Answers reads and writes for a table whose rows come in two runs: the lines of a loaded journal
 * first, then the rows kept in m_rows. A read asks rowAt for a stored row and, when a loaded line
 * has none, cuts the cell out of the line itself. A write goes through editableRow, which turns a
 * loaded line into a TRow in m_edited, and storeFields then appends the texts to m_added. Texts
 * that a later change replaces stay in m_added until takeLoaded empties it.
 */
#include "journal/JournalGrid.h"

#include "journal/JournalLineScan.h"

#include <algorithm>
#include <cstdint>
#include <limits>

const std::array<std::string, TJournalGrid::ColumnCount>& JournalHeaders() {
    // Windows-1251 bytes of № Дата Время Номер Действие Ток, мкА Результат Стенд.
    static const std::array<std::string, TJournalGrid::ColumnCount> headers{
        "\xB9",
        "\xC4\xE0\xF2\xE0",
        "\xC2\xF0\xE5\xEC\xFF",
        "\xCD\xEE\xEC\xE5\xF0",
        "\xC4\xE5\xE9\xF1\xF2\xE2\xE8\xE5",
        "\xD2\xEE\xEA, \xEC\xEA\xC0",
        "\xD0\xE5\xE7\xF3\xEB\xFC\xF2\xE0\xF2",
        "\xD1\xF2\xE5\xED\xE4",
    };
    return headers;
}

// The shares add up to 100, but each width is truncated on its own, so a little can be left over:
// 843 with a number column of 50 leaves 793, which gives six columns of 118 and one of 79, 837 in
// all.
std::array<int, TJournalGrid::ColumnCount> JournalColumnWidths(int clientWidth, int numberWidth) {
    static constexpr std::array<int, TJournalGrid::ColumnCount - 1> shares{15, 15, 15, 15, 15, 15, 10};
    std::array<int, TJournalGrid::ColumnCount> widths{};
    widths[0] = numberWidth;
    const int rest = clientWidth - numberWidth;
    for (size_t c = 0; c < shares.size(); ++c)
        widths[c + 1] = shares[c] * rest / 100;
    return widths;
}

// One unnumbered row makes RowCount 2, the same minimum that SetRowCount keeps, and AddJournalRow
// fills that row before it adds another.
TJournalGrid::TJournalGrid() : m_headers(JournalHeaders()), m_rows(1) {}
TJournalGrid::TJournalGrid(TJournalGrid&&) noexcept = default;
TJournalGrid& TJournalGrid::operator=(TJournalGrid&&) noexcept = default;
TJournalGrid::~TJournalGrid() = default;

void TJournalGrid::SetRowCount(int count) {
    // The header row is not counted here: a count of 10 over 4 loaded lines is 9 data rows, so
    // m_rows gets 5.
    const int dataRows = std::max(count, 2) - 1;
    if (dataRows > m_loadedRows) {
        m_rows.resize(static_cast<size_t>(dataRows - m_loadedRows));
        return;
    }
    m_rows.clear();
    m_loadedRows = dataRows;
    std::erase_if(m_edited, [dataRows](const auto& edited) { return edited.first > dataRows; });
    // One entry more than there are rows, since the end of the last line kept is the start of the
    // first one dropped.
    m_lineStarts.resize(static_cast<size_t>(dataRows) + 1);
    m_lineStarts.shrink_to_fit();
}

// Null means either a row outside the data rows or a loaded line nobody changed; callers that must
// tell them apart check the range first, as Cell does.
const TJournalGrid::TRow* TJournalGrid::rowAt(int row) const {
    if (row < 1 || row >= RowCount())
        return nullptr;
    if (isLoaded(row)) {
        const auto edited = m_edited.find(row);
        return edited == m_edited.end() ? nullptr : &edited->second;
    }
    return &m_rows[static_cast<size_t>(row - m_loadedRows - 1)];
}

// The row must be in range, as nothing here checks it. The reference points into m_rows or
// m_edited, so use it before rows are added or dropped.
TJournalGrid::TRow& TJournalGrid::editableRow(int row) {
    if (!isLoaded(row))
        return m_rows[static_cast<size_t>(row - m_loadedRows - 1)];
    const auto edited = m_edited.find(row);
    if (edited != m_edited.end())
        return edited->second;
    const std::string line(JournalLineText(loadedLine(row)));
    std::array<std::string_view, JournalFieldCount> fields;
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i] = JournalLineField(line, static_cast<int>(i) + 1);
    TRow& r = m_edited[row];
    r.numbered = true;
    storeFields(r, fields);
    return r;
}

std::string_view TJournalGrid::field(const TRow& r, int index) const {
    const size_t i = static_cast<size_t>(index);
    if (r.length[i] == 0)
        return {};
    return {m_added.data() + r.base + r.start[i], r.length[i]};
}

std::string_view TJournalGrid::loadedLine(int row) const {
    const uint32_t start = m_lineStarts[static_cast<size_t>(row - 1)];
    const uint32_t end = m_lineStarts[static_cast<size_t>(row)];
    return m_bytes.Read(start, end - start);
}

std::string TJournalGrid::Cell(int column, int row) const {
    if (column < 0 || column >= ColumnCount)
        return {};
    if (row == 0)
        return m_headers[static_cast<size_t>(column)];
    if (row < 1 || row >= RowCount())
        return {};
    const TRow* r = rowAt(row);
    if (r == nullptr) {
        // A loaded line as it is in the file.
        if (column == 0)
            return std::to_string(row);
        return std::string(JournalLineField(JournalLineText(loadedLine(row)), column));
    }
    if (column == 0)
        return r->numbered ? std::to_string(row) : std::string();
    return std::string(field(*r, column - 1));
}

// A row has a single base for all its fields, so changing one cell means storing all seven again
// at the end of m_added.
void TJournalGrid::storeFields(TRow& r, const std::array<std::string_view, JournalFieldCount>& fields) {
    // The texts are copied first: a field may be a slice of m_added itself.
    std::string texts;
    for (const std::string_view f : fields)
        texts += f;
    r.base = m_added.size();
    size_t offset = 0;
    constexpr size_t limit = std::numeric_limits<uint16_t>::max();
    for (size_t i = 0; i < fields.size(); ++i) {
        // Start and length are 16-bit, so a row reaches 65535 bytes at most: after a first field
        // of 65530 bytes, a second of 10 starts at 65530 and keeps 5, and the fields behind it
        // come out empty.
        const size_t start = std::min(offset, limit);
        const size_t length = std::min({fields[i].size(), limit, limit - start});
        r.start[i] = static_cast<uint16_t>(start);
        r.length[i] = static_cast<uint16_t>(length);
        offset += fields[i].size();
    }
    // Only the bytes the index can reach are kept.
    size_t kept = 0;
    for (size_t i = 0; i < fields.size(); ++i)
        kept = std::max(kept, static_cast<size_t>(r.start[i]) + r.length[i]);
    m_added.append(texts, 0, kept);
}

void TJournalGrid::SetCell(int column, int row, std::string_view text) {
    if (column < 0 || column >= ColumnCount)
        return;
    if (row == 0) {
        m_headers[static_cast<size_t>(column)] = std::string(text);
        return;
    }
    if (row < 1 || row >= RowCount())
        return;
    TRow& r = editableRow(row);
    if (column == 0) {
        r.numbered = !text.empty();
        return;
    }
    std::array<std::string, JournalFieldCount> copies;
    std::array<std::string_view, JournalFieldCount> fields;
    for (size_t i = 0; i < fields.size(); ++i) {
        copies[i] = std::string(field(r, static_cast<int>(i)));
        fields[i] = copies[i];
    }
    fields[static_cast<size_t>(column - 1)] = text;
    storeFields(r, fields);
}

void TJournalGrid::SetRecord(int row, const TJournalFields& record) {
    if (row < 1 || row >= RowCount())
        return;
    std::array<std::string_view, JournalFieldCount> fields;
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i] = record[i];
    storeFields(editableRow(row), fields);
}

int TJournalGrid::AddJournalRow() {
    // The last row is reused only if it is stored and unnumbered, as after ClearJournalRow.
    const TRow* last = rowAt(RowCount() - 1);
    // A loaded line that nobody changed is numbered.
    if (last == nullptr || last->numbered)
        m_rows.emplace_back();
    const int row = RowCount() - 1;
    TRow& r = editableRow(row);
    r.numbered = true;
    // Indexes 1 to 5 are columns 2 to 6; a zero length is enough, because field then ignores the
    // start.
    for (size_t i = 1; i <= 5; ++i)
        r.length[i] = 0;
    return row;
}

void TJournalGrid::ClearJournalRow(int row) {
    if (row == 0) {
        m_headers.fill({});
        return;
    }
    if (row < 1 || row >= RowCount())
        return;
    // An empty TRow has to stand in m_edited: erasing the entry instead would bring the loaded
    // line back into view.
    if (isLoaded(row))
        m_edited[row] = TRow{};
    else
        m_rows[static_cast<size_t>(row - m_loadedRows - 1)] = TRow{};
}

void TJournalGrid::takeLoaded(TJournalBytes bytes, std::vector<uint32_t> lineStarts) {
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_added.clear();
    m_added.shrink_to_fit();
    m_edited.clear();
    // The last entry is the end of the bytes, not a line, so 4 entries are 3 rows. It is counted
    // before lineStarts is moved away.
    m_loadedRows = lineStarts.size() > 1 ? static_cast<int>(lineStarts.size() - 1) : 0;
    if (m_loadedRows == 0) {
        // An empty file leaves the headers and one empty, unnumbered row.
        m_bytes = TJournalBytes();
        m_lineStarts.clear();
        m_rows.emplace_back();
        return;
    }
    m_bytes = std::move(bytes);
    m_lineStarts = std::move(lineStarts);
}
