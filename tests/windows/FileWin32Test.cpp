// TFile, the settings store and the data folder on the Windows file system: sharing modes decide
// who may open a file, the settings replace their file in one rename, names travel as Windows-1251.

#include "Fastini.h"
#include "File.h"
#include "Func.h"
#include "ScratchDir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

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
        holder.Close();
        second.Close();
        EXPECT_EQ(readBytes(path), "kept") << "a refused create-always wipes nothing";
    }
}

TEST(FileOnWindows, CyrillicNamesAreWindows1251) {
    ScratchDir dir;
    // "Журнал.log" in Windows-1251, and the same name as the system spells it.
    const std::string name = "\xC6\xF3\xF0\xED\xE0\xEB.log";
    const std::wstring wide = L"\u0416\u0443\u0440\u043D\u0430\u043B.log";
    // Joined by hand: std::filesystem would take the narrow name for UTF-8.
    const std::string path = dir.path().string() + "\\" + name;
    TFile file(path, FileAccess::Write, FileFlags::Normal, FileCreation::CreateAlways, FileSharing::None);
    ASSERT_TRUE(file.IsOpen()) << file.LastError();
    ASSERT_TRUE(file.Write("ok\r\n", 4));
    ASSERT_TRUE(file.Close());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / wide));

    TFile again(path, FileAccess::Read, FileFlags::Normal, FileCreation::OpenExisting, FileSharing::Read);
    char line[16];
    ASSERT_TRUE(again.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "ok\r\n");
    EXPECT_EQ(again.Position(), 4u);
}

TEST(FileOnWindows, SettingsSaveReplacesTheFileInOneRename) {
    ScratchDir dir;
    const std::string path = dir.file("Tervix.ini");
    writeBytes(path, "[SETUP]\r\nComPort=1\r\n");
    {
        TFastIniFile ini(path);
        EXPECT_EQ(ini.ReadInteger("SETUP", "ComPort", 0), 1);
        ini.WriteInteger("SETUP", "ComPort", 3);
        EXPECT_TRUE(ini.Save());
    }
    EXPECT_EQ(readBytes(path), "[SETUP]\r\nComPort=3\r\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));

    // A program reading the old file without letting it be deleted keeps it: the save fails whole,
    // the old settings stay as they were and no temporary file is left.
    const HANDLE reader = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    {
        TFastIniFile ini(path);
        ini.WriteInteger("SETUP", "ComPort", 4);
        EXPECT_FALSE(ini.Save());
    }
    ::CloseHandle(reader);
    EXPECT_EQ(readBytes(path), "[SETUP]\r\nComPort=3\r\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

TEST(DataFolderOnWindows, EnvironmentThenProgramDataThenTheProgramFolder) {
    ScratchDir dir;
    {
        const DataDirVariable own(dir.file("own"));
        EXPECT_EQ(GetAppDataDir("Tervix"), dir.file("own") + "\\");
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("own")));
    }

    char programData[MAX_PATH];
    ASSERT_GT(::GetEnvironmentVariableA("ProgramData", programData, sizeof programData), 0u);
    const std::string shared = GetAppDataDir("TervixTest");
    EXPECT_EQ(shared, std::string(programData) + "\\TervixTest\\");
    EXPECT_TRUE(std::filesystem::is_directory(shared));
    std::filesystem::remove(shared);

    EXPECT_EQ(GetAppDataDir("Tervix", dir.file("missing-root")), GetExeDir());
    EXPECT_EQ(GetExeDir().back(), '\\');
    EXPECT_TRUE(std::filesystem::exists(GetExeDir() + GetExeBaseName() + ".exe"));
}

} // namespace
