#include "JournalWriter.h"

#include "Appfile.h"

#include <cerrno>

bool TJournalWriter::Write(std::string line) {
    m_pending.push_back(std::move(line));
    return Retry();
}

bool TJournalWriter::Retry() {
    if (m_pending.empty())
        return true;
    TAppendFile file(m_path);
    if (!file.IsOpen()) {
        m_lastError = file.LastError();
        return false;
    }
    while (!m_pending.empty()) {
        const std::string& line = m_pending.front();
        const uint32_t start = file.Position();
        if (file.Failed()) {
            m_lastError = file.LastError();
            return false;
        }
        if (!file.Write(line.data(), static_cast<uint32_t>(line.size()))) {
            // A short write (a full disk) leaves part of a line: take it back so that the next
            // attempt starts on a clean line end.
            m_lastError = file.LastError() != 0 ? file.LastError() : static_cast<uint32_t>(ENOSPC);
            if (file.Written() > 0 && file.SeekTo(start))
                file.Truncate();
            return false;
        }
        // The line is in the file now; a failing flush must not make it go in twice.
        m_pending.pop_front();
        if (!file.Flush()) {
            m_lastError = file.LastError();
            return m_pending.empty();
        }
    }
    m_lastError = 0;
    return true;
}
