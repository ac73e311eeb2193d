#pragma once

#include "store/JournalSource.h"
#include "store/StoreRecord.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A journal's identity: FNV-1a of its first line (with its line end) as a nonzero 64-bit number.
// The same file has the same identity wherever it is read, so a file loaded by hand and the same
// file sent by its station name the same lines.
[[nodiscard]] int64_t JournalIdentity(std::string_view firstLine);
[[nodiscard]] uint64_t LineHash(std::string_view bytes);

// How far a journal has been sent: written after every batch the database acknowledged.
struct TSendProgress {
    int64_t journal = 0;     // 0: nothing sent yet
    uint64_t firstLine = 0;  // LineHash of the journal's first line
    uint64_t offset = 0;     // the bytes before it are stored
    uint64_t lastLine = 0;   // LineHash of the line that ends at offset
    uint32_t lastLength = 0; // its length in bytes

    friend bool operator==(const TSendProgress&, const TSendProgress&) = default;
};

// False when the file is missing or does not hold a progress record.
[[nodiscard]] bool LoadSendProgress(const std::string& path, TSendProgress& progress);
// A complete new file flushed to disk, then renamed over the old one.
[[nodiscard]] bool SaveSendProgress(const std::string& path, const TSendProgress& progress);

// Whole lines read from a journal after the acknowledged offset.
struct TJournalBatch {
    struct Line {
        uint64_t offset = 0;     // in the journal
        uint32_t at = 0;         // in bytes
        uint32_t length = 0;     // its end included
        uint32_t occurrence = 0; // the how-manieth line of its RecordKey in the journal
        uint64_t key = 0;        // RecordKey
    };
    int64_t journal = 0;
    uint64_t start = 0; // offset of the first line
    uint64_t end = 0;   // offset after the last line
    std::string bytes;  // the records' bytes
    std::vector<Line> lines;
    uint32_t count = 0;    // whole lines read, records or not
    uint32_t setAside = 0; // lines that are no record (too long, NUL bytes): skipped, not sent

    [[nodiscard]] std::string_view Text(const Line& line) const {
        return std::string_view(bytes).substr(line.at, line.length);
    }
    [[nodiscard]] bool Empty() const { return end == start; }
};

// Follows a journal file from where its last acknowledged batch ended. Each record is numbered by
// what it is (RecordKey and occurrence), never by where it sits, so a journal whose first line
// changed, that became shorter than what was sent, or whose last sent line is no longer where it
// was, is simply read again from its start: the lines already stored are the same rows again.
class TJournalFollower {
public:
    TJournalFollower(std::string journalPath, std::string progressPath);

    // Checks the journal and counts the lines not yet sent. False when the file cannot be read now
    // (missing, not a regular file); the next look tries again.
    bool Look();
    // Up to maxLines whole lines after the acknowledged offset, read through one open file with
    // the check of its identity. Empty when none.
    [[nodiscard]] TJournalBatch Next(uint32_t maxLines, uint32_t maxBytes);
    // The batch is stored: remember that, on disk first. False when the progress file could not
    // be written (the batch will be sent again, and stored once).
    bool Acknowledge(const TJournalBatch& batch);

    // Whole lines in the journal after the acknowledged offset, as of the last look.
    [[nodiscard]] uint64_t Backlog() const { return m_backlog; }
    [[nodiscard]] const TSendProgress& Progress() const { return m_progress; }
    // Why the last look or read failed.
    [[nodiscard]] TFailure<TJournalSource::Failure> Failure() const { return m_failure; }
    // Runs in Next between the check of the journal's place and the read of its lines, the moment
    // an operator's editor rewriting the file hurts most; tests rewrite the journal there.
    void SetBeforeRead(std::function<void()> hook) { m_beforeRead = std::move(hook); }

private:
    void load();
    // Whether the open file is the one the progress speaks of; fills first with its first line's hash.
    bool sameJournal(TJournalSource& file, uint64_t& firstHash, int64_t& identity);
    bool stillAtTheSentLine(TJournalSource& file);
    bool countKeys(TJournalSource& file, uint64_t from, uint64_t to);

    std::string m_journalPath;
    std::string m_progressPath;
    TSendProgress m_progress;
    // How many lines of each RecordKey the journal holds before m_keysEnd.
    std::unordered_map<uint64_t, uint32_t> m_keys;
    uint64_t m_keysEnd = 0;
    int64_t m_keysJournal = 0;
    uint64_t m_countedFrom = 0; // lines were counted from here
    uint64_t m_countedEnd = 0;  // up to here
    uint64_t m_backlog = 0;
    TFailure<TJournalSource::Failure> m_failure;
    bool m_loaded = false;
    std::function<void()> m_beforeRead;
};

// Goes through the whole lines of bytes (which begin at a line's start): for each, its offset
// within bytes, its length (end included), and either the record's own text or nothing when the
// line is no record, by the journal's line rule (JournalLineShapeOf).
struct TLineView {
    size_t at = 0;     // the line's first byte
    size_t length = 0; // its end included
    size_t textAt = 0; // the record's first byte (after NUL bytes)
    bool record = false;
    bool junk = false; // too long, or NUL bytes: set aside (wholly, or the part that is no record)
};
template <typename F> size_t ForEachLine(std::string_view bytes, F&& each) {
    size_t at = 0;
    for (;;) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            return at;
        const TJournalLineShape shape = JournalLineShapeOf(bytes.substr(at, end + 1 - at));
        const TLineView view{at, end + 1 - at, at + shape.textAt, shape.record, shape.junk};
        if (!each(view))
            return end + 1;
        at = end + 1;
    }
}
