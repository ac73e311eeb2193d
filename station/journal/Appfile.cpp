/*
 * Opens or creates a file and, if that succeeds, moves to its end.
 */
#include "Appfile.h"

TAppendFile::TAppendFile(const std::string& fileName) {
    if (Open(fileName, FileAccess::Write, FileFlags::NoFollow, FileCreation::OpenAlways, FileSharing::None))
        Seek(0, SeekOrigin::End);
}
