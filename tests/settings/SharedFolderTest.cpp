// The station's files in its data folder are written by two threads at once: the window's thread
// (journal, spool, settings) and the record sender's (its progress after every batch). Neither may
// change what the other's files are created with.

#include "journal/JournalWriter.h"
#include "settings/Fastini.h"
#include "settings/File.h"
#include "store/JournalFollower.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

// A fresh folder, removed afterwards; in memory where there is such a file system, so that the
// thousands of flushes of the saves cost nothing.
class MemoryFolder {
public:
    MemoryFolder() {
        const std::filesystem::path root =
            std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (root / "tervix-shared-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~MemoryFolder() { std::filesystem::remove_all(m_path); }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;

    [[nodiscard]] std::string file(const std::string& name) const { return (m_path / name).string(); }
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A folder as it is set up: the owner's own, or the operators' group's (setgid, group-writable).
struct Folder {
    mode_t mode;
    mode_t groupBits; // what every file made there gives its group
};

TEST(SharedFolder, NoFileIsMadeWritableByOthersWhileSettingsAndProgressAreSaved) {
    const mode_t oldMask = ::umask(022);
    for (const Folder folder : {Folder{0755, 0040}, Folder{02775, 0060}}) {
        SCOPED_TRACE(std::to_string(folder.mode));
        MemoryFolder dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), folder.mode), 0);

        std::atomic<bool> stop{false};
        std::atomic<int> saves{0};
        std::thread sender([&] {
            while (!stop) {
                {
                    TFastIniFile ini(dir.file("Tervix.ini"));
                    ini.WriteInteger("SETUP", "ComPort", saves);
                    ini.Save();
                }
                (void)SaveSendProgress(dir.file("Tervix.sent"), TSendProgress{});
                ++saves;
            }
        });
        // The window's thread meanwhile makes new files the way the journal, its spool and the
        // serial trace are made, looks at each and removes it again (a folder of thousands of
        // files would only slow the saves down).
        constexpr int Made = 3000;
        int othersMayWrite = 0;
        int groupDiffers = 0;
        int made = 0;
        for (; made < Made || saves < 50; ++made) {
            const std::string path = dir.file("made-" + std::to_string(made % 8));
            {
                TFile file;
                ASSERT_TRUE(file.Open(path, FileAccess::Write, FileFlags::NoFollow,
                                      made % 2 == 0 ? FileCreation::OpenAlways : FileCreation::CreateAlways,
                                      FileSharing::None));
            }
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            othersMayWrite += (st.st_mode & S_IWOTH) != 0 ? 1 : 0;
            groupDiffers += (st.st_mode & 0070) != folder.groupBits ? 1 : 0;
            ::unlink(path.c_str());
        }
        stop = true;
        sender.join();
        for (const char* name : {"Tervix.ini", "Tervix.sent"}) {
            struct stat st {};
            ASSERT_EQ(::stat(dir.file(name).c_str(), &st), 0) << name;
            othersMayWrite += (st.st_mode & S_IWOTH) != 0 ? 1 : 0;
            groupDiffers += (st.st_mode & 0070) != folder.groupBits ? 1 : 0;
        }
        EXPECT_EQ(othersMayWrite, 0) << "of " << made << " files made during " << saves << " saves";
        EXPECT_EQ(groupDiffers, 0);
    }
    ::umask(oldMask);
}

// The settings and the journal (every board of the line): whatever the creation mask, no user
// outside the owner and the group reads them. In the operators' group's
// folder the group reads and writes them; elsewhere it reads at most.
TEST(SharedFolder, NewFilesAreReadableByTheOwnerAndTheGroupOnly) {
    struct Case {
        mode_t folder;
        mode_t mask;
        mode_t file;
    };
    const Case cases[] = {
        {02770, 022, 0660}, {02775, 022, 0660}, {02770, 077, 0660}, {02770, 002, 0660},
        {0755, 022, 0640},  {0700, 022, 0640},  {0755, 002, 0640},  {0755, 077, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("folder " + std::to_string(c.folder) + ", mask " + std::to_string(c.mask));
        MemoryFolder dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), c.folder), 0);
        const mode_t oldMask = ::umask(c.mask);
        {
            TFastIniFile ini(dir.file("Tervix.ini"));
            ini.WriteString("Service", "PasswordHash", "hash");
            EXPECT_TRUE(ini.Save());
        }
        TJournalWriter journal(dir.file("Tervix.log"));
        EXPECT_TRUE(journal.Write("14.12.2018;09:05:07;18-00123;T;1520;OK;3;\r\n"));
        EXPECT_TRUE(SaveSendProgress(dir.file("Tervix.sent"), TSendProgress{}));
        ::umask(oldMask);
        for (const char* name : {"Tervix.ini", "Tervix.log", "Tervix.sent"}) {
            struct stat st {};
            ASSERT_EQ(::stat(dir.file(name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mode & 0777, c.file) << name << " is " << std::oct << (st.st_mode & 0777);
        }
    }
}

} // namespace
