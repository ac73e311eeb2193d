/*
 * Builds a spreadsheet table through libxlsxwriter, translating positions counted from 1 into the
 * library's positions from 0. OpenWorkbook fixes the table's size and page setup, the write calls
 * pass through prepare, which checks the position and fetches a shared cell format, and
 * CloseWorkbook produces the file. A finished row cannot be revisited, because constant-memory
 * mode flushes it once a later row begins. Failures reported by the library are kept in
 * m_lastError, from which ErrorText makes its message. An object can open another workbook after
 * closing one.
 */
#include "journal/Excel.h"

#include "settings/FileSystem.h"

#include <xlsxwriter.h>

namespace {

// libxlsxwriter's own limits of a worksheet.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;
// The paper code of the file format for A4.
constexpr uint8_t ExcelPaperA4 = 9;

// An error of our own for a table that does not fit a worksheet.
constexpr int ErrorTableTooLarge = -1;

// One bit per side, so a corner cell combines two and a table of a single cell all four. The four
// bits fill the lowest hex digit of the format key.
enum Edge : uint8_t { EdgeTop = 1, EdgeBottom = 2, EdgeLeft = 4, EdgeRight = 8 };

} // namespace

std::string CellReference(int row, int column) {
    int low = column % 26;
    int high = column / 26;
    // Column letters have no zero digit, so a remainder of 0 stands for Z and borrows one from the
    // high letter. Column 52 gives low 0 and high 2, which become 26 and 1: AZ.
    if (low == 0) {
        high -= 1;
        low = 26;
    }
    std::string reference;
    if (high > 0)
        reference += static_cast<char>('A' + high - 1);
    reference += static_cast<char>('A' + low - 1);
    reference += std::to_string(row);
    return reference;
}

TExcel::~TExcel() {
    if (m_workbook == nullptr)
        return;
    // Closing is also what frees the library's memory, and it writes the file as a side effect, so
    // the removal has to come after it.
    workbook_close(m_workbook);
    m_workbook = nullptr;
    filesys::removeFile(m_path);
}

// Returns false so that a caller can record the error and leave in one statement.
bool TExcel::fail(int error) {
    m_lastError = error;
    return false;
}

std::string TExcel::ErrorText() const {
    if (m_lastError == 0)
        return {};
    // This code lies outside the library's enumeration, so it is handled before the cast below.
    if (m_lastError == ErrorTableTooLarge)
        return "table larger than a worksheet";
    // The library's own texts guess at causes ("Usually a permissions error."): these say what is known.
    switch (static_cast<lxw_error>(m_lastError)) {
    case LXW_ERROR_CREATING_XLSX_FILE: {
        const std::size_t slash = m_path.find_last_of(filesys::PathSeparators);
        // The separator stays in the folder name, so a file directly under a root still yields
        // that root. A bare file name means the current directory.
        const std::string folder = slash == std::string::npos ? std::string(".") : m_path.substr(0, slash + 1);
        return filesys::directoryExists(folder) ? "the file cannot be created in its folder" : "no such folder";
    }
    case LXW_ERROR_CREATING_TMPFILE:
        return "no temporary file can be created";
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return "out of memory";
    default:
        return "the spreadsheet could not be written (error " + std::to_string(m_lastError) + ")";
    }
}

