#include "journal/JournalExport.h"

#include "journal/Excel.h"
#include "text/Windows1251.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr uint32_t FillFixed = 0xF7F7F7;
constexpr uint32_t FillData = 0xFFFFFF;

// The grid's columns whose texts are values.
constexpr int ColumnNumber = 0;
constexpr int ColumnDate = 1;
constexpr int ColumnTime = 2;
constexpr int ColumnCurrent = 5;
constexpr int ColumnStand = 7;

// The filter's drop-down button in a header cell, in pixels.
constexpr int FilterButtonPixels = 16;

// Three groups of digits joined by one separator, as "14.12.2018" or "09:05:07": the groups'
// values, when each has from 1 to its maximal number of digits and both separators are the same
// non-empty run of other characters.
std::optional<std::array<int, 3>> threeGroups(std::string_view text, const std::array<size_t, 3>& maxDigits,
                                              const std::array<size_t, 3>& minDigits) {
    std::array<int, 3> values{};
    std::string_view separator;
    size_t i = 0;
    for (size_t g = 0; g < 3; ++g) {
        if (g > 0) {
            const size_t start = i;
            while (i < text.size() && (text[i] < '0' || text[i] > '9'))
                ++i;
            const std::string_view between = text.substr(start, i - start);
            if (between.empty() || (g == 2 && between != separator))
                return std::nullopt;
            separator = between;
        }
        const size_t start = i;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < maxDigits[g])
            value = value * 10 + (text[i++] - '0');
        if (i - start < minDigits[g])
            return std::nullopt;
        values[g] = value;
    }
    if (i != text.size())
        return std::nullopt;
    return values;
}

bool leapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Pixel widths of characters in the spreadsheet's default font (11-point Calibri), by class;
// what no class names is an average letter.
int characterPixels(char32_t u) {
    switch (u) {
    case ' ':
    case '.':
    case ',':
    case ':':
    case ';':
    case '\'':
    case '!':
    case '|':
    case 'i':
    case 'j':
    case 'l':
    case 'I':
        return 3;
    case '-':
    case '(':
    case ')':
    case '[':
    case ']':
    case '/':
    case '\\':
    case 'f':
    case 'r':
    case 't':
        return 5;
    case 'm':
    case 'w':
    case 'M':
    case 'W':
    case '@':
    case '%':
    case 0x2116: // №
    case 0x0416: // Ж
    case 0x0428: // Ш
    case 0x0429: // Щ
    case 0x042E: // Ю
    case 0x0436: // ж
    case 0x0448: // ш
    case 0x0449: // щ
    case 0x044E: // ю
    case 0x041C: // М
    case 0x043C: // м
        return 11;
    default:
        break;
    }
    if (u >= 0x0410 && u <= 0x042F)
        return 8;
    return 7;
}

// Grid cell (r, c) as the value its text stands for, else as text.
bool writeCell(TExcel& excel, int r, int c, std::string_view cell, std::string_view text, uint32_t fill) {
    if (r > 0) {
        if (c == ColumnDate)
            if (const auto date = JournalDateValue(cell))
                return excel.WriteDate(r + 1, c + 1, *date, fill);
        if (c == ColumnTime)
            if (const auto time = JournalTimeValue(cell))
                return excel.WriteTime(r + 1, c + 1, *time, fill);
        if (c == ColumnNumber || c == ColumnCurrent || c == ColumnStand)
            if (const auto number = JournalNumberValue(cell))
                return excel.WriteNumber(r + 1, c + 1, *number, fill);
    }
    return excel.WriteCell(r + 1, c + 1, text, fill);
}

} // namespace

std::string JournalSheetTitle() {
    return "\xC6\xF3\xF0\xED\xE0\xEB \xF1\xF2\xE5\xED\xE4\xE0";
}

