// The station as a program, killed again and again at random moments while the simulated stand
// reports a result on nearly every poll, with the journal now and then made unwritable: no
// journal line is ever cut, no record written twice or out of order, none lost but the one in
// flight at a kill, and the settings file is always whole.

#include "settings/Fastini.h"
#include "tests/common/RunProgram.h"
#include "tests/common/ScratchDir.h"
#include "tests/common/SimControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string BinDir = TERVIX_BIN_DIR;

// Answer i of the stand: three results in every four polls, each with its own serial number, so
// that every journal line names the answer it came from.
struct TAnswer {
    bool record = false;
    std::string control;
    std::string fieldsAfterTime; // serial;action;current;result; (Windows-1251), stand number left out
};

TAnswer Answer(int i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "18-%05d", i);
    const int ua = 1000 + i % 50000;
    const std::string common = " ua=" + std::to_string(ua) + " serial=" + serial;
    switch (i % 4) {
    case 0:
        return {false, "status state=255" + common + " events=0", ""};
    case 1:
        return {true, "status state=99" + common + " events=5",
                std::string(serial) + ";\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5;" +
                    std::to_string(ua) + ";OK;"};
    case 2:
        return {true, "status state=100 stage=10" + common + " events=8",
                std::string(serial) + ";\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5;" + std::to_string(ua) +
                    ";OK;"};
    default:
        return {true, "status state=4" + common + " events=2",
                std::string(serial) + ";\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5;" +
                    std::to_string(ua) + ";\xCE\xF8\xE8\xE1\xEA\xE0 4;"};
    }
}

// The settings file is whole when it is what the test wrote, or what a complete save writes:
// lines that load and save back to the same bytes, ending with the main window's last key.
bool SettingsWhole(const std::string& path, const std::string& initial) {
    const std::string bytes = readBytes(path);
    if (bytes == initial)
        return true;
    const std::string copy = path + ".check";
    writeBytes(copy, bytes);
    std::string saved;
    {
        TFastIniFile ini(copy);
        saved = ini.Text();
        if (ini.ReadInteger("MainOrvelForm", "Height", -1) <= 0 || ini.ReadString("SETUP", "PortDevice", "").empty())
            saved.clear();
    }
    std::filesystem::remove(copy);
    return !saved.empty() && saved == bytes;
}

// Makes the journal unwritable the two ways that stop even root: another program holding its lock,
// or a directory in its place.
class JournalBlocker {
public:
    explicit JournalBlocker(std::string path) : m_path(std::move(path)) {}
    ~JournalBlocker() { Release(); }
    void Hold() {
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    void ReplaceByDirectory() {
        std::error_code e;
        std::filesystem::rename(m_path, m_path + ".aside", e);
        m_aside = !e;
        std::filesystem::create_directory(m_path, e);
        m_directory = !e;
    }
    void Release() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_directory) {
            std::filesystem::remove(m_path);
            m_directory = false;
        }
        if (m_aside) {
            std::filesystem::rename(m_path + ".aside", m_path);
            m_aside = false;
        }
    }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_directory = false;
    bool m_aside = false;
};

