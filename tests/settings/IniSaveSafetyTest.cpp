// A settings file is replaced whole or not at all: neither a failing write nor a killed writer
// leaves it truncated.

#include "Fastini.h"
#include "ScratchDir.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

const std::string oldFile = "[SETUP]\r\nComPort=2\r\nNum=00017\r\nYear=18\r\n";

// Runs body in a child process and returns its exit code (or 128 + signal).
template <typename Body>
int inChild(Body body) {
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
    EXPECT_FALSE(std::filesystem::exists(path + ".new")) << "the half-written file is cleaned up";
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