double FittedColumnWidth(std::string_view utf8Text) {
    int pixels = 0;
    for (size_t i = 0; i < utf8Text.size();) {
        const auto lead = static_cast<unsigned char>(utf8Text[i]);
        char32_t u = lead;
        size_t length = 1;
        if (lead >= 0xF0)
            length = 4, u = lead & 0x07;
        else if (lead >= 0xE0)
            length = 3, u = lead & 0x0F;
        else if (lead >= 0xC0)
            length = 2, u = lead & 0x1F;
        for (size_t k = 1; k < length && i + k < utf8Text.size(); ++k)
            u = (u << 6) | (static_cast<unsigned char>(utf8Text[i + k]) & 0x3F);
        pixels += characterPixels(u);
        i += length;
    }
    // The spreadsheet pads a fitted column by about a character on top of the text, and its
    // width unit is a 7-pixel digit plus 5 pixels of cell margin.
    pixels += 7;
    return pixels <= 12 ? pixels / 12.0 : (pixels - 5) / 7.0;
}

double FittedHeaderWidth(std::string_view utf8Text) {
    return FittedColumnWidth(utf8Text) + static_cast<double>(FilterButtonPixels) / 7.0;
}

std::optional<TCellDate> JournalDateValue(std::string_view text) {
    const auto groups = threeGroups(text, {2, 2, 4}, {1, 1, 4});
    if (!groups)
        return std::nullopt;
    const TCellDate date{(*groups)[2], (*groups)[1], (*groups)[0]};
    static constexpr int DaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A spreadsheet's calendar starts in 1900.
    if (date.year < 1900 || date.month < 1 || date.month > 12 || date.day < 1)
        return std::nullopt;
    const int days = DaysIn[date.month - 1] + (date.month == 2 && leapYear(date.year) ? 1 : 0);
    if (date.day > days)
        return std::nullopt;
    return date;
}

std::optional<TCellTime> JournalTimeValue(std::string_view text) {
    const auto groups = threeGroups(text, {2, 2, 2}, {1, 1, 1});
    if (!groups)
        return std::nullopt;
    const TCellTime time{(*groups)[0], (*groups)[1], (*groups)[2]};
    if (time.hour > 23 || time.minute > 59 || time.second > 59)
        return std::nullopt;
    return time;
}

std::optional<double> JournalNumberValue(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    // Past 15 digits a spreadsheet's number no longer holds every digit.
    if (digits.empty() || digits.size() > 15)
        return std::nullopt;
    double value = 0;
    for (const char ch : digits) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    return negative ? -value : value;
}

TExportResult ExportGridToExcel(const TJournalGrid& grid, std::string_view title, const std::string& path) {
    TExportResult result;
    TExcel excel;
    const int rows = grid.RowCount();
    const int columns = TJournalGrid::ColumnCount;
    auto failed = [&]() {
        result.error = excel.LastError();
        result.detail = excel.ErrorText();
        return result;
    };
    if (!excel.OpenWorkbook(path, Cp1251ToUtf8(title), rows, columns))
        return failed();
    std::vector<double> widths(static_cast<size_t>(columns), 0.0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const std::string& cell = grid.Cell(c, r);
            const std::string text = Cp1251ToUtf8(cell);
            const uint32_t fill = (r == 0 || c == 0) ? FillFixed : FillData;
            if (!writeCell(excel, r, c, cell, text, fill))
                return failed();
            if (!text.empty()) {
                const double width = r == 0 ? FittedHeaderWidth(text) : FittedColumnWidth(text);
                widths[static_cast<size_t>(c)] = std::max(widths[static_cast<size_t>(c)], width);
            }
        }
    }
    for (int c = 0; c < columns; ++c)
        if (widths[static_cast<size_t>(c)] > 0 && !excel.SetColumnWidth(c + 1, widths[static_cast<size_t>(c)]))
            return failed();
    if (!excel.CloseWorkbook())
        return failed();
    result.ok = true;
    return result;
}
