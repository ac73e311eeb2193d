#pragma once

// The system calls behind TFile and the few folder operations of Func. One implementation per
// platform (FileSystemPosix.cpp, FileSystemWin32.cpp); nothing else in the station touches the
// operating system's files.
//
// A file that open or createUnique creates in a folder whose group may write is made readable and
// writable by that group too (0660), whatever the process's file-creation mask: operators who
// share a data folder share its files. Elsewhere a new file is at most 0640. No file is ever
// created readable or writable by others, and the process-wide creation mask is never changed
// (other threads create files meanwhile).

#include "settings/File.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace filesys {

// The separator the system writes in the paths it gives, and every character it takes as one.
#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
inline constexpr std::string_view PathSeparators = "\\/";
#else
inline constexpr char PathSeparator = '/';
inline constexpr std::string_view PathSeparators = "/";
#endif

struct Result {
    bool ok = false;
    TSystemCode error = 0; // when !ok
};

// The error open gives for a path refused with NoFollow because a link stands there.
bool isLinkRefusal(TSystemCode error);
// open takes regular files only: a FIFO (which would hold the open until someone writes to it),
// a device, a socket or a folder in a file's place is refused with an error this tells.
bool isNotFileRefusal(TSystemCode error);
// No such file.
bool isMissing(TSystemCode error);
// Another program holds the file in a way the sharing asked for forbids.
bool isHeldByAnother(TSystemCode error);

Result open(const std::string& path, FileAccess access, FileFlags flags, FileCreation creation, FileSharing sharing,
            int& handle);
// Creates prefix + six random characters exclusively (never an existing name, never a link),
// for writing, held exclusively; path gets the name.
Result createUnique(const std::string& prefix, std::string& path, int& handle);
Result close(int handle);
// Writes once (no retry on a short write); written gets what the system took.
Result write(int handle, const void* buffer, uint32_t length, uint32_t& written);
Result read(int handle, void* buffer, uint32_t size, uint32_t& got);
// Moves the position; the new position from the start goes to position.
Result seek(int handle, int64_t distance, SeekOrigin origin, int64_t& position);
Result truncate(int handle);
Result flush(int handle);

bool directoryExists(const std::string& path);
// Creates the last level of path only; an existing folder is success.
bool createDirectory(const std::string& path);
// The running program's file, full path.
std::string executablePath();
// The per-machine folder shared by all users for application data (/var/lib, or the common
// application data folder on Windows); empty when the system names none.
std::string sharedDataRoot();
// Replaces target by source in one step: readers see the old file or the new one, never a mix.
// On success the new name is on the device too (the folder is flushed, or the move written
// through), so a power cut right after it keeps the new file.
Result replaceFile(const std::string& source, const std::string& target);
Result removeFile(const std::string& path);
// Removes what createUnique(prefix) left behind: the running user's own regular files named
// prefix + six characters that nobody holds open any more. Links and other users' files stay.
void removeStaleUnique(const std::string& prefix);

} // namespace filesys
