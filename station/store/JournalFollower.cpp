#include "JournalFollower.h"

#include "File.h"
#include "FileSystem.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

namespace {

// A first line longer than this is identified by its first bytes.
constexpr uint32_t FirstLineLimit = 4096;
constexpr uint32_t CountPiece = 1 << 20;

} // namespace

uint64_t LineHash(std::string_view bytes) {
    uint64_t h = 14695981039346656037ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

int64_t JournalIdentity(std::string_view firstLine) {
    const uint64_t h = LineHash(firstLine);
    return h == 0 ? 1 : static_cast<int64_t>(h);
}

bool LoadSendProgress(const std::string& path, TSendProgress& progress) {
    TFile file;
    if (!file.Open(path, FileAccess::Read, FileFlags::NoFollow, FileCreation::OpenExisting, FileSharing::Read))
        return false;
    std::map<std::string, std::string, std::less<>> keys;
    char line[256];
    while (file.ReadLine(line, sizeof line)) {
        std::string_view text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.remove_suffix(1);
        const size_t eq = text.find('=');
        if (eq != std::string_view::npos)
            keys[std::string(text.substr(0, eq))] = std::string(text.substr(eq + 1));
    }
    TSendProgress read;
    auto number = [&](const char* key, auto& out, int base) {
        const auto it = keys.find(key);
        if (it == keys.end())
            return false;
        const char* end = it->second.data() + it->second.size();
        const auto [ptr, ec] = std::from_chars(it->second.data(), end, out, base);
        return ec == std::errc() && ptr == end;
    };
    if (!number("journal", read.journal, 10) || !number("first", read.firstLine, 16) ||
        !number("offset", read.offset, 10) || !number("last", read.lastLine, 16) ||
        !number("lastLength", read.lastLength, 10))
        return false;
    progress = read;
    return true;
}

bool SaveSendProgress(const std::string& path, const TSendProgress& p) {
    char text[256];
    const int n = std::snprintf(
        text, sizeof text, "journal=%lld\r\nfirst=%llx\r\noffset=%llu\r\nlast=%llx\r\nlastLength=%u\r\n",
        static_cast<long long>(p.journal), static_cast<unsigned long long>(p.firstLine),
        static_cast<unsigned long long>(p.offset), static_cast<unsigned long long>(p.lastLine), p.lastLength);
    return ReplaceFileContents(path, std::string(text, static_cast<size_t>(n)));
}

TJournalFollower::TJournalFollower(std::string journalPath, std::string progressPath)
    : m_journalPath(std::move(journalPath)), m_progressPath(std::move(progressPath)) {}

bool TJournalFollower::readAt(uint64_t offset, uint32_t size, std::string& out) {
    out.clear();
    // The journal's writer takes the file for itself while it appends a line: hold it only for
    // the one read.
    TFile file;
    if (!file.Open(m_journalPath, FileAccess::Read, FileFlags::SequentialScan, FileCreation::OpenExisting,
                   FileSharing::Read))
        return false;
    if (!file.Seek(0, SeekOrigin::End))
        return false;
    m_size = file.Position();
    if (offset >= m_size || size == 0)
        return true;
    if (!file.SeekTo(static_cast<uint32_t>(offset)))
        return false;
    out.resize(static_cast<size_t>(std::min<uint64_t>(size, m_size - offset)));
    size_t filled = 0;
    while (filled < out.size()) {
        uint32_t got = 0;
        if (!file.Read(out.data() + filled, static_cast<uint32_t>(out.size() - filled), got))
            return false;
        if (got == 0)
            break;
        filled += got;
    }
    out.resize(filled);
    return true;
}

void TJournalFollower::startJournal(int64_t journal, uint64_t firstLine) {
    m_progress = TSendProgress{journal, firstLine, 0, 0, 0};
    m_countedEnd = 0;
    m_backlog = 0;
    // The new identity is on disk before any line goes out under it, so that a restart resends
    // those lines under the same one.
    (void)SaveSendProgress(m_progressPath, m_progress);
}

bool TJournalFollower::Look() {
    if (!m_loaded) {
        if (!LoadSendProgress(m_progressPath, m_progress))
            m_progress = TSendProgress{};
        m_countedEnd = m_progress.offset;
        m_loaded = true;
    }
    std::string head;
    if (!readAt(0, FirstLineLimit, head))
        return false;
    const size_t firstEnd = head.find('\n');
    if (firstEnd == std::string::npos && head.size() < FirstLineLimit) {
        // Not one whole line yet: an emptied journal waits for its first record.
        m_backlog = 0;
        m_countedEnd = m_progress.offset;
        return true;
    }
    const std::string_view first =
        std::string_view(head).substr(0, firstEnd == std::string::npos ? head.size() : firstEnd + 1);
    const uint64_t firstHash = LineHash(first);
    bool same = m_progress.journal != 0 && m_progress.firstLine == firstHash && m_size >= m_progress.offset;
    if (same && m_progress.offset > 0) {
        // A file that cannot be read now says nothing about its identity.
        std::string last;
        if (!readAt(m_progress.offset - m_progress.lastLength, m_progress.lastLength, last))
            return false;
        same = last.size() == m_progress.lastLength && LineHash(last) == m_progress.lastLine;
    }
    if (!same) {
        int64_t journal = JournalIdentity(first);
        if (journal == m_progress.journal) {
            // The same first line, but not the same file any more (cut short and written on):
            // its lines must not take the old lines' names.
            const std::string mixed =
                std::string(first) + std::to_string(m_progress.journal) + "/" + std::to_string(m_progress.offset);
            journal = JournalIdentity(mixed);
        }
        startJournal(journal, firstHash);
    }
    // Count the lines that arrived since the last look.
    m_countedEnd = std::max(m_countedEnd, m_progress.offset);
    std::string piece;
    while (m_countedEnd < m_size) {
        if (!readAt(m_countedEnd, CountPiece, piece) || piece.empty())
            break;
        const size_t lastEnd = piece.rfind('\n');
        if (lastEnd == std::string::npos)
            break;
        m_backlog +=
            static_cast<uint64_t>(std::count(piece.begin(), piece.begin() + static_cast<long>(lastEnd) + 1, '\n'));
        m_countedEnd += lastEnd + 1;
    }
    return true;
}

TJournalBatch TJournalFollower::Next(uint32_t maxLines, uint32_t maxBytes) {
    TJournalBatch batch;
    batch.journal = m_progress.journal;
    batch.start = batch.end = m_progress.offset;
    if (m_progress.journal == 0 || m_backlog == 0 || maxLines == 0)
        return batch;
    if (!readAt(m_progress.offset, maxBytes, batch.bytes))
        batch.bytes.clear();
    size_t used = 0;
    for (size_t at = 0; batch.lines < maxLines;) {
        const size_t end = batch.bytes.find('\n', at);
        if (end == std::string::npos)
            break;
        used = end + 1;
        at = used;
        ++batch.lines;
    }
    batch.bytes.resize(used);
    batch.end = batch.start + used;
    return batch;
}

bool TJournalFollower::Acknowledge(const TJournalBatch& batch) {
    if (batch.lines == 0 || batch.journal != m_progress.journal || batch.start != m_progress.offset)
        return false;
    const std::string_view all(batch.bytes);
    const size_t previousEnd = all.substr(0, all.size() - 1).rfind('\n');
    const std::string_view last = all.substr(previousEnd == std::string_view::npos ? 0 : previousEnd + 1);
    TSendProgress next = m_progress;
    next.offset = batch.end;
    next.lastLine = LineHash(last);
    next.lastLength = static_cast<uint32_t>(last.size());
    m_progress = next;
    m_backlog = m_backlog >= batch.lines ? m_backlog - batch.lines : 0;
    return SaveSendProgress(m_progressPath, m_progress);
}
