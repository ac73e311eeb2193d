#include "JournalImport.h"

#include "AlarmLine.h"
#include "JournalFollower.h"
#include "JournalSource.h"
#include "RecordStore.h"
#include "StoreRecord.h"

#include <unordered_map>

namespace {

// Lines per transaction: a large file goes in steps, each stored for good.
constexpr uint64_t StepLines = 250000;
// Read in pieces: a journal may be larger than the memory.
constexpr size_t ReadPiece = 16u << 20;
// The sender identifies a journal by this much of its first line.
constexpr size_t FirstLineLimit = 4096;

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
    std::string rows;
    std::string newRows;
    std::optional<uint32_t> stand;
    uint64_t inStep = 0;
    auto flush = [&] {
        if (zone.Failed())
            return false;
        bool conflict = false;
        if (store.InsertNew(newRows, stand, conflict)) {
            result.inserted += static_cast<int64_t>(inStep);
        } else {
            // Some are there already (an earlier load, the station's sender): the careful way
            // skips those.
            int64_t inserted = 0;
            if (!conflict || !store.Insert(rows, stand, inserted))
                return false;
            result.inserted += inserted;
        }
        rows.clear();
        newRows.clear();
        inStep = 0;
        return true;
    };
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
            const size_t rowStart = rows.size();
            AppendRecordRow(rows, line, TLineSource{journal, static_cast<int64_t>(offset + v.textAt)},
                            ++seen[RecordKey(line)], zone);
            newRows += store.StationId();
            newRows += '\t';
            newRows.append(rows, rowStart, std::string::npos);
            if (const auto s = RecordStandNumber(line))
                stand = s;
            if (++inStep == StepLines)
                ok = flush();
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
        // A line longer than a piece: no record; go on after it.
        uint64_t at = offset + piece.size();
        for (;;) {
            if (!file.ReadAt(at, ReadPiece, piece)) {
                result.fileFailed = true;
                return result;
            }
            const size_t end = piece.find('\n');
            if (end != std::string::npos) {
                offset = at + end + 1;
                ++result.lines;
                ++result.setAside;
                break;
            }
            if (piece.size() < ReadPiece) {
                offset = file.Size();
                break;
            }
            at += piece.size();
        }
    }
    if (inStep > 0 && !flush())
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
