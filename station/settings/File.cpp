#include "settings/File.h"

#include "settings/FileSystem.h"

TFile::TFile(const std::string& path, FileAccess access, FileFlags flags, FileCreation creation, FileSharing sharing) {
    Open(path, access, flags, creation, sharing);
}

TFile::~TFile() {
    Close();
}

bool TFile::fail(TSystemCode error) {
    m_failed = true;
    m_lastError = error;
    return false;
}

bool TFile::Open(const std::string& path, FileAccess access, FileFlags flags, FileCreation creation,
                 FileSharing sharing) {
    if (IsOpen())
        return false;
    m_lastError = 0;
    int handle = -1;
    const filesys::Result r = filesys::open(path, access, flags, creation, sharing, handle);
    if (!r.ok)
        return fail(r.error);
    m_handle = handle;
    m_failed = false;
    return true;
}

bool TFile::CreateUnique(const std::string& prefix, std::string& path) {
    if (IsOpen())
        return false;
    m_lastError = 0;
    int handle = -1;
    const filesys::Result r = filesys::createUnique(prefix, path, handle);
    if (!r.ok)
        return fail(r.error);
    m_handle = handle;
    m_failed = false;
    return true;
}

bool TFile::Close() {
    if (!IsOpen())
        return false;
    m_lastError = 0;
    const filesys::Result r = filesys::close(m_handle);
    // The handle is given up even when closing fails: its number may already belong to another
    // file, and closing it twice could hit that one.
    m_handle = -1;
    m_failed = !r.ok;
    if (!r.ok)
        m_lastError = r.error;
    return !m_failed;
}

bool TFile::Write(const void* buffer, uint32_t length) {
    m_written = 0;
    if (!IsOpen() || buffer == nullptr) {
        m_failed = true;
        return false;
    }
    m_lastError = 0;
    uint32_t written = 0;
    const filesys::Result r = filesys::write(m_handle, buffer, length, written);
    m_written = written;
    // A short write counts as a failure although the system reports none: 60 of 100 bytes leaves
    // Written() at 60 and LastError() at 0.
    m_failed = !r.ok || written != length;
    if (!r.ok)
        m_lastError = r.error;
    return !m_failed;
}

bool TFile::Seek(int64_t distance, SeekOrigin origin) {
    if (!IsOpen()) {
        m_failed = true;
        return false;
    }
    m_lastError = 0;
    int64_t position = 0;
    const filesys::Result r = filesys::seek(m_handle, distance, origin, position);
    m_failed = !r.ok;
    if (!r.ok)
        m_lastError = r.error;
    return !m_failed;
}

bool TFile::SeekTo(uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) {
        m_failed = true;
        m_lastError = 0;
        return false;
    }
    return Seek(static_cast<int64_t>(offset), SeekOrigin::Begin);
}

uint64_t TFile::Position() {
    if (!IsOpen())
        return 0;
    m_lastError = 0;
    int64_t position = 0;
    const filesys::Result r = filesys::seek(m_handle, 0, SeekOrigin::Current, position);
    m_failed = !r.ok;
    if (!r.ok) {
        m_lastError = r.error;
        return InvalidPosition;
    }
    return static_cast<uint64_t>(position);
}

bool TFile::Truncate() {
    if (!IsOpen())
        return false;
    m_lastError = 0;
    const filesys::Result r = filesys::truncate(m_handle);
    m_failed = !r.ok;
    if (!r.ok)
        m_lastError = r.error;
    return !m_failed;
}

bool TFile::ReadLine(char* buffer, uint32_t size) {
    if (!IsOpen() || buffer == nullptr || size < 2)
        return false;
    const uint64_t start = Position();
    if (m_failed)
        return false;

    uint32_t got = 0;
    const filesys::Result r = filesys::read(m_handle, buffer, size - 1, got);
    m_failed = !r.ok;
    if (!r.ok)
        m_lastError = r.error;
    if (got == 0) {
        m_failed = true;
        buffer[0] = '\0';
        return false;
    }

    // A line ends after its first run of CR/LF bytes, and that run takes at most two of them:
    // CR LF CR LF is a line and an empty line, never one line with a longer ending.
    uint32_t stop = 0;
    int endings = 0;
    while (stop < got) {
        const char c = buffer[stop];
        const bool eol = c == '\r' || c == '\n';
        if (!eol && endings > 0)
            break;
        if (eol && ++endings == 3)
            break;
        ++stop;
    }
    buffer[stop] = '\0';
    SeekTo(start + stop);
    return !m_failed;
}

bool TFile::Read(void* buffer, uint32_t size, uint32_t& got) {
    got = 0;
    if (!IsOpen() || buffer == nullptr) {
        m_failed = true;
        return false;
    }
    m_lastError = 0;
    const filesys::Result r = filesys::read(m_handle, buffer, size, got);
    m_failed = !r.ok;
    if (!r.ok)
        m_lastError = r.error;
    return !m_failed;
}

bool TFile::Flush() {
    if (!IsOpen()) {
        m_failed = true;
        return false;
    }
    m_lastError = 0;
    const filesys::Result r = filesys::flush(m_handle);
    m_failed = !r.ok;
    if (!r.ok)
        m_lastError = r.error;
    return !m_failed;
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes) {
    // The temporary sits beside the target, because a rename replaces in one step only within one
    // file system.
    const std::string prefix = path + ".new-";
    filesys::removeStaleUnique(prefix);
    std::string temporary;
    {
        TFile file;
        if (!file.CreateUnique(prefix, temporary))
            return false;
        // The flush has to succeed before the rename, or a power cut could leave the new name on
        // incomplete data.
        const bool written = file.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) && file.Flush();
        // Close comes first in the test so that it runs even after a failed write; the file is
        // thus closed before it is removed or renamed.
        if (!file.Close() || !written) {
            filesys::removeFile(temporary);
            return false;
        }
    }
    if (!filesys::replaceFile(temporary, path).ok) {
        filesys::removeFile(temporary);
        return false;
    }
    return true;
}
