// Stations that share one PC close together at a logoff or shutdown: each in a data folder of its
// own, each with its stand, all sent SIGTERM at the same moment. None may wait on another.

#include "settings/Fastini.h"
#include "standsim/StandSim.h"
#include "tests/common/RunProgram.h"
#include "tests/common/ScratchDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string BinDir = TERVIX_BIN_DIR;

// Starts the station with exactly the environment given (nothing of the test's own).
pid_t spawnStation(const std::vector<std::string>& environment) {
    std::vector<char*> envp;
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string program = BinDir + "/Tervix";
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool emptyFolder(const std::filesystem::path& folder) {
    return std::filesystem::is_empty(folder);
}

struct Station {
    std::unique_ptr<StandSim> stand = std::make_unique<StandSim>();
    std::string data;
    pid_t pid = -1;
    std::optional<Clock::duration> closedAfter;
    int status = 0;
};

TEST(StationsClosingTogether, NoneWaitsOnAnotherAndEachSavesItsSettings) {
    constexpr int Count = 10;
    ScratchDir root;
    // What the stations share as one user's: home, configuration and temporary folders.
    const std::filesystem::path home = root.path() / "home";
    const std::filesystem::path config = home / ".config";
    const std::filesystem::path temp = root.path() / "tmp";
    const std::filesystem::path runtime = root.path() / "run";
    for (const auto& folder : {home, config, temp, runtime})
        std::filesystem::create_directories(folder);
    // Qt takes a runtime folder only when its owner alone may enter it.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

    std::vector<Station> stations(Count);
    for (int i = 0; i < Count; ++i) {
        Station& s = stations[i];
        s.data = root.file("station" + std::to_string(i));
        std::filesystem::create_directory(s.data);
        ASSERT_TRUE(s.stand->CreatePty());
        ASSERT_TRUE(s.stand->Start());
        std::filesystem::create_symlink(s.stand->SlavePath(), s.data + "/ttyS0");
        writeBytes(s.data + "/Tervix.ini", "[SETUP]\r\nComPort=0\r\nPortDevice=" + s.data + "/ttyS%d\r\n");
        s.pid = spawnStation({"TERVIX_DATA_DIR=" + s.data, "QT_QPA_PLATFORM=offscreen", "HOME=" + home.string(),
                              "XDG_CONFIG_HOME=" + config.string(), "TMPDIR=" + temp.string(),
                              "XDG_RUNTIME_DIR=" + runtime.string(), "LANG=C.UTF-8"});
        ASSERT_GT(s.pid, 0);
    }
    // Up and polling: each station has had an answer from its stand.
    const auto startDeadline = Clock::now() + 60s;
    for (Station& s : stations) {
        while (s.stand->AnswersSent() == 0 && Clock::now() < startDeadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_GT(s.stand->AnswersSent(), 0u) << s.data << ": the station never polled its stand";
    }

    const auto stopped = Clock::now();
    for (const Station& s : stations)
        ::kill(s.pid, SIGTERM);
    const auto waitDeadline = stopped + 20s;
    for (int left = Count; left > 0 && Clock::now() < waitDeadline;) {
        for (Station& s : stations) {
            if (!s.closedAfter && ::waitpid(s.pid, &s.status, WNOHANG) == s.pid) {
                s.closedAfter = Clock::now() - stopped;
                --left;
            }
        }
        std::this_thread::sleep_for(2ms);
    }

    for (Station& s : stations) {
        if (!s.closedAfter) {
            ADD_FAILURE() << s.data << ": still open 20 s after SIGTERM";
            ::kill(s.pid, SIGKILL);
            ::waitpid(s.pid, &s.status, 0);
            continue;
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*s.closedAfter).count();
        EXPECT_LE(ms, 1000) << s.data << ": closed " << ms << " ms after SIGTERM";
        EXPECT_TRUE(WIFEXITED(s.status) && WEXITSTATUS(s.status) == 0) << s.data;
        TFastIniFile ini(s.data + "/Tervix.ini");
        EXPECT_GT(ini.ReadInteger("MainOrvelForm", "Height", -1), 0) << s.data << ": settings not saved at close";
        EXPECT_EQ(ini.ReadString("SETUP", "PortDevice", ""), s.data + "/ttyS%d") << s.data;
    }
    // Nothing of any station is left where the others look.
    EXPECT_TRUE(emptyFolder(config)) << "written into the shared configuration folder";
    EXPECT_TRUE(emptyFolder(temp)) << "left in the temporary folder";
    for (Station& s : stations)
        s.stand->Stop();
}

} // namespace
