#include "JournalExport.h"

#include "Cp1251Utf8.h"
#include "Excel.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t FillFixed = 0xF7F7F7;
constexpr uint32_t FillData = 0xFFFFFF;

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
            const std::string text = Cp1251ToUtf8(grid.Cell(c, r));
            const uint32_t fill = (r == 0 || c == 0) ? FillFixed : FillData;
            if (!excel.WriteCell(r + 1, c + 1, text, fill))
                return failed();
            if (!text.empty())
                widths[static_cast<size_t>(c)] = std::max(widths[static_cast<size_t>(c)], FittedColumnWidth(text));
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
