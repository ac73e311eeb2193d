/*
 * Does the administrator-only read and replace with Windows security descriptors. Both operations
 * first pass the path through untrustedFolders, which opens each existing folder up to the drive
 * root and asks untrustedObject about it. That fetches owner and access list for OthersMayChange,
 * which picks the rights that matter and leaves the entries to grantedToOthers. A write creates
 * folder and temporary with explicit rights from the start, then moves the temporary over the
 * target.
 */
#include "core/AdminFile.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <optional>

namespace {

// The station's paths are Windows-1251 bytes, as everywhere in its core.
constexpr UINT PathCodePage = 1251;

// The first call only measures, the second converts into a string of that size. The length is
// passed explicitly, so no closing zero is counted.
std::wstring wide(const std::string& text) {
    if (text.empty())
        return {};
    const int size = ::MultiByteToWideChar(PathCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(PathCodePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string systemError(DWORD error) {
    return "Windows error " + std::to_string(error);
}

// "C:\a\b.txt" gives "C:\a", and that gives "C:\". A drive root gives itself back, so loops must
// test isDriveRoot to end. A name without a separator gives an empty string, which also ends them.
std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos)
        return {};
    // "C:\" keeps its separator: it is a folder of its own.
    if (slash == 2 && path[1] == ':')
        return path.substr(0, 3);
    return path.substr(0, slash);
}

bool isDriveRoot(const std::string& folder) {
    return folder.size() == 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/');
}

// The accounts that are the administrator: the Administrators group, the system, and the
// installer service that owns Windows' own folders.
bool isAdministrator(PSID sid) {
    // An absent or malformed SID counts as somebody else, so doubt leads to refusal.
    if (sid == nullptr || !::IsValidSid(sid))
        return false;
    if (::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(sid, WinLocalSystemSid))
        return true;
    PSID trustedInstaller = nullptr;
    // The conversion allocates the SID, which LocalFree has to release. If it fails, the account
    // is treated as not the administrator.
    if (!::ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &trustedInstaller))
        return false;
    const bool same = ::EqualSid(sid, trustedInstaller) != 0;
    ::LocalFree(trustedInstaller);
    return same;
}

// Rights that let their holder change what the object holds, or who may.
constexpr ACCESS_MASK TakeOver = WRITE_DAC | WRITE_OWNER | GENERIC_ALL;
// On the file and the folder that holds it also every right that writes, adds or removes.
constexpr ACCESS_MASK AnyWrite =
    TakeOver | GENERIC_WRITE | DELETE | FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD;

// Names whom, apart from the administrator, the security descriptor lets do any of `rights`; a
// descriptor with no access list at all lets everybody.
std::optional<std::string> grantedToOthers(PSID owner, PACL dacl, ACCESS_MASK rights) {
    // The owner is checked first because Windows lets an owner rewrite the access list even when
    // no entry grants it.
    if (!isAdministrator(owner))
        return std::string("it is owned by another account than the administrators");
    // A null list grants everything to everyone. A list with zero entries is the opposite: it
    // grants nothing, and the loop below then finds nobody.
    if (dacl == nullptr)
        return std::string("it has no access list, so everyone may change it");
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry))
            return std::string("its access list cannot be read");
        // Every kind of entry starts with this header, so type and flags can be read before the
        // entry is cast to the allowed form.
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // Entries that only pass to new children do not apply here; denials only take away.
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0 || header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        // The SID is stored inside the entry and SidStart is merely its first DWORD, so its
        // address is the SID.
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        // One shared bit is enough. Users with read and execute have mask 0x1200A9, which shares
        // none with AnyWrite; adding FILE_WRITE_DATA (0x2) would make the entry count.
        if ((allowed->Mask & rights) != 0 && !isAdministrator(sid))
            return std::string("its access list lets another account than the administrators change it");
    }
    return std::nullopt;
}

// Works on an open handle, so the rights belong to the object the caller holds. The handle needs
// READ_CONTROL, or the query fails and the object is refused.
std::optional<std::string> untrustedObject(HANDLE handle, const std::string& name, TAdminObject object) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error =
        ::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return name + ": its rights cannot be read (" + systemError(error) + ")";
    // OthersMayChange reads owner and list inside the descriptor and returns a string of its own,
    // so the descriptor can be freed right after.
    const std::string reason = OthersMayChange(descriptor, object);
    ::LocalFree(descriptor);
    if (!reason.empty())
        return name + ": " + reason;
    return std::nullopt;
}

