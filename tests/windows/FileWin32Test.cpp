// TFile, the settings store and the data folder on the Windows file system: sharing modes decide
// who may open a file, the settings replace their file in one rename, names travel as Windows-1251.

#include "settings/Fastini.h"
#include "settings/File.h"
#include "settings/FileSystem.h"
#include "settings/Func.h"
#include "tests/common/ScratchDir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// wine's ntdll exports wine_get_version and Windows' own does not, so finding the export tells the
// two apart. GetModuleHandleA adds no reference to the module, so there is nothing to free.
bool runningUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Looks only at the folder's direct entries. "Tervix.ini" does not itself start with
// "Tervix.ini.new-", so a count of 0 for that prefix means no temporary is left, whatever became
// of the settings file.
int namesStartingWith(const ScratchDir& dir, const std::string& start) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        count += entry.path().filename().string().starts_with(start) ? 1 : 0;
    return count;
}

// Holds TERVIX_DATA_DIR for one scope. The empty value in the destructor removes the variable from
// the environment; a value set before the test run is not put back.
struct DataDirVariable {
    explicit DataDirVariable(const std::string& value) { _putenv_s("TERVIX_DATA_DIR", value.c_str()); }
    ~DataDirVariable() { _putenv_s("TERVIX_DATA_DIR", ""); }
};

