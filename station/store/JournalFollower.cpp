/*
 * Reads a growing journal in batches from the last acknowledged offset and keeps that place in a
 * small progress file. Next checks that the open file is still the journal the progress describes,
 * numbers its records and returns them without moving the place; Acknowledge moves it, so lines
 * not acknowledged are read again. Look counts the lines still waiting. They share m_progress, the
 * per-key counts in m_keys and the counted range, and load fills the progress on first use.
 */
#include "store/JournalFollower.h"

#include "settings/File.h"
#include "settings/FileSystem.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// A first line longer than this is identified by its first bytes.
constexpr uint32_t FirstLineLimit = 4096;
// Bytes asked for per read when scanning, so that a long journal is not held in memory whole.
constexpr uint32_t CountPiece = 1 << 20;

} // namespace

uint64_t LineHash(std::string_view bytes) {
    uint64_t h = 14695981039346656037ull;
    for (const char c : bytes) {
        // Without the cast, a byte above 0x7F would be sign-extended where char is signed and give
        // another hash. Hashes are kept in the progress file, so a change here makes saved places
        // unrecognisable.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

int64_t JournalIdentity(std::string_view firstLine) {
    const uint64_t h = LineHash(firstLine);
    // Zero is reserved for "nothing sent yet", so a hash of 0 becomes 1. A hash with its top bit
    // set becomes a negative identity, which the progress file writes and reads as a signed
    // decimal.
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
    // Filled apart from the caller's progress, which stays untouched unless all five values are
    // read.
    TSendProgress read;
    auto number = [&](const char* key, auto& out, int base) {
        const auto it = keys.find(key);
        if (it == keys.end())
            return false;
        const char* end = it->second.data() + it->second.size();
        const auto [ptr, ec] = std::from_chars(it->second.data(), end, out, base);
        // The whole value must be a number: "12x" is refused, as is one that overflows its field.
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
    // The longest possible text is about 130 characters, so n stays below the buffer's size.
    const int n = std::snprintf(
        text, sizeof text, "journal=%lld\r\nfirst=%llx\r\noffset=%llu\r\nlast=%llx\r\nlastLength=%u\r\n",
        static_cast<long long>(p.journal), static_cast<unsigned long long>(p.firstLine),
        static_cast<unsigned long long>(p.offset), static_cast<unsigned long long>(p.lastLine), p.lastLength);
    return ReplaceFileContents(path, std::string(text, static_cast<size_t>(n)));
}

TJournalFollower::TJournalFollower(std::string journalPath, std::string progressPath)
    : m_journalPath(std::move(journalPath)), m_progressPath(std::move(progressPath)) {}

namespace {

// The end of the line that runs on past at (which holds no line end before it), or 0 when the
// file ends first.
uint64_t endOfLongLine(TJournalSource& file, uint64_t at) {
    std::string piece;
    while (at < file.Size()) {
        if (!file.ReadAt(at, CountPiece, piece) || piece.empty())
            return 0;
        const size_t end = piece.find('\n');
        // The result is always greater than at, which leaves 0 free to mean that no line end was
        // found.
        if (end != std::string::npos)
            return at + end + 1;
        at += piece.size();
    }
    return 0;
}

} // namespace

void TJournalFollower::load() {
    if (m_loaded)
        return;
    if (!LoadSendProgress(m_progressPath, m_progress))
        m_progress = TSendProgress{};
    // Counting starts at the stored offset, as the lines before it are no part of the backlog.
    m_countedFrom = m_countedEnd = m_progress.offset;
    m_loaded = true;
}

// A false result has two meanings, told apart by identity: 0 means no first line could be read
// yet, so the caller waits; nonzero means the file is another journal, or one cut back or changed,
// to be read from its start.
bool TJournalFollower::sameJournal(TJournalSource& file, uint64_t& firstHash, int64_t& identity) {
    firstHash = 0;
    identity = 0;
    std::string head;
    if (!file.ReadAt(0, FirstLineLimit, head))
        return false;
    const size_t firstEnd = head.find('\n');
    if (firstEnd == std::string::npos && head.size() < FirstLineLimit)
        return false; // not one whole line yet: an emptied journal waits for its first record
    const std::string_view first =
        std::string_view(head).substr(0, firstEnd == std::string::npos ? head.size() : firstEnd + 1);
    firstHash = LineHash(first);
    identity = JournalIdentity(first);
    // The cheap checks come first; a file shorter than the offset cannot hold the last sent line.
    if (m_progress.journal == 0 || m_progress.firstLine != firstHash || file.Size() < m_progress.offset)
        return false;
    return stillAtTheSentLine(file);
}

bool TJournalFollower::stillAtTheSentLine(TJournalSource& file) {
    if (m_progress.offset == 0)
        return true;
    // With offset 500 and lastLength 40, bytes 460 to 499 must still have the stored hash. This
    // notices a rewrite that kept the first line but moved or changed the last sent one.
    std::string last;
    return file.ReadAt(m_progress.offset - m_progress.lastLength, m_progress.lastLength, last) &&
           last.size() == m_progress.lastLength && LineHash(last) == m_progress.lastLine;
}

bool TJournalFollower::countKeys(TJournalSource& file, uint64_t from, uint64_t to) {
    std::string piece;
    while (from < to) {
        if (!file.ReadAt(from, static_cast<size_t>(std::min<uint64_t>(CountPiece, to - from)), piece) || piece.empty())
            return false;
        const size_t used = ForEachLine(piece, [&](const TLineView& v) {
            // The key is made from the same text as in Next, from the record's first byte through
            // its line end; otherwise occurrences after a restart would not continue those given
            // before.
            if (v.record)
                ++m_keys[RecordKey(std::string_view(piece).substr(v.textAt, v.at + v.length - v.textAt))];
            return true;
        });
        if (used > 0) {
            // Only whole lines were used; a line cut by the end of the piece is read again from
            // its start.
            from += used;
            continue;
        }
        // No line ends within the piece, so the line is skipped whole and adds nothing to the
        // keys.
        const uint64_t end = endOfLongLine(file, from);
        if (end == 0)
            return false;
        from = end;
    }
    m_keysEnd = to;
    return true;
}

bool TJournalFollower::Look() {
    load();
    TJournalSource file;
    if (!file.Open(m_journalPath)) {
        m_failure = file.Why();
        return false;
    }
    m_failure = {};
    uint64_t firstHash = 0;
    int64_t identity = 0;
    const bool same = sameJournal(file, firstHash, identity);
    if (identity == 0) {
        m_backlog = 0;
        return true;
    }
    // Another journal than the one sent is read again from its start.
    const uint64_t base = same ? m_progress.offset : 0;
    // The earlier count is kept only while it starts at the same place and the file still reaches
    // its end; then just the bytes added since are read.
    if (base != m_countedFrom || m_countedEnd < base || m_countedEnd > file.Size()) {
        m_countedFrom = m_countedEnd = base;
        m_backlog = 0;
    }
    std::string piece;
    while (m_countedEnd < file.Size()) {
        if (!file.ReadAt(m_countedEnd, CountPiece, piece) || piece.empty())
            break;
        // memchr: a journal may be gigabytes, mostly of one runaway line.
        size_t lines = 0;
        size_t after = 0;
        for (const char *at = piece.data(), *end = piece.data() + piece.size();
             (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr;) {
            ++lines;
            ++at;
            after = static_cast<size_t>(at - piece.data());
        }
        // A short piece without a line end is a line still being written; it is left for a later
        // look.
        if (lines == 0 && piece.size() < CountPiece)
            break;
        m_backlog += lines;
        // A line of two and a half pieces adds 0 for each of the first two and 1 where its end is
        // found.
        m_countedEnd += lines == 0 ? piece.size() : after; // inside a long line no line ends
    }
    return true;
}

TJournalBatch TJournalFollower::Next(uint32_t maxLines, uint32_t maxBytes) {
    load();
    TJournalBatch batch;
    batch.journal = m_progress.journal;
    // Equal start and end make the batch Empty, which is what the early returns below hand back.
    batch.start = batch.end = m_progress.offset;
    TJournalSource file;
    if (!file.Open(m_journalPath)) {
        m_failure = file.Why();
        return batch;
    }
    m_failure = {};
    uint64_t firstHash = 0;
    int64_t identity = 0;
    if (!sameJournal(file, firstHash, identity)) {
        if (identity == 0)
            return batch;
        // The new identity is on disk before any line goes out under it, so that a restart reads
        // the same journal on from where it was.
        m_progress = TSendProgress{identity, firstHash, 0, 0, 0};
        (void)SaveSendProgress(m_progressPath, m_progress);
        m_keys.clear();
        m_keysEnd = 0;
        m_keysJournal = identity;
        m_countedFrom = m_countedEnd = 0;
        m_backlog = 0;
        batch.journal = identity;
        batch.start = batch.end = 0;
    }
    if (m_keysJournal != m_progress.journal || m_keysEnd != m_progress.offset) {
        // After a restart: the lines before the offset tell how often each record was seen.
        m_keys.clear();
        m_keysEnd = 0;
        // Stays 0 if the count fails, so the next call starts it over instead of using partial
        // counts.
        m_keysJournal = 0;
        if (!countKeys(file, 0, m_progress.offset))
            return batch;
        m_keysJournal = m_progress.journal;
    }
    if (m_beforeRead)
        m_beforeRead();
    if (maxLines == 0 || !file.ReadAt(batch.start, maxBytes, batch.bytes))
        return batch;
    // A journal rewritten in place (cut back, restored from a copy) between the look above and the
    // read would hand over lines that follow another journal's place: read them again next time.
    if (!stillAtTheSentLine(file)) {
        batch.bytes.clear();
        return batch;
    }
    // Counted apart from m_keys, because this batch may never be acknowledged and must then get
    // the same numbers again. If m_keys holds 2 for a key, its next two lines here become
    // occurrences 3 and 4.
    std::unordered_map<uint64_t, uint32_t> inBatch;
    uint32_t counted = 0;
    const size_t used = ForEachLine(batch.bytes, [&](const TLineView& v) {
        if (v.junk)
            ++batch.setAside;
        if (v.record) {
            TJournalBatch::Line line;
            line.offset = batch.start + v.textAt;
            line.at = static_cast<uint32_t>(v.textAt);
            // Leading NUL bytes are left out: for a line at 100 of length 50 whose text starts at
            // 104, the length is 46.
            line.length = static_cast<uint32_t>(v.at + v.length - v.textAt);
            line.key = RecordKey(batch.Text(line));
            const auto seen = m_keys.find(line.key);
            line.occurrence = (seen == m_keys.end() ? 0 : seen->second) + ++inBatch[line.key];
            batch.lines.push_back(line);
        }
        // Lines that are no record count towards maxLines too.
        return ++counted < maxLines;
    });
    // Taken before the resize below, which would hide that the read had filled the batch.
    const bool full = batch.bytes.size() >= maxBytes;
    batch.count = counted;
    batch.end = batch.start + used;
    // Drops the unfinished last line. Acknowledge relies on bytes ending with a line end.
    batch.bytes.resize(used);
    if (used == 0 && full) {
        // One line longer than a whole batch: no record, and it must not stop the lines after it.
        if (const uint64_t end = endOfLongLine(file, batch.start); end != 0) {
            // The batch carries no bytes, only a new end, so acknowledging it moves the place past
            // the long line.
            batch.end = end;
            batch.setAside = 1;
            batch.count = 1;
        }
    }
    return batch;
}

bool TJournalFollower::Acknowledge(const TJournalBatch& batch) {
    // A batch is accepted only if it starts at the current place; acknowledging it twice would
    // count its keys twice.
    if (batch.Empty() || batch.journal != m_progress.journal || batch.start != m_progress.offset)
        return false;
    for (const TJournalBatch::Line& line : batch.lines)
        ++m_keys[line.key];
    m_keysEnd = batch.end;
    // The last line read, whatever it was, marks the place.
    TJournalSource file;
    std::string last;
    TSendProgress next = m_progress;
    next.offset = batch.end;
    if (!batch.bytes.empty()) {
        const std::string_view all(batch.bytes);
        // The final line end is left out of the search, so the one before it is found: in
        // "ab\ncd\n" it is at 2, and the last line is "cd\n", 3 bytes long.
        const size_t previousEnd = all.substr(0, all.size() - 1).rfind('\n');
        const std::string_view lastLine = all.substr(previousEnd == std::string_view::npos ? 0 : previousEnd + 1);
        next.lastLine = LineHash(lastLine);
        next.lastLength = static_cast<uint32_t>(lastLine.size());
    } else {
        // A set-aside line too long to keep: its last bytes stand for it.
        const uint32_t tail = static_cast<uint32_t>(std::min<uint64_t>(batch.end - batch.start, FirstLineLimit));
        if (file.Open(m_journalPath) && file.ReadAt(batch.end - tail, tail, last) && last.size() == tail) {
            next.lastLine = LineHash(last);
            next.lastLength = tail;
        }
    }
    m_progress = next;
    // The batch may hold lines written after the last look: a backlog of 3 less a batch of 5 gives
    // 0, not a wrapped number.
    m_backlog = m_backlog >= batch.count ? m_backlog - batch.count : 0;
    m_countedFrom = batch.end;
    // Moves up with such a batch, so that Look does not count its lines again.
    m_countedEnd = std::max(m_countedEnd, batch.end);
    return SaveSendProgress(m_progressPath, m_progress);
}
