#include "JournalImport.h"

#include "File.h"
#include "JournalFollower.h"
#include "RecordStore.h"
#include "StoreRecord.h"

#include <memory>
#include <vector>

namespace {

// Lines per transaction: a large file goes in steps, each stored for good.
constexpr uint64_t StepLines = 250000;

bool readWholeFile(const std::string& path, std::string& bytes) {
    TFile file;
    if (!file.Open(path, FileAccess::Read, FileFlags::SequentialScan, FileCreation::OpenExisting, FileSharing::Read))
        return false;
    if (!file.Seek(0, SeekOrigin::End))
        return false;
    bytes.resize(file.Position());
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

} // namespace

TImportResult ImportJournal(TPgConnection& db, const std::string& station, const std::string& host,
                            const std::string& path) {
    TImportResult result;
    std::string bytes;
    if (!readWholeFile(path, bytes)) {
        result.fileFailed = true;
        return result;
    }
    // Only whole lines, as the sender reads them: a last line without its end is not a record yet.
    const size_t wholeEnd = bytes.rfind('\n');
    const size_t used = wholeEnd == std::string::npos ? 0 : wholeEnd + 1;
    TRecordStore store(db);
    if (!store.UseStation(station, host))
        return result;
    if (used == 0) {
        result.ok = true;
        return result;
    }
    const std::string_view all = std::string_view(bytes).substr(0, used);
    const size_t firstEnd = all.find('\n');
    // A first line longer than the follower looks at is identified by the same first bytes.
    const int64_t journal = JournalIdentity(all.substr(0, std::min<size_t>(firstEnd + 1, 4096)));

    // Lines stored before (an earlier load, or the station's own sender) are left out, so that
    // the rest can go straight into the table.
    std::vector<int64_t> stored;
    if (!store.StoredOffsets(journal, stored))
        return result;

    TLocalZone zone;
    std::string rows;
    std::string newRows;
    std::optional<uint32_t> stand;
    uint64_t inStep = 0;
    auto flush = [&] {
        bool conflict = false;
        if (store.InsertNew(newRows, stand, conflict)) {
            result.inserted += static_cast<int64_t>(inStep);
        } else {
            // Someone stored some of them meanwhile: the careful way skips what is there.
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
    size_t storedAt = 0;
    for (size_t at = 0; at < all.size();) {
        const size_t next = all.find('\n', at) + 1;
        const std::string_view line = all.substr(at, next - at);
        const auto offset = static_cast<int64_t>(at);
        at = next;
        ++result.lines;
        while (storedAt < stored.size() && stored[storedAt] < offset)
            ++storedAt;
        if (storedAt < stored.size() && stored[storedAt] == offset)
            continue;
        const size_t rowStart = rows.size();
        AppendRecordRow(rows, line, TLineSource{journal, offset}, zone);
        newRows += store.StationId();
        newRows += '\t';
        newRows.append(rows, rowStart, std::string::npos);
        if (const auto s = RecordStandNumber(line))
            stand = s;
        if (++inStep == StepLines && !flush())
            return result;
    }
    if (inStep > 0 && !flush())
        return result;
    result.ok = true;
    return result;
}
