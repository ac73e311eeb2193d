#pragma once

#include "settings/Failure.h"

#include <cstdint>
#include <string>

enum class FileAccess { Read, Write, ReadWrite };
// Flags combine with |. NoFollow refuses a path whose last component is a symbolic link (the
// open fails with the system's "too many links" code): files in a folder others may write are
// opened that way, so that nobody can point the station at a file of theirs.
enum class FileFlags : unsigned { Normal = 0, SequentialScan = 1, NoFollow = 2 };
[[nodiscard]] constexpr FileFlags operator|(FileFlags a, FileFlags b) {
    return static_cast<FileFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
[[nodiscard]] constexpr bool HasFlag(FileFlags flags, FileFlags flag) {
    return (static_cast<unsigned>(flags) & static_cast<unsigned>(flag)) != 0;
}
enum class FileCreation { OpenExisting, OpenAlways, CreateAlways };
// On POSIX sharing is an advisory lock: None is exclusive, Read is shared. A second opener that
// asks for a lock the holder forbids fails as "another program holds the file". ReadWrite takes
// no lock at all: a short read that must never stand in the way of a writer.
enum class FileSharing { None, Read, ReadWrite };
enum class SeekOrigin { Begin, Current, End };

// The station's one way to read and write files byte-wise. Every operation answers true or false;
// the system's error code of the last failure stays in LastError().
class TFile {
public:
    TFile() = default;
    TFile(const std::string& path, FileAccess access, FileFlags flags, FileCreation creation, FileSharing sharing);
    ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    bool Open(const std::string& path, FileAccess access, FileFlags flags, FileCreation creation, FileSharing sharing);
    // Creates a new file for writing, held exclusively, under prefix followed by six characters
    // nobody else has used: never an existing file, never through a symbolic link. path gets
    // the name made.
    bool CreateUnique(const std::string& prefix, std::string& path);
    bool Close();
    [[nodiscard]] bool IsOpen() const { return m_handle >= 0; }

    bool Write(const void* buffer, uint32_t length);
    // Positions and distances are 64-bit: a journal passes 4 GiB in the field, and a position cut
    // to 32 bits would have a short write taken back by cutting the file to that remainder.
    bool Seek(int64_t distance, SeekOrigin origin);
    bool SeekTo(uint64_t offset);
    uint64_t Position();
    bool Truncate();
    bool ReadLine(char* buffer, uint32_t size);

    // Beyond the line reader: one system read of up to size bytes (0 read at the end of the file
    // is success with got 0), and a flush of written data to the device.
    bool Read(void* buffer, uint32_t size, uint32_t& got);
    bool Flush();

    [[nodiscard]] bool Failed() const { return m_failed; }
    [[nodiscard]] TSystemCode LastError() const { return m_lastError; }
    [[nodiscard]] uint32_t Written() const { return m_written; }

    static constexpr uint64_t InvalidPosition = UINT64_MAX;

private:
    bool fail(TSystemCode error);

    int m_handle = -1;
    bool m_failed = false;
    TSystemCode m_lastError = 0;
    uint32_t m_written = 0;
};

// Puts bytes in place of the file at path: written to a fresh temporary of a name nobody could have
// prepared (a planted link would otherwise have us write wherever it points), flushed to the
// device, then renamed over the old file, so a crash or a full disk leaves the old file whole.
// Temporaries an earlier, interrupted replacement of ours left are cleared first.
[[nodiscard]] bool ReplaceFileContents(const std::string& path, const std::string& bytes);