TEST(FileOnWindows, SharingModesOfTheStationsOwnUses) {
    // The holder and the second opener as the station's users open the file.
    struct Case {
        const char* what;
        FileAccess holderAccess;
        FileSharing holderSharing;
        FileAccess secondAccess;
        FileCreation secondCreation;
        FileSharing secondSharing;
        bool secondOpens;
    };
    // Windows checks sharing both ways: the second opener's access against what the holder shares,
    // and the holder's access against what the second opener shares. The last case fails on the
    // second check alone: the holder lets others read, but the reader does not admit the writer
    // that is already there.
    const Case cases[] = {
        {"settings load beside another load", FileAccess::Read, FileSharing::Read, FileAccess::Read,
         FileCreation::OpenAlways, FileSharing::Read, true},
        {"settings save while a load reads", FileAccess::Read, FileSharing::Read, FileAccess::Write,
         FileCreation::CreateAlways, FileSharing::Read, false},
        {"journal reader while the writer appends", FileAccess::Write, FileSharing::None, FileAccess::Read,
         FileCreation::OpenExisting, FileSharing::None, false},
        {"journal writer while the reader reads", FileAccess::Read, FileSharing::None, FileAccess::Write,
         FileCreation::OpenAlways, FileSharing::None, false},
        {"reader sharing reads beside a writer sharing reads", FileAccess::Write, FileSharing::Read, FileAccess::Read,
         FileCreation::OpenExisting, FileSharing::Read, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir.file("Tervix.log");
        writeBytes(path, "kept");
        TFile holder(path, c.holderAccess, FileFlags::Normal, FileCreation::OpenExisting, c.holderSharing);
        ASSERT_TRUE(holder.IsOpen());
        TFile second;
        EXPECT_EQ(second.Open(path, c.secondAccess, FileFlags::Normal, c.secondCreation, c.secondSharing),
                  c.secondOpens);
        if (!c.secondOpens) {
            EXPECT_EQ(second.LastError(), static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
        }
        // Both handles must be gone before the file is read back, because a holder that shares
        // nothing would refuse that read as well.
        holder.Close();
        second.Close();
        EXPECT_EQ(readBytes(path), "kept") << "a refused create-always wipes nothing";
    }
}

TEST(FileOnWindows, CyrillicNamesAreWindows1251) {
    ScratchDir dir;
    // "Журнал.log" in Windows-1251, and the same name as the system spells it.
    const std::string name = "\xC6\xF3\xF0\xED\xE0\xEB.log";
    // Each letter's code is 0x0410 plus the byte's distance from 0xC0: 0xC6 gives 0x0416 and 0xF3
    // gives 0x0443.
    const std::wstring wide = L"\u0416\u0443\u0440\u043D\u0430\u043B.log";
    // Joined by hand: std::filesystem would take the narrow name for UTF-8.
    const std::string path = dir.path().string() + "\\" + name;
    TFile file(path, FileAccess::Write, FileFlags::Normal, FileCreation::CreateAlways, FileSharing::None);
    ASSERT_TRUE(file.IsOpen()) << file.LastError();
    ASSERT_TRUE(file.Write("ok\r\n", 4));
    ASSERT_TRUE(file.Close());
    // Checked through the wide name, because a wrong conversion made alike on writing and reading
    // would go unnoticed if only the narrow name were used.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / wide));

    TFile again(path, FileAccess::Read, FileFlags::Normal, FileCreation::OpenExisting, FileSharing::Read);
    char line[16];
    ASSERT_TRUE(again.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "ok\r\n");
    // The position counts the bytes on disk, with CR and LF as two, so "ok\r\n" ends at 4.
    EXPECT_EQ(again.Position(), 4u);
}

TEST(FileOnWindows, SettingsSaveReplacesTheFileInOneRename) {
    ScratchDir dir;
    const std::string path = dir.file("Tervix.ini");
    writeBytes(path, "[SETUP]\r\nComPort=1\r\n");
    {
        TFastIniFile ini(path);
        // The default of 0 differs from the stored 1, so a file that was not loaded cannot pass
        // for one that was.
        EXPECT_EQ(ini.ReadInteger("SETUP", "ComPort", 0), 1);
        ini.WriteInteger("SETUP", "ComPort", 3);
        EXPECT_TRUE(ini.Save());
    }
    // The whole text is compared, so the section line, the key's spelling and the CRLF ends must
    // survive the save too.
    EXPECT_EQ(readBytes(path), "[SETUP]\r\nComPort=3\r\n");
    EXPECT_EQ(namesStartingWith(dir, "Tervix.ini.new-"), 0);

    // A program reading the old file without letting it be deleted keeps it: the save fails whole,
    // the old settings stay as they were and no temporary file is left.
    const HANDLE reader = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    {
        // The reader shares reading, so these settings can still be loaded; what stops the save is
        // the missing FILE_SHARE_DELETE, which replacing the file by a rename needs.
        TFastIniFile ini(path);
        ini.WriteInteger("SETUP", "ComPort", 4);
        EXPECT_FALSE(ini.Save());
    }
    ::CloseHandle(reader);
    EXPECT_EQ(readBytes(path), "[SETUP]\r\nComPort=3\r\n");
    EXPECT_EQ(namesStartingWith(dir, "Tervix.ini.new-"), 0);
}

TEST(FileOnWindows, UniqueTemporariesAndTheirCleanUp) {
    ScratchDir dir;
    const std::string prefix = dir.path().string() + "\\Tervix.ini.new-";
    TFile held;
    std::string heldPath;
    ASSERT_TRUE(held.CreateUnique(prefix, heldPath)) << held.LastError();
    TFile left;
    std::string leftPath;
    ASSERT_TRUE(left.CreateUnique(prefix, leftPath)) << left.LastError();
    // Closing this one while the other stays open is the only difference between the two
    // temporaries when the clean-up runs.
    ASSERT_TRUE(left.Close());
    EXPECT_NE(heldPath, leftPath);
    // A unique name is the prefix followed by six more characters.
    EXPECT_EQ(heldPath.size(), prefix.size() + 6);
    EXPECT_EQ(heldPath.compare(0, prefix.size(), prefix), 0);

    // Only the temporary nobody holds is stale.
    filesys::removeStaleUnique(prefix);
    EXPECT_TRUE(std::filesystem::exists(heldPath));
    EXPECT_FALSE(std::filesystem::exists(leftPath));
    // The held file must still take a write after the clean-up, so its handle was left usable and
    // not just its name.
    ASSERT_TRUE(held.Write("x", 1));
}

TEST(FileOnWindows, NoFollowRefusesALink) {
    ScratchDir dir;
    writeBytes(dir.file("target.log"), "theirs");
    // The library's create_symlink is not implemented on this target: the system call itself.
    const std::wstring link = (dir.path() / "Tervix.log").wstring();
    const std::wstring target = (dir.path() / "target.log").wstring();
    // The flag lets an account without the symbolic link privilege make the link where the system
    // is in developer mode; elsewhere the call can fail and the test stops here.
    ASSERT_TRUE(::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        << "no symbolic link made: system error " << ::GetLastError();
    // Opens the link itself instead of its target, so the attributes carry the reparse point bit
    // wherever the system honours the flag.
    const HANDLE probe = ::CreateFileW(link.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool seenAsLink =
        ::GetFileInformationByHandle(probe, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    ::CloseHandle(probe);
    // Only wine is excused: on Windows a link not seen as one lets the test go on to the checks
    // below.
    if (!seenAsLink && runningUnderWine())
        GTEST_SKIP() << "wine opens the link's target even with FILE_FLAG_OPEN_REPARSE_POINT (attributes 0x" << std::hex
                     << info.dwFileAttributes << ", path attributes 0x" << ::GetFileAttributesW(link.c_str()) << ")";
    TFile file;
    EXPECT_FALSE(file.Open(dir.file("Tervix.log"), FileAccess::Write, FileFlags::NoFollow, FileCreation::OpenAlways,
                           FileSharing::None));
    EXPECT_EQ(file.LastError(), static_cast<uint32_t>(ERROR_CANT_RESOLVE_FILENAME));
    file.Close();
    // NoFollow refuses links only; the same flag opens an ordinary file.
    EXPECT_TRUE(file.Open(dir.file("target.log"), FileAccess::Read, FileFlags::NoFollow, FileCreation::OpenExisting,
                          FileSharing::Read));
    EXPECT_EQ(readBytes(dir.file("target.log")), "theirs");
}

TEST(DataFolderOnWindows, EnvironmentThenProgramDataThenTheProgramFolder) {
    ScratchDir dir;
    {
        const DataDirVariable own(dir.file("own"));
        // The folder did not exist before, so the call both creates it and returns it with a
        // closing backslash.
        EXPECT_EQ(GetAppDataDir("Tervix"), dir.file("own") + "\\");
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("own")));
    }

    char programData[MAX_PATH];
    ASSERT_GT(::GetEnvironmentVariableA("ProgramData", programData, sizeof programData), 0u);
    // This folder is really created under the machine's ProgramData, hence a name other than the
    // "Tervix" used elsewhere and its removal below.
    const std::string shared = GetAppDataDir("TervixTest");
    EXPECT_EQ(shared, std::string(programData) + "\\TervixTest\\");
    EXPECT_TRUE(std::filesystem::is_directory(shared));
    // remove takes only an empty directory and throws on one with content, so nothing may be
    // written there before this point.
    std::filesystem::remove(shared);

    // The second argument takes the place of the ProgramData root; as that root does not exist,
    // the answer falls back to the program's folder.
    EXPECT_EQ(GetAppDataDir("Tervix", dir.file("missing-root")), GetExeDir());
    EXPECT_EQ(GetExeDir().back(), '\\');
    EXPECT_TRUE(std::filesystem::exists(GetExeDir() + GetExeBaseName() + ".exe"));
}

} // namespace
