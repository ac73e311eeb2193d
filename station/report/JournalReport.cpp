/*
 * Builds a report straight from journal files or from journal bytes held in memory. Each journal
 * of the wanted station is read whole, split into lines and reduced to the records the report
 * counts; these are gathered over all journals and handed to BuildReport in one go. Drift alarms
 * take a separate path: they are read from the file beside a station's own journal and attached to
 * the finished report. The naming functions decide which station a journal's records are counted
 * under, so two journals with one name become one station.
 */
#include "report/JournalReport.h"

#include "journal/JournalName.h"
#include "journal/JournalRecord.h"
#include "report/DriftAlarms.h"
#include "report/ReportBuilder.h"
#include "report/WallTime.h"
#include "settings/File.h"
#include "text/Windows1251.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

// RecordKindOf without converting every line's texts first.
TRecordKind kindOf(std::string_view action, std::string_view result) {
    if (action == JournalActionTesting && result == JournalResultOk)
        return TRecordKind::Passed;
    if (action == JournalActionProgramming && result == JournalResultOk)
        return TRecordKind::Programmed;
    if (action == JournalActionReprogramming && result == JournalResultOk)
        return TRecordKind::Reprogrammed;
    // An error's text varies after the prefix, so only the prefix is compared. A failed
    // reprogramming or a failed test matches nothing here, becomes Other and is dropped by
    // appendRecords.
    if (action == JournalActionProgramming &&
        result.substr(0, JournalResultErrorPrefix.size()) == JournalResultErrorPrefix)
        return TRecordKind::ProgrammingError;
    return TRecordKind::Other;
}

// The records of a journal's bytes, line by line as the record store takes them, so that both
// sources count the same damaged journal alike.
void appendRecords(std::string_view bytes, const std::string& station, const TReportQuery& query,
                   std::vector<TReportRecord>& out) {
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            break; // a last line without its end is no record yet
        const std::string_view line = bytes.substr(at, end + 1 - at);
        at = end + 1;
        const auto record = ReadJournalRecord(line);
        if (!record)
            continue;
        const auto time = record->When();
        if (!time)
            continue;
        const TWallTime when = WallTimeOf(time->year, time->month, time->day, time->hour, time->minute, time->second);
        // A record exactly at period.to belongs to the next period, so adjoining reports do not
        // count it twice.
        if (when < query.period.from || when >= query.period.to)
            continue;
        const auto stand = record->StandNumber();
        // A record the store keeps without a stand number is grouped under -1 there too.
        const int standNumber = stand ? static_cast<int>(*stand) : -1;
        if (query.stand && standNumber != *query.stand)
            continue;
        const TRecordKind kind = kindOf(record->action, record->result);
        if (kind == TRecordKind::Other)
            continue;
        TReportRecord r;
        r.station = station;
        r.stand = standNumber;
        r.time = when;
        const auto current = record->CurrentUa();
        // -1 marks a missing current: BuildReport still counts the passed test but leaves it out
        // of the chart and histogram.
        r.current = current ? static_cast<int>(*current) : -1;
        r.kind = kind;
        r.serial = Cp1251ToUtf8(record->serial);
        // BuildReport groups programming errors by this text; for the other kinds it stays empty.
        if (kind == TRecordKind::ProgrammingError)
            r.result = Cp1251ToUtf8(record->result);
        out.push_back(std::move(r));
    }
}

} // namespace

std::string StationOfJournalPath(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == StationJournalName) {
        std::error_code failed;
        // A bare file name has no folder of its own until it is made absolute: started in
        // /srv/line2, it gives "line2". If that fails, or the file lies in the root folder, the
        // file name is used as for other journals.
        const std::filesystem::path folder =
            std::filesystem::absolute(std::filesystem::path(path), failed).lexically_normal().parent_path();
        if (!failed && !folder.filename().empty())
            return folder.filename().string();
    }
    const size_t dot = name.rfind('.');
    // Only the last extension goes, so "line2.old.txt" becomes "line2.old"; a name whose only dot
    // comes first is kept whole.
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

TNamedJournal NamedJournal(const std::string& argument) {
    const size_t eq = argument.find('=');
    // "Line2=/srv/a.txt" is split because its first separator comes after the '=';
    // "/srv/a=b/c.txt" stays a path. With no separator at all npos is greater than eq, so
    // "Line2=a.txt" is split too. An empty name or an empty file part leaves the argument a plain
    // path.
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
        // Skipped before it is opened, so an unreadable journal of another station does not stop
        // the report.
        if (!query.station.empty() && j.station != query.station)
            continue;
        std::string bytes;
        if (!j.path.empty() && !ReadJournalBytes(j.path, bytes)) {
            // One unreadable journal ends the whole report, as totals without it would look
            // complete; ok stays false.
            result.failedPath = j.path;
            return result;
        }
        appendRecords(j.path.empty() ? std::string_view(j.bytes) : std::string_view(bytes), j.station, query, records);
        names += (names.empty() ? "" : ", ") + j.station;
        // A station's own journal has its drift alarms beside it.
        const size_t slash = j.path.find_last_of("/\\");
        const std::string name = slash == std::string::npos ? j.path : j.path.substr(slash + 1);
        std::string alarmBytes;
        if (name == StationJournalName &&
            ReadJournalBytes(j.path.substr(0, slash == std::string::npos ? 0 : slash + 1) + DriftAlarmsFileName,
                             alarmBytes)) {
            // Reading the alarms may fail without failing the report; the journal alone is enough
            // for it.
            for (TReportAlarm& a : ParseDriftAlarms(alarmBytes, j.station, query.period))
                alarms.push_back(std::move(a));
        }
    }
    result.report = BuildReport(query, std::move(records), "журналы: " + names);
    // Each file's alarms are already in order, but those of several stations still have to be
    // merged by time.
    SortAlarms(alarms);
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
    // The size is taken from the end position so that the buffer is allocated once, before the
    // reading starts.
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
        // The file ended before the measured size; the final resize cuts off the unfilled rest, so
        // no zero bytes are parsed as journal text.
        if (got == 0)
            break;
        filled += got;
    }
    bytes.resize(filled);
    return true;
}
