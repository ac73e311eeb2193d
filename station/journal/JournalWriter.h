#pragma once

#include "settings/Failure.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// Appends journal lines to the journal file without ever dropping one or writing one twice.
//
// A line counts as taken once it is in the journal, or in the spool beside it (the journal's path
// followed by ".spool": the same lines, appended whole and flushed to the device, oldest first).
// A line neither takes (the data folder itself refused) stays in memory. Whatever waits goes
// first, in order, the next time anything is written or Retry is called; a spool left by an
// earlier run (or by another station sharing the folder) is emptied into the journal the same
// way.
//
// Emptying the spool cannot be one step, so a small progress file (".spool-pos") remembers which
// spool bytes are already in the journal and how long the journal was when the next ones started
// to go in. After a crash between "line in the journal" and "line out of the spool", the lines
// found at that place in the journal are counted as done instead of being written again.
//
// Each journal line is one write of the whole line followed by a flush; a write that stops short
// is cut back off the file, so journal and spool only ever hold whole lines.
class TJournalWriter {
public:
    TJournalWriter() = default;
    explicit TJournalWriter(std::string path) : m_path(std::move(path)) {}

    void SetPath(std::string path) {
        m_path = std::move(path);
        m_lookAtSpool = true;
    }
    [[nodiscard]] const std::string& Path() const { return m_path; }
    [[nodiscard]] std::string SpoolPath() const { return m_path + ".spool"; }
    [[nodiscard]] std::string ProgressPath() const { return m_path + ".spool-pos"; }

    // Queues the line behind any that wait, then tries them all. True when nothing waits.
    bool Write(std::string line);
    // Tries what waits, oldest first. True when nothing waits.
    bool Retry();

    // Lines not in the journal yet: in the spool (as last seen) and in memory.
    [[nodiscard]] std::size_t Pending() const { return m_spooled + m_memory.size(); }
    // Lines that neither the journal nor the spool took: lost if the program ends now.
    [[nodiscard]] std::size_t InMemory() const { return m_memory.size(); }
    // The system's error code of the journal's last failed attempt; 0 after one that wrote
    // everything.
    [[nodiscard]] TSystemCode LastError() const { return m_lastError; }
    // The system's error code of the spool's last failed attempt; 0 when it took its lines.
    [[nodiscard]] TSystemCode SpoolError() const { return m_spoolError; }

private:
    enum class Drain { Empty, Stopped, Refused };
    Drain drainSpool();
    void writeMemoryToJournal();
    void writeMemoryToSpool();

    std::string m_path;
    std::deque<std::string> m_memory;
    std::size_t m_spooled = 0;
    // Until the spool has been looked at once, a spool of an earlier run may be waiting.
    bool m_lookAtSpool = true;
    TSystemCode m_lastError = 0;
    TSystemCode m_spoolError = 0;
};
