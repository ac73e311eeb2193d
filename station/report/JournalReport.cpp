#include "JournalReport.h"

#include "DriftAlarms.h"
#include "File.h"
#include "JournalGrid.h"
#include "JournalName.h"
#include "ReportBuilder.h"
#include "WallTime.h"
#include "Windows1251.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

// The digits of a whole field, as the record store reads them.
std::optional<int> plainNumber(std::string_view text) {
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The action and result texts the station writes, in Windows-1251 as its journal holds them.
constexpr std::string_view ActionProgramming = "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5";
constexpr std::string_view ActionReprogramming = "\xCF\xEE\xE2\xF2\xEE\xF0 \xEF\xF0\xEE\xE3\xF0\xE0\xEC.";
constexpr std::string_view ActionTesting = "\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5";
constexpr std::string_view ResultErrorPrefix = "\xCE\xF8\xE8\xE1\xEA\xE0 ";

// RecordKindOf without converting every line's texts first.
TRecordKind kindOf(std::string_view action, std::string_view result) {
    if (action == ActionTesting && result == "OK")
        return TRecordKind::Passed;
    if (action == ActionProgramming && result == "OK")
        return TRecordKind::Programmed;
    if (action == ActionReprogramming && result == "OK")
        return TRecordKind::Reprogrammed;
    if (action == ActionProgramming && result.substr(0, ResultErrorPrefix.size()) == ResultErrorPrefix)
        return TRecordKind::ProgrammingError;
    return TRecordKind::Other;
}

void appendRecords(const TJournalGrid& grid, const std::string& station, const TReportQuery& query,
                   std::vector<TReportRecord>& out) {
    for (int row = 1; row < grid.RowCount(); ++row) {
        const auto when = ParseJournalTime(grid.Cell(1, row), grid.Cell(2, row));
        if (!when || *when < query.period.from || *when >= query.period.to)
            continue;
        const auto stand = plainNumber(grid.Cell(7, row));
        // A record the store would keep without a stand number is grouped under -1 there too.
        const int standNumber = stand ? *stand : -1;
        if (query.stand && standNumber != *query.stand)
            continue;
        // The texts the kinds are told by are compared as the journal holds them.
        const std::string action = grid.Cell(4, row);
        const std::string result = grid.Cell(6, row);
        const TRecordKind kind = kindOf(action, result);
        if (kind == TRecordKind::Other)
            continue;
        TReportRecord r;
        r.station = station;
        r.stand = standNumber;
        r.time = *when;
        const auto current = plainNumber(grid.Cell(5, row));
        r.current = current ? *current : -1;
        r.kind = kind;
        r.serial = Cp1251ToUtf8(grid.Cell(3, row));
        if (kind == TRecordKind::ProgrammingError)
            r.result = Cp1251ToUtf8(result);
        out.push_back(std::move(r));
    }
}

} // namespace

std::string StationOfJournalPath(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == StationJournalName) {
        std::error_code failed;
        const std::filesystem::path folder =
            std::filesystem::absolute(std::filesystem::path(path), failed).lexically_normal().parent_path();
        if (!failed && !folder.filename().empty())
            return folder.filename().string();
    }
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

TNamedJournal NamedJournal(const std::string& argument) {
    const size_t eq = argument.find('=');
    if (eq != std::string::npos && eq > 0 && eq + 1 < argument.size() && argument.find_first_of("/\\") > eq)
        return {argument.substr(0, eq), argument.substr(eq + 1), true};
    return {StationOfJournalPath(argument), argument, false};
}

std::string SharedJournalName(const std::vector<TNamedJournal>& journals) {
    for (size_t i = 0; i < journals.size(); ++i)
        for (size_t k = i + 1; k < journals.size(); ++k)
            if (journals[i].station == journals[k].station && (!journals[i].named || !journals[k].named))
                return journals[i].station;
    return {};
}

TJournalReportResult ReportFromJournals(const TReportQuery& query, const std::vector<TReportJournal>& journals) {
    TJournalReportResult result;
    std::vector<TReportRecord> records;
    std::vector<TReportAlarm> alarms;
    std::string names;
    for (const TReportJournal& j : journals) {
        if (!query.station.empty() && j.station != query.station)
            continue;
        TJournalGrid grid;
        if (j.path.empty()) {
            grid.LoadJournalBytes(j.bytes);
        } else if (!grid.LoadJournalFile(j.path)) {
            result.failedPath = j.path;
            return result;
        }
        appendRecords(grid, j.station, query, records);
        names += (names.empty() ? "" : ", ") + j.station;
        // A station's own journal has its drift alarms beside it.
        const size_t slash = j.path.find_last_of("/\\");
        const std::string name = slash == std::string::npos ? j.path : j.path.substr(slash + 1);
        std::string alarmBytes;
        if (name == StationJournalName &&
            ReadJournalBytes(j.path.substr(0, slash == std::string::npos ? 0 : slash + 1) + DriftAlarmsFileName,
                             alarmBytes)) {
            for (TReportAlarm& a : ParseDriftAlarms(alarmBytes, j.station, query.period))
                alarms.push_back(std::move(a));
        }
    }
    result.report = BuildReport(query, std::move(records), "журналы: " + names);
    std::stable_sort(alarms.begin(), alarms.end(),
                     [](const TReportAlarm& a, const TReportAlarm& b) { return a.time < b.time; });
    result.report.alarms = std::move(alarms);
    result.ok = true;
    return result;
}

bool ReadJournalBytes(const std::string& path, std::string& bytes) {
    TFile file;
    // The station's own journal, in a folder the whole group may write: never read through a link
    // that another member put there, pointing at a file of the station's user.
    if (!file.Open(path, FileAccess::Read, FileFlags::SequentialScan | FileFlags::NoFollow, FileCreation::OpenExisting,
                   FileSharing::None))
        return false;
    if (!file.Seek(0, SeekOrigin::End))
        return false;
    const uint64_t size = file.Position();
    if (file.Failed() || size > bytes.max_size())
        return false;
    bytes.resize(static_cast<size_t>(size));
    if (!file.SeekTo(0))
        return false;
    size_t filled = 0;
    while (filled < bytes.size()) {
        uint32_t got = 0;
        if (!file.Read(bytes.data() + filled, static_cast<uint32_t>(bytes.size() - filled), got))
            return false;
        if (got == 0)
            break;
        filled += got;
    }
    bytes.resize(filled);
    return true;
}
