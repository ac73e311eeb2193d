#pragma once

#include "settings/File.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The journal as the sender reads it: one open file for a whole look, so that the identity checked
// and the lines read are those of the same file even when it is replaced meanwhile. Opened as the
// station's writer opens it, through the same TFile: never through a symbolic link, and anything
// but a regular file (a FIFO, a device) refused at once rather than waited on.
class TJournalSource {
public:
    enum class Failure { None, Missing, Held, NotRegular, Other };

    // False when the file cannot be read now; Why() then says what kept it, with the system's code.
    // A final link is followed only when asked (a file named on a command line).
    bool Open(const std::string& path, bool followLink = false);
    [[nodiscard]] TFailure<Failure> Why() const { return m_failure; }
    [[nodiscard]] uint64_t Size() const { return m_size; }
    // Up to size bytes from offset (fewer at the end of the file).
    bool ReadAt(uint64_t offset, size_t size, std::string& out);

private:
    TFile m_file;
    uint64_t m_size = 0;
    TFailure<Failure> m_failure;
};
