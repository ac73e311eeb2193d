#include "journal/JournalBytes.h"

#include "settings/File.h"

#include <algorithm>
#include <cstring>

namespace {

// A block that could not be read is tried again after this long, not at every cell asked for.
constexpr std::chrono::milliseconds RetryAfter{1000};

uint64_t rotateLeft(uint64_t x, int bits) {
    return (x << bits) | (x >> (64 - bits));
}

// Every byte of the block, read from the file or nothing: false at a short file.
bool readFully(TFile& file, char* into, size_t size) {
    size_t filled = 0;
    while (filled < size) {
        uint32_t got = 0;
        if (!file.Read(into + filled, static_cast<uint32_t>(size - filled), got) || got == 0)
            return false;
        filled += got;
    }
    return true;
}

} // namespace

uint64_t JournalBlockFingerprint(const char* bytes, size_t size) {
    constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull;
    constexpr uint64_t k2 = 0xC2B2AE3D27D4EB4Full;
    // Two lanes over 16 bytes a step keep the multiplier busy; a load computes one per block read.
    uint64_t a = k1 ^ size;
    uint64_t b = k2;
    size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        uint64_t w0 = 0;
        uint64_t w1 = 0;
        std::memcpy(&w0, bytes + i, 8);
        std::memcpy(&w1, bytes + i + 8, 8);
        a = rotateLeft(a ^ w0, 27) * k2;
        b = rotateLeft(b ^ w1, 31) * k1;
    }
    for (; i < size; ++i)
        a = rotateLeft(a ^ static_cast<unsigned char>(bytes[i]), 11) * k2;
    uint64_t h = a ^ rotateLeft(b, 32);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

TJournalBytes::TJournalBytes(std::unique_ptr<char[]> bytes, size_t size) : m_memory(std::move(bytes)), m_size(size) {}

TJournalBytes::TJournalBytes(std::string path, uint64_t size, std::vector<uint64_t> fingerprints)
    : m_size(size), m_path(std::move(path)), m_fingerprints(std::move(fingerprints)) {}

TJournalBytes::TJournalBytes(TJournalBytes&&) noexcept = default;
TJournalBytes& TJournalBytes::operator=(TJournalBytes&&) noexcept = default;
TJournalBytes::~TJournalBytes() = default;

std::string_view TJournalBytes::Read(uint64_t offset, size_t length) const {
    if (offset >= m_size)
        return {};
    length = static_cast<size_t>(std::min<uint64_t>({length, m_size - offset, BlockSize}));
    if (InMemory())
        return {m_memory.get() + offset, length};

    const uint64_t first = offset / BlockSize;
    const size_t within = static_cast<size_t>(offset % BlockSize);
    const TCachedBlock& head = block(first);
    if (!head.valid)
        return {};
    if (within + length <= head.size)
        return {head.bytes.get() + within, length};
    // The piece goes on in the next block: both are in the cache together, the newer one last.
    m_joined.assign(head.bytes.get() + within, head.size - within);
    const TCachedBlock& tail = block(first + 1);
    if (!tail.valid)
        return {};
    m_joined.append(tail.bytes.get(), std::min(tail.size, length - m_joined.size()));
    return m_joined;
}

const TJournalBytes::TCachedBlock& TJournalBytes::block(uint64_t index) const {
    TCachedBlock* oldest = &m_cache[0];
    for (TCachedBlock& slot : m_cache) {
        if (slot.index == index) {
            if (!slot.valid && std::chrono::steady_clock::now() - slot.readAt >= RetryAfter)
                fill(slot, index);
            slot.lastUse = ++m_uses;
            return slot;
        }
        if (slot.lastUse < oldest->lastUse)
            oldest = &slot;
    }
    fill(*oldest, index);
    oldest->lastUse = ++m_uses;
    return *oldest;
}

void TJournalBytes::fill(TCachedBlock& slot, uint64_t index) const {
    slot.index = index;
    slot.valid = false;
    slot.readAt = std::chrono::steady_clock::now();
    const uint64_t start = index * BlockSize;
    slot.size = static_cast<size_t>(std::min<uint64_t>(BlockSize, m_size - start));
    if (!slot.bytes)
        slot.bytes = std::make_unique_for_overwrite<char[]>(BlockSize);
    // Read and written by others meanwhile: the station's own journal must stay writable while the
    // window shows it, and its writer only appends past what was loaded.
    TFile file;
    if (!file.Open(m_path, FileAccess::Read, FileFlags::Normal, FileCreation::OpenExisting, FileSharing::ReadWrite) ||
        !file.SeekTo(start) || !readFully(file, slot.bytes.get(), slot.size))
        return;
    slot.valid = index < m_fingerprints.size() &&
                 JournalBlockFingerprint(slot.bytes.get(), slot.size) == m_fingerprints[static_cast<size_t>(index)];
}