HANDLE openFolder(const std::string& folder) {
    // FILE_FLAG_OPEN_REPARSE_POINT: a junction is looked at itself, never followed.
    return ::CreateFileW(wide(folder).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// First climbs past folders that don't exist, then judges every one from there to the drive root.
// The first reason found ends the walk; no value means no folder was refused.
std::optional<std::string> untrustedFolders(const std::string& filePath) {
    std::string folder = parentOf(filePath);
    // Folders that do not exist yet are made by the administrator only.
    while (!folder.empty() && ::GetFileAttributesW(wide(folder).c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        // Only "not found" may count as missing. An error such as denied access has to stop the
        // walk, or an existing folder would be skipped unjudged.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return folder + ": " + systemError(error);
        folder = isDriveRoot(folder) ? std::string() : parentOf(folder);
    }
    // True only when no climbing was needed. If C:\ProgramData\a is missing for
    // C:\ProgramData\a\f, the walk starts at C:\ProgramData, which is judged by the milder rule
    // for folders above.
    bool holdsTheFile = folder == parentOf(filePath);
    for (; !folder.empty(); folder = isDriveRoot(folder) ? std::string() : parentOf(folder)) {
        // Opening a folder at all requires the backup-semantics flag that openFolder passes.
        const HANDLE h = openFolder(folder);
        if (h == INVALID_HANDLE_VALUE)
            return folder + ": " + systemError(::GetLastError());
        BY_HANDLE_FILE_INFORMATION info{};
        std::optional<std::string> reason;
        if (!::GetFileInformationByHandle(h, &info))
            reason = folder + ": " + systemError(::GetLastError());
        else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            reason = folder + " is not a folder";
        else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            reason = folder + " is a link to another folder";
        else
            reason =
                untrustedObject(h, folder, holdsTheFile ? TAdminObject::FileOrItsFolder : TAdminObject::FolderAbove);
        ::CloseHandle(h);
        // The handle is closed by now on either outcome, so returning here leaks nothing.
        if (reason)
            return reason;
        holdsTheFile = false;
    }
    return std::nullopt;
}

} // namespace

std::string OthersMayChange(const void* descriptor, TAdminObject object) {
    // The Windows calls take a non-const pointer but only read the descriptor. The owner and list
    // they give point into it and need no freeing.
    auto* sd = const_cast<void*>(descriptor);
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    BOOL present = FALSE;
    BOOL daclDefaulted = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorOwner(sd, &owner, &ownerDefaulted) ||
        !::GetSecurityDescriptorDacl(sd, &present, &dacl, &daclDefaulted))
        return "its rights cannot be read";
    // On a folder, FILE_WRITE_DATA and FILE_APPEND_DATA mean adding files and subfolders. Leaving
    // them out for FolderAbove lets a folder where everyone may create names pass there, though
    // the same folder would be refused as the direct holder of the file.
    const ACCESS_MASK rights = object == TAdminObject::FileOrItsFolder ? AnyWrite : TakeOver | FILE_DELETE_CHILD;
    // A descriptor without a list is passed on as null, so it is treated as open to everyone.
    return grantedToOthers(owner, present ? dacl : nullptr, rights).value_or(std::string());
}

TAdminFileRead ReadAdminFile(const std::string& path, std::size_t maxBytes) {
    if (const auto folder = untrustedFolders(path))
        return {TAdminFileState::Untrusted, {}, *folder};

    // Sharing only reads keeps others from opening the file for writing while it is read; a writer
    // already there makes the open fail, which gives Unreadable. With the reparse flag a link is
    // opened itself and refused below, not followed.
    const HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {TAdminFileState::Missing, {}, {}};
        return {TAdminFileState::Unreadable, {}, path + ": " + systemError(error)};
    }
    // Closes the handle for every failure after the open. The detail text, with its GetLastError,
    // is built before the call, so CloseHandle can't disturb the error code.
    const auto fail = [h](TAdminFileState state, std::string detail) {
        ::CloseHandle(h);
        return TAdminFileRead{state, {}, std::move(detail)};
    };
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info))
        return fail(TAdminFileState::Unreadable, path + ": " + systemError(::GetLastError()));
    if (::GetFileType(h) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return fail(TAdminFileState::Untrusted, path + " is not a regular file");
    if (const auto reason = untrustedObject(h, path, TAdminObject::FileOrItsFolder))
        return fail(TAdminFileState::Untrusted, *reason);

    TAdminFileRead result{TAdminFileState::Read, {}, {}};
    char buffer[512];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(h, buffer, sizeof buffer, &got, nullptr))
            return fail(TAdminFileState::Unreadable, path + ": " + systemError(::GetLastError()));
        // Success with zero bytes is how ReadFile marks the end of a file.
        if (got == 0)
            break;
        result.bytes.append(buffer, got);
        if (result.bytes.size() > maxBytes)
            return fail(TAdminFileState::Unreadable, path + " is longer than " + std::to_string(maxBytes) + " bytes");
    }
    ::CloseHandle(h);
    return result;
}