bool TExcel::OpenWorkbook(const std::string& path, std::string_view sheetName, int rows, int columns) {
    // A workbook already open is left untouched, and LastError keeps its earlier value.
    if (m_workbook != nullptr)
        return false;
    m_lastError = 0;
    // Checked before anything is created, and before the sizes are narrowed to the library's row
    // and column types.
    if (rows < 1 || columns < 1 || rows > MaxRows || columns > MaxColumns)
        return fail(ErrorTableTooLarge);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    m_workbook = workbook_new_opt(path.c_str(), &options);
    if (m_workbook == nullptr)
        return fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
    m_path = path;
    const std::string name(sheetName);
    // The library refuses, for example, a name longer than 31 characters or one containing a
    // character such as / or ?.
    lxw_error e = workbook_validate_sheet_name(m_workbook, name.c_str());
    if (e == LXW_NO_ERROR) {
        m_worksheet = workbook_add_worksheet(m_workbook, name.c_str());
        // A sheet in constant-memory mode needs its temporary file; without it nothing is written.
        if (m_worksheet == nullptr)
            e = LXW_ERROR_CREATING_TMPFILE;
    }
    if (e != LXW_NO_ERROR) {
        // The close frees the workbook whatever it returns; its own result is ignored so that the
        // first error is the one reported.
        workbook_close(m_workbook);
        m_workbook = nullptr;
        filesys::removeFile(m_path);
        return fail(e);
    }
    m_rows = rows;
    m_columns = columns;
    const auto lastRow = static_cast<lxw_row_t>(rows - 1);
    const auto lastColumn = static_cast<lxw_col_t>(columns - 1);
    worksheet_freeze_panes(m_worksheet, 1, 0);
    // A4 across, as wide as one page: the printer's default paper may be Letter.
    worksheet_set_paper(m_worksheet, ExcelPaperA4);
    worksheet_set_landscape(m_worksheet);
    // One page wide; the 0 lets the height run to as many pages as the rows need.
    worksheet_fit_to_pages(m_worksheet, 1, 0);
    e = worksheet_autofilter(m_worksheet, 0, 0, lastRow, lastColumn);
    if (e == LXW_NO_ERROR)
        e = worksheet_repeat_rows(m_worksheet, 0, 0);
    if (e != LXW_NO_ERROR) {
        workbook_close(m_workbook);
        m_workbook = nullptr;
        m_worksheet = nullptr;
        filesys::removeFile(m_path);
        return fail(e);
    }
    return true;
}

lxw_format* TExcel::formatFor(int row, int column, uint32_t fill, TCellFormat kind) {
    uint8_t edges = 0;
    if (row == 1)
        edges |= EdgeTop;
    if (row == m_rows)
        edges |= EdgeBottom;
    if (column == 1)
        edges |= EdgeLeft;
    if (column == m_columns)
        edges |= EdgeRight;
    const bool header = row == 1;
    // Cells that look alike share one format, since each workbook_add_format call adds another to
    // the workbook. In a table of several rows and columns, the top left cell with fill 0xF7F7F7
    // and kind General has edges 1 + 4 and the header bit 0x10, giving the key 0xF7F7F70015.
    const uint64_t key = (static_cast<uint64_t>(fill & 0xFFFFFFu) << 16) | (static_cast<uint64_t>(kind) << 8) |
                         (header ? 0x10u : 0u) | edges;
    if (const auto found = m_formats.find(key); found != m_formats.end())
        return found->second;

    lxw_format* format = workbook_add_format(m_workbook);
    if (format == nullptr)
        return nullptr;
    switch (kind) {
    case TCellFormat::General:
        format_set_num_format(format, "*");
        break;
    case TCellFormat::Date:
        format_set_num_format(format, "dd.mm.yyyy");
        break;
    case TCellFormat::Time:
        format_set_num_format(format, "hh:mm:ss");
        break;
    }
    if (header)
        format_set_bold(format);
    format_set_pattern(format, LXW_PATTERN_SOLID);
    format_set_bg_color(format, fill & 0xFFFFFFu);
    format_set_top(format, (edges & EdgeTop) ? LXW_BORDER_THICK : LXW_BORDER_THIN);
    format_set_bottom(format, (edges & EdgeBottom) ? LXW_BORDER_THICK : LXW_BORDER_THIN);
    format_set_left(format, (edges & EdgeLeft) ? LXW_BORDER_THICK : LXW_BORDER_THIN);
    format_set_right(format, (edges & EdgeRight) ? LXW_BORDER_THICK : LXW_BORDER_THIN);
    format_set_align(format, LXW_ALIGN_CENTER);
    m_formats.emplace(key, format);
    return format;
}

