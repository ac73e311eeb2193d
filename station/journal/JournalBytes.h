#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The bytes of a loaded journal file, by offset. A small file is kept in memory. A large one is
// not: its bytes are read back from the file a block at a time when they are asked for, and a
// block is given only while the file still holds the bytes it held at the load (each block's
// fingerprint is kept), so a file cut back or rewritten since shows nothing rather than other text.
class TJournalBytes {
public:
    static constexpr size_t BlockSize = 64 * 1024;

    TJournalBytes() = default;
    // Bytes held in memory.
    TJournalBytes(std::unique_ptr<char[]> bytes, size_t size);
    // The first size bytes of the file at path, whose blocks had these fingerprints when it was read.
    TJournalBytes(std::string path, uint64_t size, std::vector<uint64_t> fingerprints);
    TJournalBytes(TJournalBytes&&) noexcept;
    TJournalBytes& operator=(TJournalBytes&&) noexcept;
    ~TJournalBytes();

    [[nodiscard]] uint64_t Size() const { return m_size; }
    [[nodiscard]] bool InMemory() const { return m_path.empty(); }

    // The bytes from offset, at most length of them (length at most BlockSize); valid until the next
    // call. Empty when the file cannot be read now or no longer holds them.
    [[nodiscard]] std::string_view Read(uint64_t offset, size_t length) const;

private:
    struct TCachedBlock {
        uint64_t index = UINT64_MAX;
        bool valid = false;
        std::chrono::steady_clock::time_point readAt{};
        uint64_t lastUse = 0;
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
    };

    const TCachedBlock& block(uint64_t index) const;
    void fill(TCachedBlock& slot, uint64_t index) const;

    std::unique_ptr<char[]> m_memory;
    uint64_t m_size = 0;
    std::string m_path;
    std::vector<uint64_t> m_fingerprints;
    // A few blocks read back: the rows on screen, a line that crosses two blocks.
    mutable std::array<TCachedBlock, 4> m_cache;
    mutable uint64_t m_uses = 0;
    mutable std::string m_joined; // a piece that crosses a block boundary
};

// A fingerprint of one block's bytes: changes when the bytes do (not meant to withstand intent).
[[nodiscard]] uint64_t JournalBlockFingerprint(const char* bytes, size_t size);