bool RunningAsAdministrator() {
    // Under user account control an administrator's ordinary token holds the group for denials
    // only, so this is true in an elevated process alone.
    BYTE sid[SECURITY_MAX_SID_SIZE];
    // In and out: the buffer's capacity before the call, the SID's real length after it.
    DWORD size = sizeof sid;
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size))
        return false;
    BOOL member = FALSE;
    // A null token makes Windows check the calling thread's own identity. The call's success and
    // the membership are separate answers, and both are needed.
    return ::CheckTokenMembership(nullptr, sid, &member) && member;
}

namespace {

// Owned by the Administrators group, changed by it and the system only, read by the users; not
// inherited from the folder above (the data folder lets its users change everything in it).
constexpr wchar_t FolderRights[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";
// The P flag cuts inheritance for both strings. This one has no OICI flags because a file has no
// children to pass rights to, and users get reading without execution.
constexpr wchar_t FileRights[] = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)";

// Owns the descriptor that the conversion allocates and keeps it alive as long as the creating
// calls point to it. Copying is barred because two owners would free the same memory.
struct TSecurity {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    explicit TSecurity(const wchar_t* sddl) {
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &attributes.lpSecurityDescriptor,
                                                               nullptr);
    }
    ~TSecurity() { ::LocalFree(attributes.lpSecurityDescriptor); }
    TSecurity(const TSecurity&) = delete;
    TSecurity& operator=(const TSecurity&) = delete;
    // A failed conversion leaves the pointer null, so callers test this first: creating with a
    // null descriptor would silently apply default rights.
    [[nodiscard]] bool valid() const { return attributes.lpSecurityDescriptor != nullptr; }
};

} // namespace

// The readers' folder is not used here, since FileRights already lets the Users group read.
bool WriteAdminFile(const std::string& path, const std::string& bytes, const std::string& /*readersFolder*/,
                    std::string& detail) {
    TSecurity folderRights(FolderRights);
    TSecurity fileRights(FileRights);
    // Tested before anything on the disk is touched.
    if (!folderRights.valid() || !fileRights.valid()) {
        detail = "the rights for the new file could not be made: " + systemError(::GetLastError());
        return false;
    }
    const std::string folder = parentOf(path);
    // The rights apply only to a folder made here. An existing one keeps its own, so the check
    // that follows must come after this step and judges the folder in either case.
    if (!::CreateDirectoryW(wide(folder).c_str(), &folderRights.attributes) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
        detail = "the folder " + folder + " could not be made: " + systemError(::GetLastError());
        return false;
    }
    if (const auto untrusted = untrustedFolders(path)) {
        detail = *untrusted;
        return false;
    }

    // The name is fixed, so a leftover from an interrupted write is deleted first. If that fails,
    // CREATE_NEW fails on the existing name and the write ends with an error.
    const std::string temporary = path + ".new";
    ::DeleteFileW(wide(temporary).c_str());
    const HANDLE h = ::CreateFileW(wide(temporary).c_str(), GENERIC_WRITE, 0, &fileRights.attributes, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        detail = temporary + ": " + systemError(::GetLastError());
        return false;
    }
    DWORD put = 0;
    const bool written = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
                         put == bytes.size() && ::FlushFileBuffers(h);
    // Saved before CloseHandle and the cleanup, which may replace the error code.
    const DWORD writeError = ::GetLastError();
    ::CloseHandle(h);
    if (!written) {
        detail = temporary + ": " + systemError(writeError);
        ::DeleteFileW(wide(temporary).c_str());
        return false;
    }
    // The temporary stands in the same folder, so this is a rename and the file keeps the rights
    // it was created with.
    if (!::MoveFileExW(wide(temporary).c_str(), wide(path).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        detail = path + ": " + systemError(::GetLastError());
        ::DeleteFileW(wide(temporary).c_str());
        return false;
    }
    return true;
}
