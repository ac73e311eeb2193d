#include "store/JournalImport.h"

#include "store/AlarmLine.h"
#include "store/JournalFollower.h"
#include "store/JournalSource.h"
#include "store/RecordStore.h"
#include "store/StoreRecord.h"

#include <unordered_map>

namespace {

// Lines per transaction: a large file goes in steps, each stored for good.
constexpr uint64_t StepLines = 250000;
// Read in pieces: a journal may be larger than the memory.
constexpr size_t ReadPiece = 16u << 20;
// The sender identifies a journal by this much of its first line.
constexpr size_t FirstLineLimit = 4096;

// The rows of one transaction; the stand is the one the last record named, kept across steps.
struct TImportStep {
    std::string rows;
    std::string newRows;
    std::optional<uint32_t> stand;
    uint64_t lines = 0;
};

// One record's row, in both forms the step may store it in.
void addRow(TImportStep& step, const std::string& stationId, std::string_view line, const TLineSource& source,
            uint32_t occurrence, TLocalZone& zone) {
    const size_t rowStart = step.rows.size();
    AppendRecordRow(step.rows, line, source, occurrence, zone);
    step.newRows += stationId;
    step.newRows += '\t';
    step.newRows.append(step.rows, rowStart, std::string::npos);
    if (const auto s = RecordStandNumber(line))
        step.stand = s;
}

// Stores one step's rows and starts the next; false when the store or the zone failed.
bool storeStep(TRecordStore& store, const TLocalZone& zone, TImportStep& step, TImportResult& result) {
    if (zone.Failed())
        return false;
    bool conflict = false;
    if (store.InsertNew(step.newRows, step.stand, conflict)) {
        result.inserted += static_cast<int64_t>(step.lines);
    } else {
        // Some are there already (an earlier load, the station's sender): the careful way
        // skips those.
        int64_t inserted = 0;
        if (!conflict || !store.Insert(step.rows, step.stand, inserted))
            return false;
        result.inserted += inserted;
    }
    step.rows.clear();
    step.newRows.clear();
    step.lines = 0;
    return true;
}

// Past a line longer than a piece, which is no record: offset goes on after it (or to the
// file's end). False when the file could not be read.
bool skipLongLine(TJournalSource& file, uint64_t& offset, std::string& piece, TImportResult& result) {
    uint64_t at = offset + piece.size();
    for (;;) {
        if (!file.ReadAt(at, ReadPiece, piece)) {
            result.fileFailed = true;
            return false;
        }
        const size_t end = piece.find('\n');
        if (end != std::string::npos) {
            offset = at + end + 1;
            ++result.lines;
            ++result.setAside;
            return true;
        }
        if (piece.size() < ReadPiece) {
            offset = file.Size();
            return true;
        }
        at += piece.size();
    }
}

} // namespace

TImportResult ImportJournal(TPgConnection& db, const std::string& station, const std::string& host,
                            const std::string& path, const std::string& timeZone) {
    TImportResult result;
    TJournalSource file;
    std::string piece;
    if (!file.Open(path, true) || !file.ReadAt(0, FirstLineLimit, piece)) {
        result.fileFailed = true;
        return result;
    }
    TRecordStore store(db);
    if (!store.UseStation(station, host))
        return result;
    const size_t firstEnd = piece.find('\n');
    const int64_t journal =
        JournalIdentity(std::string_view(piece).substr(0, firstEnd == std::string::npos ? piece.size() : firstEnd + 1));

    // Each record is numbered by how often the same record came before it in this file, as the
    // sender numbers it: the same file sent and imported, or imported twice, is the same rows.
    std::unordered_map<uint64_t, uint32_t> seen;
    if (!timeZone.empty() && !ServerKnowsZone(db, timeZone))
        return result;
    TLocalZone zone = timeZone.empty() ? TLocalZone() : TLocalZone(ServerZoneOffsets(db, timeZone));
    TImportStep step;
    // Only whole lines, as the sender reads them: a last line without its end is not a record yet.
    for (uint64_t offset = 0; offset < file.Size();) {
        if (!file.ReadAt(offset, ReadPiece, piece)) {
            result.fileFailed = true;
            return result;
        }
        bool ok = true;
        const size_t used = ForEachLine(piece, [&](const TLineView& v) {
            ++result.lines;
            if (!v.record) {
                ++result.setAside;
                return true;
            }
            ++result.records;
            if (v.junk)
                ++result.damaged;
            const std::string_view line = std::string_view(piece).substr(v.textAt, v.at + v.length - v.textAt);
            if (const auto record = ReadJournalRecord(line); !record || !record->When())
                ++result.undated;
            addRow(step, store.StationId(), line, TLineSource{journal, static_cast<int64_t>(offset + v.textAt)},
                   ++seen[RecordKey(line)], zone);
            if (++step.lines == StepLines)
                ok = storeStep(store, zone, step, result);
            return ok;
        });
        if (!ok)
            return result;
        if (used > 0) {
            offset += used;
            continue;
        }
        if (piece.size() < ReadPiece) {
            result.unfinished = piece.size();
            break;
        }
        if (!skipLongLine(file, offset, piece, result))
            return result;
    }
    if (step.lines > 0 && !storeStep(store, zone, step, result))
        return result;
    result.ok = true;
    return result;
}

TImportResult ImportAlarms(TPgConnection& db, const std::string& station, const std::string& host,
                           const std::string& path, const std::string& timeZone) {
    TImportResult result;
    TJournalSource file;
    std::string bytes;
    // A few lines a shift: the whole file in one read and one transaction.
    if (!file.Open(path, true) || !file.ReadAt(0, static_cast<size_t>(file.Size()), bytes)) {
        result.fileFailed = true;
        return result;
    }
    TRecordStore store(db);
    if (!store.UseStation(station, host))
        return result;
    if (!timeZone.empty() && !ServerKnowsZone(db, timeZone))
        return result;
    TLocalZone zone = timeZone.empty() ? TLocalZone() : TLocalZone(ServerZoneOffsets(db, timeZone));
    const TAlarmRows rows = AlarmRows(bytes, zone);
    if (zone.Failed() || !store.InsertAlarms(rows.rows, result.inserted))
        return result;
    result.lines = rows.lines;
    result.records = rows.alarms;
    result.setAside = rows.setAside;
    result.unfinished = bytes.size() - rows.end;
    result.ok = true;
    return result;
}
