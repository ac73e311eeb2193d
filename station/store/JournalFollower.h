#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
    int64_t journal = 0;
    uint64_t start = 0; // offset of the first line
    uint64_t end = 0;   // offset after the last line
    std::string bytes;  // the lines, their ends included
    uint32_t lines = 0;
};

// Follows a journal file from where its last acknowledged batch ended. A journal whose first line
// changed, that became shorter than what was sent, or whose last sent line is no longer where it
// was, is another journal: it gets a new identity and is read from its start.
class TJournalFollower {
public:
    TJournalFollower(std::string journalPath, std::string progressPath);

    // Checks the journal's identity and counts the lines not yet sent. False when the file
    // cannot be read now (missing, held by its writer); the next look tries again.
    bool Look();
    // Up to maxLines whole lines after the acknowledged offset (after a Look). Empty when none.
    [[nodiscard]] TJournalBatch Next(uint32_t maxLines, uint32_t maxBytes);
    // The batch is stored: remember that, on disk first. False when the progress file could not
    // be written (the batch will be sent again, and stored once).
    bool Acknowledge(const TJournalBatch& batch);

    // Whole lines in the journal after the acknowledged offset, as of the last look.
    [[nodiscard]] uint64_t Backlog() const { return m_backlog; }
    [[nodiscard]] const TSendProgress& Progress() const { return m_progress; }

private:
    bool readAt(uint64_t offset, uint32_t size, std::string& out);
    void startJournal(int64_t journal, uint64_t firstLine);

    std::string m_journalPath;
    std::string m_progressPath;
    TSendProgress m_progress;
    uint64_t m_size = 0;
    uint64_t m_countedEnd = 0; // lines were counted up to here
    uint64_t m_backlog = 0;
    bool m_loaded = false;
};