bool TExcel::prepare(int row, int column, uint32_t fill, TCellFormat kind, lxw_format*& format) {
    if (m_workbook == nullptr)
        return false;
    // Must precede the callers' row - 1 and column - 1, which would wrap to a huge unsigned index
    // for 0.
    if (row < 1 || column < 1 || row > m_rows || column > m_columns)
        return fail(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    format = formatFor(row, column, fill, kind);
    return format != nullptr || fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
}

bool TExcel::WriteCell(int row, int column, std::string_view text, uint32_t fill) {
    lxw_format* format = nullptr;
    if (!prepare(row, column, fill, TCellFormat::General, format))
        return false;
    const auto r = static_cast<lxw_row_t>(row - 1);
    const auto c = static_cast<lxw_col_t>(column - 1);
    // An empty text is written as a blank cell, which still carries its fill and borders. The
    // std::string copy supplies the terminating zero that a string_view does not promise.
    const lxw_error e = text.empty() ? worksheet_write_blank(m_worksheet, r, c, format)
                                     : worksheet_write_string(m_worksheet, r, c, std::string(text).c_str(), format);
    return e == LXW_NO_ERROR || fail(e);
}

bool TExcel::WriteNumber(int row, int column, double value, uint32_t fill) {
    lxw_format* format = nullptr;
    if (!prepare(row, column, fill, TCellFormat::General, format))
        return false;
    const lxw_error e = worksheet_write_number(m_worksheet, static_cast<lxw_row_t>(row - 1),
                                               static_cast<lxw_col_t>(column - 1), value, format);
    return e == LXW_NO_ERROR || fail(e);
}

bool TExcel::WriteDate(int row, int column, TCellDate date, uint32_t fill) {
    lxw_format* format = nullptr;
    if (!prepare(row, column, fill, TCellFormat::Date, format))
        return false;
    // With the time at zero the library stores a whole day number: 14.12.2018 becomes 43448. The
    // date is not checked here; the export passes only dates that JournalDateValue accepted.
    lxw_datetime value{date.year, date.month, date.day, 0, 0, 0.0};
    const lxw_error e = worksheet_write_datetime(m_worksheet, static_cast<lxw_row_t>(row - 1),
                                                 static_cast<lxw_col_t>(column - 1), &value, format);
    return e == LXW_NO_ERROR || fail(e);
}

bool TExcel::WriteTime(int row, int column, TCellTime time, uint32_t fill) {
    lxw_format* format = nullptr;
    if (!prepare(row, column, fill, TCellFormat::Time, format))
        return false;
    // A time with no date is a fraction of a day.
    lxw_datetime value{0, 0, 0, time.hour, time.minute, static_cast<double>(time.second)};
    // The zero year makes the library leave out the day part, so 18:00:00 is stored as 0.75.
    const lxw_error e = worksheet_write_datetime(m_worksheet, static_cast<lxw_row_t>(row - 1),
                                                 static_cast<lxw_col_t>(column - 1), &value, format);
    return e == LXW_NO_ERROR || fail(e);
}

bool TExcel::SetColumnWidth(int column, double width) {
    if (m_workbook == nullptr)
        return false;
    if (column < 1 || column > m_columns)
        return fail(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    const auto c = static_cast<lxw_col_t>(column - 1);
    // First and last column are the same, so one column changes; the null format leaves the column
    // without a default format. The export calls this after the last cell, when the widest text is
    // known.
    const lxw_error e = worksheet_set_column(m_worksheet, c, c, width, nullptr);
    return e == LXW_NO_ERROR || fail(e);
}

bool TExcel::CloseWorkbook() {
    if (m_workbook == nullptr)
        return false;
    const lxw_error e = workbook_close(m_workbook);
    // Cleared on success and failure alike, because the library has freed the workbook with its
    // sheet and formats. A format left in the map would be a dangling pointer for the next
    // workbook. The null m_workbook also keeps the destructor from deleting a finished file.
    m_workbook = nullptr;
    m_worksheet = nullptr;
    m_formats.clear();
    if (e != LXW_NO_ERROR) {
        filesys::removeFile(m_path);
        return fail(e);
    }
    return true;
}
