#include "journal/Appfile.h"

TAppendFile::TAppendFile(const std::string& fileName) {
    if (Open(fileName, FileAccess::ReadWrite, FileFlags::NoFollow, FileCreation::OpenAlways, FileSharing::None))
        (void)EndCutLine(*this);
}

bool EndCutLine(TFile& file) {
    if (!file.Seek(0, SeekOrigin::End))
        return false;
    const uint64_t end = file.Position();
    if (end == 0)
        return true;
    char last = 0;
    uint32_t got = 0;
    if (!file.SeekTo(end - 1) || !file.Read(&last, 1, got) || got != 1)
        return false;
    if (!file.SeekTo(end))
        return false;
    if (last == '\n')
        return true;
    if (file.Write("\r\n", 2))
        return true;
    // Not even the line end went in (a full disk): the file is left as it was.
    if (file.Written() > 0 && file.SeekTo(end))
        (void)file.Truncate();
    return false;
}
