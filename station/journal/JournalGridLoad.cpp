// Loading a journal into the grid: one pass over the file that finds where each line starts.
#include "journal/JournalGrid.h"

#include "journal/JournalLineScan.h"
#include "settings/File.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The file is read this much at a time, a whole number of blocks, so that each block's fingerprint
// is taken over one read.
constexpr size_t ChunkSize = 16 * TJournalBytes::BlockSize;
// Line starts are kept as 32-bit offsets (four bytes a line for millions of lines): the window
// shows the first 4 GiB of a journal.
constexpr uint64_t MaxJournalBytes = std::numeric_limits<uint32_t>::max();
// A record line is some 55 bytes: a guess at the line count from the size saves regrowth.
constexpr uint64_t TypicalLineBytes = 48;

// Reads until size bytes are in or the file ends; what arrived.
size_t readUpTo(TFile& file, char* into, size_t size) {
    size_t filled = 0;
    while (filled < size) {
        uint32_t got = 0;
        if (!file.Read(into + filled, static_cast<uint32_t>(size - filled), got) || got == 0)
            break;
        filled += got;
    }
    return filled;
}

void appendFingerprints(const char* bytes, size_t size, std::vector<uint64_t>& fingerprints) {
    for (size_t offset = 0; offset < size; offset += TJournalBytes::BlockSize)
        fingerprints.push_back(
            JournalBlockFingerprint(bytes + offset, std::min(TJournalBytes::BlockSize, size - offset)));
}

// The bytes of a small file, collected as they are read.
class TKeptBytes {
public:
    void Reserve(size_t size) { grow(size); }
    void Append(const char* bytes, size_t size) {
        if (size == 0)
            return;
        if (m_size + size > m_capacity)
            grow(std::max(m_capacity * 2, m_size + size));
        std::memcpy(m_bytes.get() + m_size, bytes, size);
        m_size += size;
    }
    void Release() {
        m_bytes.reset();
        m_size = m_capacity = 0;
    }
    [[nodiscard]] const char* Data() const { return m_bytes.get(); }
    [[nodiscard]] size_t Size() const { return m_size; }
    std::unique_ptr<char[]> Take() { return std::move(m_bytes); }

private:
    void grow(size_t capacity) {
        if (capacity <= m_capacity)
            return;
        // Not zero-filled: at megabytes that costs as much as the read.
        auto larger = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_size > 0)
            std::memcpy(larger.get(), m_bytes.get(), m_size);
        m_bytes = std::move(larger);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_bytes;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

} // namespace

bool TJournalGrid::LoadJournalFile(const std::string& path) {
    TFile file;
    if (!file.Open(path, FileAccess::Read, FileFlags::SequentialScan, FileCreation::OpenExisting, FileSharing::None)) {
        m_lastError = file.LastError();
        return false;
    }
    uint64_t sizeHint = 0;
    if (file.Seek(0, SeekOrigin::End)) {
        sizeHint = file.Position();
        file.SeekTo(0);
    }
    std::vector<uint32_t> starts;
    starts.reserve(static_cast<size_t>(sizeHint / TypicalLineBytes + 16));
    std::vector<uint64_t> fingerprints;
    // A large file is never collected, not even its first megabytes.
    TKeptBytes kept;
    bool keep = sizeHint <= m_memoryLimit;
    if (keep)
        kept.Reserve(static_cast<size_t>(sizeHint));

    // A line that runs past the end of one read is carried to the front of the next.
    const auto buffer = std::make_unique_for_overwrite<char[]>(JournalLinePiece + ChunkSize);
    size_t carried = 0;
    uint64_t total = 0;
    for (;;) {
        char* const chunk = buffer.get() + carried;
        const size_t room = static_cast<size_t>(std::min<uint64_t>(ChunkSize, MaxJournalBytes - total));
        const size_t got = readUpTo(file, chunk, room);
        const bool atEnd = got < ChunkSize;
        if (keep && total + got > m_memoryLimit) {
            // Too large to keep: from here on only the fingerprints stay, to check the file later.
            appendFingerprints(kept.Data(), kept.Size(), fingerprints);
            kept.Release();
            keep = false;
        }
        if (keep)
            kept.Append(chunk, got);
        else
            appendFingerprints(chunk, got, fingerprints);
        total += got;
        const size_t available = carried + got;
        const size_t used =
            ScanJournalLines({buffer.get(), available}, atEnd, static_cast<uint32_t>(total - available), starts);
        carried = available - used;
        std::memmove(buffer.get(), buffer.get() + used, carried);
        if (atEnd)
            break;
    }
    file.Close();
    starts.push_back(static_cast<uint32_t>(total));
    m_lastError = 0;
    if (keep)
        takeLoaded(TJournalBytes(kept.Take(), static_cast<size_t>(total)), std::move(starts));
    else
        takeLoaded(TJournalBytes(path, total, std::move(fingerprints)), std::move(starts));
    return true;
}

void TJournalGrid::LoadJournalBytes(std::string_view bytes) {
    bytes = bytes.substr(0, static_cast<size_t>(std::min<uint64_t>(bytes.size(), MaxJournalBytes)));
    auto copy = std::make_unique_for_overwrite<char[]>(bytes.size() + 1);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    std::vector<uint32_t> starts;
    starts.reserve(bytes.size() / TypicalLineBytes + 16);
    ScanJournalLines(bytes, true, 0, starts);
    starts.push_back(static_cast<uint32_t>(bytes.size()));
    takeLoaded(TJournalBytes(std::move(copy), bytes.size()), std::move(starts));
}