pid_t StartStation() {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = spawnProgram({BinDir + "/Tervix"}, null, null, null);
    ::close(null);
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(StationKill, KilledAtRandomMomentsTheJournalKeepsEveryRecordOnce) {
    ScratchDir dir;
    const std::string data = dir.path().string();
    const std::string journal = dir.file("Tervix.log");
    const std::string settings = dir.file("Tervix.ini");
    const std::string initialSettings = "[SETUP]\r\nComPort=0\r\nPortDevice=" + data + "/ttyS%d\r\n";
    writeBytes(settings, initialSettings);

    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t sim = spawnProgram(
        {BinDir + "/standsim", "--link", data + "/ttyS0", "--no-stdin", "--control-socket", data + "/sim.sock"}, null,
        null, null);
    ::close(null);
    ASSERT_GT(sim, 0);
    // The simulator goes with the test, also when a check stops it early.
    struct Ender {
        pid_t pid;
        ~Ender() {
            if (::kill(pid, SIGTERM) == 0)
                ::waitpid(pid, nullptr, 0);
        }
    } simEnder{sim};
    TSimControl control;
    ASSERT_TRUE(control.Connect(data + "/sim.sock"));

    int queuedUpTo = 0; // answers 1 .. queuedUpTo have been queued
    auto topUp = [&] {
        const int target = queuedUpTo + 600 - static_cast<int>(control.Queued());
        while (queuedUpTo < target)
            ASSERT_EQ(control.Ask(Answer(++queuedUpTo).control), "ok");
    };
    // The answers taken so far, once the simulator has served what the killed station had asked.
    auto consumed = [&] {
        long before = -1;
        long now = control.Queued();
        while (now != before) {
            std::this_thread::sleep_for(30ms);
            before = now;
            now = control.Queued();
        }
        return queuedUpTo - static_cast<int>(now);
    };
    topUp();

    ::setenv("TERVIX_DATA_DIR", data.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("TERVIX_TICK_MS", "10", 1);

    std::mt19937 random(20261216);
    std::set<int> inFlight; // the last answer taken before each kill
    int kills = 0;
    int closes = 0;
    int blockedRuns = 0;
    const auto deadline = std::chrono::steady_clock::now() + 45s;
    while (kills < 50 || std::chrono::steady_clock::now() < deadline) {
        if (kills >= 50 && std::chrono::steady_clock::now() >= deadline)
            break;
        if (kills >= 80)
            break;
        JournalBlocker blocker(journal);
        const pid_t station = StartStation();
        ASSERT_GT(station, 0);
        const auto started = std::chrono::steady_clock::now();
        const auto life = std::chrono::milliseconds(250 + random() % 900);
        const int roll = static_cast<int>(random() % 8);
        if (roll < 3) {
            // The journal becomes unwritable part-way through this run and (for some) comes back.
            ++blockedRuns;
            std::this_thread::sleep_for(life * (random() % 60) / 100);
            if (roll == 0)
                blocker.ReplaceByDirectory();
            else
                blocker.Hold();
            if (random() % 3 != 0) {
                std::this_thread::sleep_for(life * (random() % 30) / 100);
                blocker.Release();
                // The waiting records go in at the next tick: kill close to it, often while the
                // spool is being emptied.
                if (random() % 2 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
                else
                    std::this_thread::sleep_for(life * (random() % 20) / 100);
            } else {
                std::this_thread::sleep_for(life * (random() % 20) / 100);
            }
        } else {
            std::this_thread::sleep_for(life);
        }
        if (random() % 6 == 0) {
            // A stop request: the station closes and saves its settings; sometimes it is killed
            // while it does. (A request before the program has even reached its main function
            // would end it the default way: give it that long.)
            std::this_thread::sleep_until(started + 300ms);
            ::kill(station, SIGTERM);
            if (random() % 2 == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
                ::kill(station, SIGKILL);
                WaitFor(station);
                ++kills;
            } else {
                const int status = WaitFor(station);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ", signal "
                    << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
                ++closes;
            }
        } else {
            ::kill(station, SIGKILL);
            WaitFor(station);
            ++kills;
        }
        blocker.Release();
        inFlight.insert(consumed());
        ASSERT_TRUE(SettingsWhole(settings, initialSettings)) << "after run " << kills + closes;
        topUp();
    }

    // A last run, left alone, puts whatever waits into the journal and closes normally.
    const pid_t last = StartStation();
    std::this_thread::sleep_for(1500ms);
    ::kill(last, SIGTERM);
    const int status = WaitFor(last);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const int taken = consumed();

    // Every line whole, in the order the stand reported, none twice.
    const std::string bytes = readBytes(journal);
    std::vector<int> written;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a cut last line";
        const std::string line = bytes.substr(at, end - at);
        ASSERT_EQ(std::count(line.begin(), line.end(), ';'), 7) << line;
        ASSERT_EQ(line.back(), ';') << line;
        ASSERT_GT(line.size(), 29u) << line;
        const int i = std::stoi(line.substr(23, 5));
        ASSERT_TRUE(written.empty() || i > written.back()) << "out of order or twice: " << line;
        const TAnswer answer = Answer(i);
        ASSERT_TRUE(answer.record) << line;
        ASSERT_EQ(line.substr(20, answer.fieldsAfterTime.size()), answer.fieldsAfterTime) << line;
        written.push_back(i);
        at = end + 2;
    }
    // Every result the stand reported is there, except one taken just before a kill.
    int lost = 0;
    int results = 0;
    size_t next = 0;
    for (int i = 1; i <= taken; ++i) {
        if (!Answer(i).record)
            continue;
        ++results;
        if (next < written.size() && written[next] == i) {
            ++next;
            continue;
        }
        EXPECT_TRUE(inFlight.count(i) == 1) << "record of answer " << i << " lost, though no kill came then";
        ++lost;
    }
    EXPECT_EQ(next, written.size());
    EXPECT_EQ(readBytes(journal + ".spool"), "") << "everything that waited reached the journal";
    EXPECT_TRUE(SettingsWhole(settings, initialSettings));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("Tervix.ini.new-"), std::string::npos)
            << "a stale temporary of the settings stayed";
    EXPECT_GE(kills, 50);
    std::printf("[ figures ] %d kills, %d normal closes, %d runs with the journal unwritable; %zu records in the "
                "journal, %d answers with a result taken, %d lost in flight at a kill\n",
                kills, closes, blockedRuns, written.size(), results, lost);
}

} // namespace
