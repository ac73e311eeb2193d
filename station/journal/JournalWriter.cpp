#include "journal/JournalWriter.h"

#include "journal/Appfile.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>

namespace {

constexpr const char* LineEnd = "\r\n";

TSystemCode errorOf(const TFile& file) {
    return file.LastError() != 0 ? file.LastError() : static_cast<TSystemCode>(EIO);
}

enum class Flush { Now, Later };

// One write of the whole line at the end of the file, then (unless the caller flushes a batch
// itself) a flush. A write that stops short (a full disk) is taken back, so the file ends on a
// whole line again. Once the write went through the line is in the file, whatever the flush says:
// writing it again would double it.
bool appendWhole(TFile& file, const std::string& line, Flush flush = Flush::Now) {
    const uint64_t start = file.Position();
    if (file.Failed())
        return false;
    if (!file.Write(line.data(), static_cast<uint32_t>(line.size()))) {
        if (file.Written() > 0 && file.SeekTo(start))
            file.Truncate();
        return false;
    }
    if (flush == Flush::Now)
        file.Flush();
    return true;
}

bool readAt(TFile& file, uint64_t offset, std::string& bytes, uint32_t length) {
    bytes.assign(length, '\0');
    if (!file.SeekTo(offset))
        return false;
    uint32_t filled = 0;
    while (filled < length) {
        uint32_t got = 0;
        if (!file.Read(bytes.data() + filled, length - filled, got) || got == 0)
            return false;
        filled += got;
    }
    return true;
}

bool readWhole(TFile& file, std::string& bytes) {
    if (!file.Seek(0, SeekOrigin::End))
        return false;
    const uint64_t size = file.Position();
    // The spool and its progress are small; one far past what a string holds is no spool of ours.
    if (file.Failed() || size > UINT32_MAX)
        return false;
    return readAt(file, 0, bytes, static_cast<uint32_t>(size));
}

size_t countLines(const std::string& bytes, size_t from) {
    size_t count = 0;
    for (size_t at = bytes.find(LineEnd, from); at != std::string::npos; at = bytes.find(LineEnd, at + 2))
        ++count;
    return count;
}

// Which spool bytes are in the journal already (done), and where in the journal the lines after
// them began to go in (journalSize). Replaced whole (a new file flushed, renamed over the old one,
// the folder flushed), so that it is never seen half old, half new, nor lost by a power cut.
struct TSpoolProgress {
    bool active = false;
    uint64_t done = 0;
    uint64_t journalSize = 0;
};
constexpr size_t ProgressRecordSize = 45; // "1 " + 20 digits + " " + 20 digits + CR LF

// The system's error code when a progress file is there but cannot be read (a link in its place
// among others): the spool cannot then be emptied without the risk of writing lines twice, though
// lines may still join it. No file is no progress.
uint32_t readProgress(const std::string& path, TSpoolProgress& p) {
    p = {};
    TFile file;
    if (!file.Open(path, FileAccess::Read, FileFlags::NoFollow, FileCreation::OpenExisting, FileSharing::Read))
        return file.LastError() == ENOENT ? 0 : errorOf(file);
    std::string record;
    if (!readAt(file, 0, record, ProgressRecordSize))
        return 0;
    char active = 0;
    unsigned long long done = 0;
    unsigned long long size = 0;
    if (std::sscanf(record.c_str(), "%c %20llu %20llu", &active, &done, &size) == 3 && active == '1') {
        p.active = true;
        p.done = done;
        p.journalSize = size;
    }
    return 0;
}

bool writeProgress(const std::string& path, const TSpoolProgress& p) {
    char record[ProgressRecordSize + 1];
    std::snprintf(record, sizeof record, "%c %020" PRIu64 " %020" PRIu64 "\r\n", p.active ? '1' : '0', p.done,
                  p.journalSize);
    return ReplaceFileContents(path, std::string(record, ProgressRecordSize));
}

// Opens the spool, held exclusively, and reads it. What a crash may have left is put right first:
// a last piece without its line end (never counted as taken) is cut off, and a spool whose every
// line went into the journal before the crash is emptied.
bool openSpool(TFile& spool, const std::string& spoolPath, const std::string& progressPath, FileCreation creation,
               std::string& bytes, TSpoolProgress& progress, TSystemCode& progressError) {
    if (!spool.Open(spoolPath, FileAccess::ReadWrite, FileFlags::NoFollow, creation, FileSharing::None))
        return false;
    if (!readWhole(spool, bytes))
        return false;
    const size_t last = bytes.rfind(LineEnd);
    const size_t whole = last == std::string::npos ? 0 : last + 2;
    if (whole < bytes.size()) {
        bytes.resize(whole);
        if (!spool.SeekTo(whole) || !spool.Truncate())
            return false;
    }
    progressError = readProgress(progressPath, progress);
    if (progressError == 0 && progress.active && progress.done >= bytes.size()) {
        bytes.clear();
        if (!spool.SeekTo(0) || !spool.Truncate() || !spool.Flush())
            return false;
        // Until the progress says so, no line may join the emptied spool: the old record would
        // count the new lines as done.
        progress = {};
        if (!writeProgress(progressPath, progress))
            return false;
    }
    return true;
}

} // namespace

bool TJournalWriter::Write(std::string line) {
    m_memory.push_back(std::move(line));
    return Retry();
}

