// A station's Tervix.alarms as the record store turns it into rows: every whole line that is an
// alarm gives one row of COPY's text format with the table's columns, texts that read back as the
// line's own, and the report from the file lists exactly the alarms the store is sent.
#include "fuzz/CopyRows.h"
#include "fuzz/FuzzSupport.h"
#include "report/DriftAlarms.h"
#include "store/AlarmLine.h"

#include <string>
#include <vector>

namespace {

constexpr size_t ColumnCount = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = AsText(data, size);
    TLocalZone zone([](const TRecordTime&) { return std::optional<int64_t>(3 * 3600); });
    const TAlarmRows rows = AlarmRows(bytes, zone);
    Require(rows.end <= bytes.size() && (rows.end == 0 || bytes[rows.end - 1] == '\n'), "the lines used are whole");
    Require(bytes.substr(rows.end).find('\n') == std::string_view::npos, "only an unfinished line is left");
    Require(rows.alarms + rows.setAside == rows.lines, "every whole line is an alarm or set aside");

    // The report from the file, over all time, for the same whole lines.
    const std::vector<TReportAlarm> listed =
        ParseDriftAlarms(bytes.substr(0, rows.end), "st", TReportPeriod{INT64_MIN / 2, INT64_MAX / 2, {}});
    Require(listed.size() == rows.alarms, "the report lists the alarms the store is sent");

    // The file's alarm lines in order, each beside its row.
    std::vector<TAlarmLine> lines;
    for (std::string_view rest = bytes.substr(0, rows.end); !rest.empty();) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (const auto a = ReadAlarmLine(line))
            lines.push_back(*a);
    }
    Require(lines.size() == rows.alarms, "the rows are the file's alarm lines");
    size_t count = 0;
    std::string text;
    std::string_view all = rows.rows;
    while (!all.empty()) {
        const size_t end = all.find('\n');
        Require(end != std::string_view::npos, "a row ends with its line end");
        const std::string_view row = all.substr(0, end);
        all.remove_prefix(end + 1);
        Require(row.find('\r') == std::string_view::npos, "a row holds no other line end");
        const auto columns = CopyColumns(row);
        Require(columns.size() == ColumnCount, "a row has the table's columns");
        Require(count < lines.size(), "no more rows than alarms");
        const TAlarmLine& line = lines[count++];
        Require(columns[7] == std::to_string(count), "the position is the alarm's place in the file");
        Require(!columns[6].empty() && columns[6][0] != '0' &&
                    columns[6].find_first_not_of("0123456789") == std::string_view::npos,
                "the occurrence is a count from 1");
        Require(columns[4] == std::to_string(line.current), "the value is the line's");
        for (const auto& [column, field] : {std::pair{columns[2], line.serial}, std::pair{columns[3], line.rule},
                                            std::pair{columns[5], line.cause}}) {
            Require(UnescapeCopyText(column, text), "a text is in COPY's escapes");
            Require(text == StoredText(field), "a text reads back as the field");
        }
    }
    Require(count == rows.alarms, "one row an alarm");
    return 0;
}
