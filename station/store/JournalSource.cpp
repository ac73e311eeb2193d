#include "store/JournalSource.h"

#include "settings/FileSystem.h"

#include <algorithm>

namespace {

TFailure<TJournalSource::Failure> failureOf(TSystemCode error) {
    using Failure = TJournalSource::Failure;
    if (filesys::isMissing(error))
        return {Failure::Missing, error};
    if (filesys::isHeldByAnother(error))
        return {Failure::Held, error};
    if (filesys::isLinkRefusal(error) || filesys::isNotFileRefusal(error))
        return {Failure::NotRegular, error};
    return {Failure::Other, error};
}

} // namespace

bool TJournalSource::Open(const std::string& path, bool followLink) {
    if (m_file.IsOpen())
        m_file.Close();
    m_size = 0;
    // No lock (ReadWrite sharing): the writer appends each line in one write and only whole lines
    // are read, while a lock of ours would make the writer's own open fail and put its record in
    // the spool.
    const FileFlags flags = FileFlags::SequentialScan | (followLink ? FileFlags::Normal : FileFlags::NoFollow);
    if (!m_file.Open(path, FileAccess::Read, flags, FileCreation::OpenExisting, FileSharing::ReadWrite)) {
        m_failure = failureOf(m_file.LastError());
        return false;
    }
    if (!m_file.Seek(0, SeekOrigin::End)) {
        m_failure = failureOf(m_file.LastError());
        m_file.Close();
        return false;
    }
    m_size = m_file.Position();
    m_failure = {};
    return true;
}

bool TJournalSource::ReadAt(uint64_t offset, size_t size, std::string& out) {
    out.resize(size);
    if (!m_file.SeekTo(offset)) {
        out.clear();
        return false;
    }
    size_t filled = 0;
    while (filled < size) {
        const auto want = static_cast<uint32_t>(std::min<size_t>(size - filled, 1u << 30));
        uint32_t got = 0;
        if (!m_file.Read(out.data() + filled, want, got)) {
            out.clear();
            return false;
        }
        if (got == 0)
            break;
        filled += got;
    }
    out.resize(filled);
    return true;
}
