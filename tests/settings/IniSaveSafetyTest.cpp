// A settings file is replaced whole or not at all: neither a failing write nor a killed writer
// leaves it truncated.

#include "settings/Fastini.h"
#include "settings/File.h"
#include "tests/common/OtherUser.h"
#include "tests/common/PreloadedRun.h"
#include "tests/common/ScratchDir.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::vector<std::string> filesIn(const ScratchDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string oldFile = "[SETUP]\r\nComPort=2\r\nNum=00017\r\nYear=18\r\n";

// Runs body in a child process and returns its exit code (or 128 + signal).
template <typename Body> int inChild(Body body) {
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST(IniSaveSafety, AFailingWriteLeavesTheOldFileWhole) {
    ScratchDir dir;
    const std::string path = dir.file("Tervix.ini");
    writeBytes(path, oldFile);
    // The child may write no file larger than 64 bytes: the new file's write fails half-way, as
    // on a full disk.
    const int code = inChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        TFastIniFile ini(path);
        ini.WriteString("SETUP", "LastPrinted", std::string(500, 'x'));
        _exit(ini.Save() ? 1 : 0);
    });
    EXPECT_EQ(code, 0) << "Save must report the failed write";
    EXPECT_EQ(readBytes(path), oldFile);
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"Tervix.ini"}) << "the half-written file is cleaned up";
}

TEST(IniSaveSafety, AKilledWriterLeavesTheOldOrTheNewFile) {
    ScratchDir dir;
    const std::string path = dir.file("Tervix.ini");
    writeBytes(path, oldFile);
    std::string newFile;
    {
        // The same store built beside the file, so that its own save at destruction goes elsewhere.
        writeBytes(dir.file("model.ini"), oldFile);
        TFastIniFile model(dir.file("model.ini"));
        for (int i = 0; i < 2000; ++i)
            model.WriteInteger("Big", "Key" + std::to_string(i), i);
        newFile = model.Text();
    }
    ASSERT_TRUE(readBytes(path) == oldFile);

    // Kill the writer at many moments of its save; every time the file must be one whole version.
    for (int delayUs = 0; delayUs < 3000; delayUs += 150) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TFastIniFile ini(path);
            for (int i = 0; i < 2000; ++i)
                ini.WriteInteger("Big", "Key" + std::to_string(i), i);
            (void)!write(ready[1], "r", 1);
            for (;;)
                ini.Save();
        }
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        usleep(static_cast<useconds_t>(delayUs));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(ready[0]);
        close(ready[1]);
        const std::string now = readBytes(path);
        EXPECT_TRUE(now == oldFile || now == newFile) << "after " << delayUs << " us: " << now.size() << " bytes";
    }
}

// The new file must be on the device before it takes the old one's name, and the folder that holds
// the new name after it; otherwise a power cut right after the rename can leave an empty file, or
// the old one. A probe loaded into a real program that saves sees every flush and every rename: the
// settings, the record sender's progress, and the journal's spool progress (set going, then
// cleared, as a spool left by an earlier run is emptied).
TEST(IniSaveSafety, TheNewFileIsFlushedBeforeItReplacesTheOld) {
    const std::string spooled = "14.12.2018;09:05:07;18-00001;A;1;OK;3;\r\n14.12.2018;09:05:08;18-00002;A;2;OK;3;\r\n";
    struct Case {
        const char* what;
        const char* program;
        const char* file;
        std::string before;
        std::string spool; // what an earlier run left in the file's spool
        std::string verdicts;
        std::string after; // a piece the file holds afterwards
    };
    const std::string replaced = "rename flushed\nfolder flushed\n";
    const Case cases[] = {
        {"settings", INI_SAVE_PROBE, "Tervix.ini", oldFile, "", replaced, "Num=00018\r\n"},
        {"sender's progress", SEND_PROGRESS_PROBE, "Tervix.sent", "", "", replaced, "="},
        {"spool's progress", SPOOL_DRAIN_PROBE, "Tervix.log", "", spooled, replaced + replaced, spooled},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string path = dir.file(c.file);
        const std::string log = dir.file("probe.log");
        writeBytes(path, c.before);
        if (!c.spool.empty())
            writeBytes(path + ".spool", c.spool);
        const ProgramRun run = runPreloaded({c.program, path}, FLUSH_PROBE_LIBRARY, {{"FLUSH_PROBE_LOG", log}});
        ASSERT_EQ(run.exitCode, 0) << c.what << ": " << run.out << run.err;
        EXPECT_EQ(readBytes(log), c.verdicts) << c.what;
        EXPECT_NE(readBytes(path).find(c.after), std::string::npos) << c.what;
    }
}

// What a save leaves when it is killed half-way is removed by the next save; a temporary another
// save still holds, and another user's, are not the station's to remove, and a link is never
// followed.
TEST(IniSaveSafety, TheNextSaveRemovesOnlyItsOwnStaleTemporaries) {
    if (!runningAsRoot())
        GTEST_SKIP() << "files of another user need root";
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string path = dir.file("Tervix.ini");
    writeBytes(path, oldFile);
    const std::string prefix = path + ".new-";

    // Killed half-way: made, never renamed, nobody holds it.
    std::string stale;
    {
        TFile file;
        ASSERT_TRUE(file.CreateUnique(prefix, stale));
    }
    // Another save of the station in progress.
    std::string held;
    TFile holder;
    ASSERT_TRUE(holder.CreateUnique(prefix, held));
    // Another user's, and a link another user planted under such a name.
    ASSERT_EQ(runAsUser(OtherUid, OtherUid,
                        [&] {
                            writeBytes(prefix + "other1", "x");
                            return ::symlink(path.c_str(), (prefix + "other2").c_str()) == 0 ? 0 : 1;
                        }),
              0);

    TFastIniFile ini(path);
    ini.WriteString("SETUP", "Num", "00018");
    ASSERT_TRUE(ini.Save());
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_TRUE(std::filesystem::exists(prefix + "other1"));
    EXPECT_TRUE(std::filesystem::is_symlink(prefix + "other2"));
    EXPECT_NE(readBytes(path).find("Num=00018\r\n"), std::string::npos);
}

// In a folder its group may write (the shared data folder), the settings file and its temporary
// are the group's to write too, whatever the creation mask; elsewhere the mask rules.
TEST(IniSaveSafety, SettingsInAGroupWritableFolderAreGroupWritable) {
    struct Case {
        mode_t folder;
        mode_t groupBits;
    };
    const Case cases[] = {{02775, 0060}, {0755, 0040}};
    const mode_t oldMask = ::umask(022);
    for (const Case& c : cases) {
        ScratchDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), c.folder), 0);
        const std::string path = dir.file("Tervix.ini");
        std::string temporary;
        {
            TFile file;
            ASSERT_TRUE(file.CreateUnique(path + ".new-", temporary));
            struct stat st {};
            ASSERT_EQ(::stat(temporary.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0070, c.groupBits) << std::oct << c.folder << " temporary";
        }
        std::filesystem::remove(temporary);
        {
            TFastIniFile ini(path); // loading makes the missing file
            ini.WriteString("SETUP", "Num", "1");
        }
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0070, c.groupBits) << std::oct << c.folder;
    }
    ::umask(oldMask);
}
