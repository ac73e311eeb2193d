#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// Appends journal lines to the journal file without ever dropping one. A line that cannot be
// written (the file held by another program, no rights, a full disk) waits, in order, and goes
// first the next time anything is written or Retry is called. Each line is one write of the whole
// line followed by a flush to the device; a write that stops short is cut back off the file, so
// the file only ever holds whole lines.
class TJournalWriter {
public:
    TJournalWriter() = default;
    explicit TJournalWriter(std::string path) : m_path(std::move(path)) {}

    void SetPath(std::string path) { m_path = std::move(path); }
    [[nodiscard]] const std::string& Path() const { return m_path; }

    // Queues the line behind any that wait, then tries them all. True when nothing waits.
    bool Write(std::string line);
    // Tries the waiting lines, oldest first, in one opening of the file. True when nothing waits.
    bool Retry();

    [[nodiscard]] std::size_t Pending() const { return m_pending.size(); }
    // The system's error code of the last failed attempt; 0 after one that wrote everything.
    [[nodiscard]] uint32_t LastError() const { return m_lastError; }

private:
    std::string m_path;
    std::deque<std::string> m_pending;
    uint32_t m_lastError = 0;
};
