#pragma once

#include <cstddef>
#include <string>

// A small file that only the machine's administrator can write: root on Linux, the Administrators
// group (or the system) on Windows. What it says outweighs anything the users of the PC can edit,
// so it is believed only when neither the file nor a folder above it could have been written or
// replaced by anyone else. One implementation per platform (AdminFilePosix.cpp, AdminFileWin32.cpp).

enum class TAdminFileState {
    Read,       // read whole, and only the administrator could have written it
    Missing,    // not there, in folders only the administrator may change
    Untrusted,  // there (or its folder is), but someone else could have written or replaced it
    Unreadable, // there, in trusted folders, but it could not be read
};

struct TAdminFileRead {
    TAdminFileState state = TAdminFileState::Missing;
    std::string bytes;
    std::string detail; // why it was not Read or Missing, in English, for a line on standard error
};

// Reads the file at path without following a link and without blocking on what is not a regular
// file; a file longer than maxBytes is Unreadable.
[[nodiscard]] TAdminFileRead ReadAdminFile(const std::string& path, std::size_t maxBytes);

// True when this process runs as the administrator (root; on Windows an elevated member of the
// Administrators group).
[[nodiscard]] bool RunningAsAdministrator();

// Puts bytes in place of the file at path, as the administrator: the missing last folder is made
// (writable by the administrator only), a fresh temporary beside the file is written and flushed,
// then renamed over the old one. The file may be read by the group of readersFolder (when that
// group is not the administrator's own) or else by every user; nobody but the administrator may
// write it. False with detail (English) when it failed or when a folder on the way could be
// changed by someone else, which would make the new file worthless.
[[nodiscard]] bool WriteAdminFile(const std::string& path, const std::string& bytes, const std::string& readersFolder,
                                  std::string& detail);

#ifdef _WIN32
// Where an object stands decides what nobody but the administrator may do to it: the file and the
// folder that holds it may be written, added to or removed from by nobody else; a folder further
// up may take new names from others (C:\ProgramData lets everyone make folders) but nobody else may
// re-permit it, take it over or remove what is in it.
enum class TAdminObject { FileOrItsFolder, FolderAbove };
// Why the security descriptor (a SECURITY_DESCRIPTOR) lets another account than the administrators
// change such an object; empty when it does not.
[[nodiscard]] std::string OthersMayChange(const void* descriptor, TAdminObject object);
#endif