bool TJournalWriter::Retry() {
    if (m_lookAtSpool || m_spooled > 0) {
        const Drain drained = drainSpool();
        // Older lines still wait in the spool: newer ones queue up behind them there. A spool
        // that cannot even be opened holds none the station knows of and keeps nothing from the
        // journal.
        if (drained == Drain::Stopped || (drained == Drain::Refused && m_spooled > 0)) {
            writeMemoryToSpool();
            return Pending() == 0;
        }
    }
    writeMemoryToJournal();
    if (!m_memory.empty())
        writeMemoryToSpool();
    return Pending() == 0;
}

TJournalWriter::Drain TJournalWriter::drainSpool() {
    TFile spool;
    std::string bytes;
    TSpoolProgress progress;
    TSystemCode progressError = 0;
    if (!openSpool(spool, SpoolPath(), ProgressPath(), FileCreation::OpenExisting, bytes, progress, progressError)) {
        if (!spool.IsOpen() && spool.LastError() == ENOENT) {
            m_spooled = 0;
            m_lookAtSpool = false;
            m_spoolError = 0;
            return Drain::Empty;
        }
        m_spoolError = errorOf(spool);
        return spool.IsOpen() ? Drain::Stopped : Drain::Refused;
    }
    m_lookAtSpool = false;
    m_spoolError = progressError;
    size_t done = progress.active ? static_cast<size_t>(progress.done) : 0;
    m_spooled = countLines(bytes, done);
    if (m_spooled == 0)
        return Drain::Empty;
    if (progressError != 0)
        return Drain::Stopped;

    TFile journal;
    if (!journal.Open(m_path, FileAccess::ReadWrite, FileFlags::NoFollow, FileCreation::OpenAlways,
                      FileSharing::None) ||
        !journal.Seek(0, SeekOrigin::End)) {
        m_lastError = errorOf(journal);
        return Drain::Stopped;
    }
    const uint64_t end = journal.Position();
    if (journal.Failed()) {
        m_lastError = errorOf(journal);
        return Drain::Stopped;
    }

    if (progress.active) {
        // An earlier drain stopped (or was killed) after writing some lines: they stand one after
        // the other where the journal ended then, and are not written again.
        uint64_t at = progress.journalSize;
        std::string found;
        while (done < bytes.size()) {
            const size_t next = bytes.find(LineEnd, done) + 2;
            const auto length = static_cast<uint32_t>(next - done);
            if (at + length > end || !readAt(journal, at, found, length) || bytes.compare(done, length, found) != 0)
                break;
            at += length;
            done = next;
        }
    }

    if (done < bytes.size()) {
        // A line an earlier drain or another writer left cut short ends where it is; the lines
        // still to come are looked for from there next time.
        if (!EndCutLine(journal)) {
            m_lastError = errorOf(journal);
            return Drain::Stopped;
        }
        const uint64_t from = journal.Position();
        if (!writeProgress(ProgressPath(), {true, done, from})) {
            m_spoolError = EIO;
            m_spooled = countLines(bytes, done);
            return Drain::Stopped;
        }
        if (!journal.Seek(0, SeekOrigin::End)) {
            m_lastError = errorOf(journal);
            return Drain::Stopped;
        }
        // The spool keeps every line until the journal has them on the device, so one flush
        // for all of them is enough.
        while (done < bytes.size()) {
            const size_t next = bytes.find(LineEnd, done) + 2;
            if (!appendWhole(journal, bytes.substr(done, next - done), Flush::Later)) {
                m_lastError = errorOf(journal);
                m_spooled = countLines(bytes, done);
                journal.Flush();
                return Drain::Stopped;
            }
            done = next;
        }
        journal.Flush();
    }

    // Every line is in the journal: the spool starts over. Should this stop half-way (a crash, or
    // the spool refusing to be cut), the progress record stays as it is and the next emptying
    // finds every line where it went in, so none is written twice. Nothing waits meanwhile, but
    // the spool must be looked at again before any line joins it.
    m_spooled = 0;
    m_lastError = 0;
    if (!spool.SeekTo(0) || !spool.Truncate() || !spool.Flush()) {
        m_spoolError = errorOf(spool);
        m_lookAtSpool = true;
        return Drain::Stopped;
    }
    if (!writeProgress(ProgressPath(), {})) {
        m_spoolError = EIO;
        m_lookAtSpool = true;
        return Drain::Stopped;
    }
    return Drain::Empty;
}

void TJournalWriter::writeMemoryToJournal() {
    if (m_memory.empty())
        return;
    TAppendFile file(m_path);
    if (!file.IsOpen()) {
        m_lastError = errorOf(file);
        return;
    }
    while (!m_memory.empty()) {
        if (!appendWhole(file, m_memory.front())) {
            m_lastError = file.LastError() != 0 ? file.LastError() : static_cast<TSystemCode>(ENOSPC);
            return;
        }
        m_memory.pop_front();
    }
    m_lastError = 0;
}

void TJournalWriter::writeMemoryToSpool() {
    if (m_memory.empty())
        return;
    TFile spool;
    std::string bytes;
    TSpoolProgress progress;
    TSystemCode progressError = 0;
    if (!openSpool(spool, SpoolPath(), ProgressPath(), FileCreation::OpenAlways, bytes, progress, progressError) ||
        !spool.Seek(0, SeekOrigin::End)) {
        m_spoolError = errorOf(spool);
        return;
    }
    m_spooled = countLines(bytes, progress.active ? static_cast<size_t>(progress.done) : 0);
    while (!m_memory.empty()) {
        if (!appendWhole(spool, m_memory.front())) {
            m_spoolError = spool.LastError() != 0 ? spool.LastError() : static_cast<TSystemCode>(ENOSPC);
            return;
        }
        m_memory.pop_front();
        ++m_spooled;
    }
    m_spoolError = 0;
}
