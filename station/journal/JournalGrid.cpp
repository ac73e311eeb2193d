#include "JournalGrid.h"

#include "File.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// The reader's line buffer: 255 bytes and the terminating zero.
constexpr uint32_t LineBufferSize = 256;

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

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

std::array<int, TJournalGrid::ColumnCount> JournalColumnWidths(int clientWidth, int numberWidth) {
    static constexpr std::array<int, TJournalGrid::ColumnCount - 1> shares{15, 15, 15, 15, 15, 15, 10};
    std::array<int, TJournalGrid::ColumnCount> widths{};
    widths[0] = numberWidth;
    const int rest = clientWidth - numberWidth;
    for (size_t c = 0; c < shares.size(); ++c)
        widths[c + 1] = shares[c] * rest / 100;
    return widths;
}

TJournalGrid::TJournalGrid() : m_headers(JournalHeaders()), m_rows(1) {}

void TJournalGrid::SetRowCount(int count) {
    m_rows.resize(static_cast<size_t>(std::max(count, 2) - 1));
}

const TJournalGrid::TRow* TJournalGrid::rowAt(int row) const {
    if (row < 1 || row >= RowCount())
        return nullptr;
    return &m_rows[static_cast<size_t>(row - 1)];
}

std::string_view TJournalGrid::field(const TRow& r, int index) const {
    const size_t i = static_cast<size_t>(index);
    if (r.length[i] == 0)
        return {};
    const char* store = r.added ? m_added.data() : m_loaded.get();
    return {store + r.base + r.start[i], r.length[i]};
}

std::string TJournalGrid::Cell(int column, int row) const {
    if (column < 0 || column >= ColumnCount)
        return {};
    if (row == 0)
        return m_headers[static_cast<size_t>(column)];
    const TRow* r = rowAt(row);
    if (r == nullptr)
        return {};
    if (column == 0)
        return r->numbered ? std::to_string(row) : std::string();
    return std::string(field(*r, column - 1));
}

void TJournalGrid::storeFields(TRow& r, const std::array<std::string_view, JournalFieldCount>& fields) {
    // The texts are copied first: a field may be a slice of m_added itself.
    std::string texts;
    for (const std::string_view f : fields)
        texts += f;
    r.base = m_added.size();
    r.added = true;
    size_t offset = 0;
    constexpr size_t limit = std::numeric_limits<uint16_t>::max();
    for (size_t i = 0; i < fields.size(); ++i) {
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
    TRow& r = m_rows[static_cast<size_t>(row - 1)];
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
    storeFields(m_rows[static_cast<size_t>(row - 1)], fields);
}

int TJournalGrid::AddJournalRow() {
    if (m_rows.back().numbered)
        m_rows.emplace_back();
    TRow& r = m_rows.back();
    r.numbered = true;
    for (size_t i = 1; i <= 5; ++i)
        r.length[i] = 0;
    return RowCount() - 1;
}

void TJournalGrid::ClearJournalRow(int row) {
    if (row == 0) {
        m_headers.fill({});
        return;
    }
    if (row < 1 || row >= RowCount())
        return;
    m_rows[static_cast<size_t>(row - 1)] = TRow{};
}

bool TJournalGrid::LoadJournalFile(const std::string& path) {
    TFile file;
    if (!file.Open(path, FileAccess::Read, FileFlags::SequentialScan, FileCreation::OpenExisting, FileSharing::None)) {
        m_lastError = file.LastError();
        return false;
    }
    uint32_t size = 0;
    if (file.Seek(0, SeekOrigin::End)) {
        size = file.Position();
        file.SeekTo(0);
    }
    // One byte more than the file holds, so that the read that meets the end needs no regrowth.
    size_t capacity = static_cast<size_t>(size) + 1;
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    size_t filled = 0;
    for (;;) {
        if (filled == capacity) {
            // The file grew while it was read: keep reading into a larger buffer.
            auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
            std::memcpy(larger.get(), bytes.get(), filled);
            bytes = std::move(larger);
            capacity *= 2;
        }
        uint32_t got = 0;
        const auto room = static_cast<uint32_t>(std::min<size_t>(capacity - filled, UINT32_MAX));
        if (!file.Read(bytes.get() + filled, room, got) || got == 0)
            break;
        filled += got;
    }
    m_lastError = 0;
    m_loaded = std::move(bytes);
    m_loadedSize = filled;
    splitLoadedLines();
    return true;
}

void TJournalGrid::LoadJournalBytes(std::string_view bytes) {
    m_loaded = std::make_unique_for_overwrite<char[]>(bytes.size() + 1);
    std::memcpy(m_loaded.get(), bytes.data(), bytes.size());
    m_loadedSize = bytes.size();
    splitLoadedLines();
}

void TJournalGrid::splitLoadedLines() {
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_added.clear();
    m_added.shrink_to_fit();
    // A typical record line is about 57 bytes; reserving near that avoids most regrowth.
    m_rows.reserve(m_loadedSize / 48 + 1);
    m_rows.emplace_back();

    const char* data = m_loaded.get();
    const size_t size = m_loadedSize;
    size_t position = 0;
    while (position < size) {
        // One pass over the line's text finds its semicolons and its end; then at most two
        // end-of-line bytes go with it, as the line reader consumes them.
        const char* line = data + position;
        const size_t got = std::min<size_t>(size - position, LineBufferSize - 1);
        const int row = AddJournalRow();
        TRow& r = m_rows[static_cast<size_t>(row - 1)];
        r.base = position;
        r.added = false;
        size_t textEnd = 0;
        size_t fieldStart = 0;
        size_t k = 0;
        for (; textEnd < got; ++textEnd) {
            const char c = line[textEnd];
            if (c == ';') {
                if (k < JournalFieldCount) {
                    r.start[k] = static_cast<uint16_t>(fieldStart);
                    r.length[k] = static_cast<uint16_t>(textEnd - fieldStart);
                    ++k;
                }
                fieldStart = textEnd + 1;
            } else if (isLineEnd(c)) {
                break;
            }
        }
        size_t consumed = textEnd;
        for (int endings = 0; consumed < got && endings < 2 && isLineEnd(line[consumed]); ++endings)
            ++consumed;
        position += consumed;
    }
}
