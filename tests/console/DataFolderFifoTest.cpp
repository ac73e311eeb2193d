// Every file of the station's data folder with a FIFO in its place, as any operator of the group
// can make one: each part that reads or writes the file refuses it at once, keeps its work (a
// journal line goes to the spool, the spool's lines to the journal), and nothing waits on the
// FIFO's other end.

#include "core/MissedLabels.h"
#include "journal/JournalWriter.h"
#include "report/JournalReport.h"
#include "settings/Fastini.h"
#include "store/JournalFollower.h"
#include "tests/common/RunProgram.h"
#include "tests/common/ScratchDir.h"
#include "tests/common/SimControl.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

std::string Line(int n) {
    char text[80];
    std::snprintf(text, sizeof text, "14.12.2018;09:05:07;18-%05d;\xD2\xE5\xF1\xF2;%d;OK;3;\r\n", n, 1000 + n);
    return text;
}

struct FifoCase {
    const char* file;                                  // in the data folder, a FIFO for the case
    std::function<void(const ScratchDir&)> before;     // the folder's other files
    std::function<bool(const ScratchDir&)> use;        // what the station does with the file
    std::function<void(const ScratchDir&)> afterwards; // what must hold once it answered
};

// Runs use within a watchdog: an answer that does not come is let go from the FIFO's other end,
// so that the test ends and says it waited.
bool AnswersWithoutWaiting(const FifoCase& c, const ScratchDir& dir, bool& result) {
    auto use = std::async(std::launch::async, [&] { return c.use(dir); });
    const bool answered = use.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!answered) {
        // Opened and closed again: the open that waits goes on, and what it then reads is the end
        // of the FIFO (what it writes fails, and must not end the test program).
        ::signal(SIGPIPE, SIG_IGN);
        ::close(::open(dir.file(c.file).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        use.wait();
    }
    result = use.get();
    return answered;
}

} // namespace

TEST(DataFolderFifo, EachFileOfTheFolderRefusesAFifoAtOnce) {
    const FifoCase cases[] = {
        {"Tervix.ini",
         {},
         [](const ScratchDir& dir) {
             TFastIniFile ini(dir.file("Tervix.ini"));
             ini.WriteInteger("SETUP", "ComPort", 2);
             return ini.LoadError() != 0 && !ini.Save();
         },
         {}},
        {"Tervix.log",
         {},
         [](const ScratchDir& dir) {
             TJournalWriter writer(dir.file("Tervix.log"));
             return !writer.Write(Line(1)) && writer.InMemory() == 0 && writer.Pending() == 1;
         },
         [](const ScratchDir& dir) { EXPECT_EQ(readBytes(dir.file("Tervix.log.spool")), Line(1)); }},
        {"Tervix.log.spool",
         {},
         [](const ScratchDir& dir) {
             TJournalWriter writer(dir.file("Tervix.log"));
             return writer.Write(Line(1));
         },
         [](const ScratchDir& dir) { EXPECT_EQ(readBytes(dir.file("Tervix.log")), Line(1)); }},
        {"Tervix.log.spool-pos", [](const ScratchDir& dir) { writeBytes(dir.file("Tervix.log.spool"), Line(1)); },
         [](const ScratchDir& dir) {
             // Without its progress the spool cannot be emptied safely: its lines wait there, and
             // the new one joins them.
             TJournalWriter writer(dir.file("Tervix.log"));
             return !writer.Write(Line(2)) && writer.InMemory() == 0 && writer.Pending() == 2;
         },
         [](const ScratchDir& dir) {
             EXPECT_EQ(readBytes(dir.file("Tervix.log.spool")), Line(1) + Line(2));
             EXPECT_FALSE(std::filesystem::exists(dir.file("Tervix.log")) &&
                          !readBytes(dir.file("Tervix.log")).empty());
         }},
        {"Tervix.sent",
         {},
         [](const ScratchDir& dir) {
             TSendProgress progress;
             return !LoadSendProgress(dir.file("Tervix.sent"), progress);
         },
         {}},
        {"Tervix.missed-labels",
         {},
         [](const ScratchDir& dir) {
             TMissedLabels labels(dir.file("Tervix.missed-labels"));
             return !labels.Load() && labels.Serials().empty();
         },
         {}},
        {"Tervix.log",
         {},
         [](const ScratchDir& dir) {
             std::string bytes;
             return !ReadJournalBytes(dir.file("Tervix.log"), bytes);
         },
         {}},
        {"Tervix.log",
         {},
         [](const ScratchDir& dir) {
             TJournalFollower follower(dir.file("Tervix.log"), dir.file("Tervix.sent"));
             return !follower.Look() && follower.Failure() == TJournalSource::Failure::NotRegular;
         },
         {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const FifoCase& c = cases[i];
        SCOPED_TRACE(std::string(c.file) + ", case " + std::to_string(i));
        ScratchDir dir;
        if (c.before)
            c.before(dir);
        ASSERT_EQ(::mkfifo(dir.file(c.file).c_str(), 0660), 0);
        bool refused = false;
        EXPECT_TRUE(AnswersWithoutWaiting(c, dir, refused)) << "waited on the FIFO's other end";
        EXPECT_TRUE(refused);
        if (c.afterwards)
            c.afterwards(dir);
        struct stat st {};
        ASSERT_EQ(::lstat(dir.file(c.file).c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left as it was";
    }
}

// The programs themselves, with a FIFO in place of one of their files: the station starts, works
// and ends on SIGTERM; tervixctl answers.
namespace {

using namespace std::chrono_literals;

const std::string BinDir = TERVIX_BIN_DIR;
constexpr auto Watchdog = 20s;

struct TChild {
    pid_t pid = -1;
    int err = -1; // its standard error, read end
    ~TChild() {
        if (pid > 0 && ::kill(pid, SIGKILL) == 0)
            ::waitpid(pid, nullptr, 0);
        if (err >= 0)
            ::close(err);
    }
};

void Start(TChild& child, const std::vector<std::string>& args) {
    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    child.pid = spawnProgram(args, null, null, err[1]);
    ::close(null);
    ::close(err[1]);
    child.err = err[0];
    ASSERT_GT(child.pid, 0);
}

// Whether the child wrote text on its standard error before the watchdog went off.
bool SaysInTime(TChild& child, const std::string& text, std::string& said) {
    const auto until = std::chrono::steady_clock::now() + Watchdog;
    while (said.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{child.err, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[512];
        const ssize_t n = ::read(child.err, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        said.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// The child's wait status once it ended, or nothing when the watchdog went off first.
std::optional<int> EndsInTime(TChild& child) {
    const auto until = std::chrono::steady_clock::now() + Watchdog;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (::waitpid(child.pid, &status, WNOHANG) == child.pid) {
            child.pid = -1;
            return status;
        }
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

} // namespace

TEST(DataFolderFifo, TheStationStartsWorksAndEndsOnSigterm) {
    ScratchDir dir;
    const std::string data = dir.path().string();
    TChild sim;
    Start(sim, {BinDir + "/standsim", "--link", data + "/ttyS0", "--no-stdin", "--control-socket", data + "/sim.sock"});
    TSimControl control;
    (void)control.Connect(data + "/sim.sock", Watchdog);
    ASSERT_TRUE(control.Connected());
    ::setenv("TERVIX_DATA_DIR", data.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("TERVIX_TICK_MS", "20", 1);
    const std::string settings = "[SETUP]\r\nComPort=0\r\nPortDevice=" + data + "/ttyS%d\r\n";
    const std::string passed = "status state=100 stage=10 ua=1520 serial=18-00042 events=8";

    struct Case {
        const char* file;
        std::string spool;    // the spool as an earlier run left it
        std::string database; // the record store's section: its sender reads its progress
    };
    // No server listens in a folder that does not exist: the sender waits for one, and follows the
    // journal meanwhile.
    const std::string store = "[Database]\r\nConnection=host=" + data + "/no-server dbname=tervix\r\n";
    const Case cases[] = {{"Tervix.ini", "", ""},           {"Tervix.log", "", ""},
                          {"Tervix.log.spool", "", ""},     {"Tervix.log.spool-pos", Line(1), ""},
                          {"Tervix.missed-labels", "", ""}, {"Tervix.sent", "", store}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (const char* name : {"Tervix.ini", "Tervix.log", "Tervix.log.spool", "Tervix.log.spool-pos",
                                 "Tervix.missed-labels", "Tervix.sent"})
            std::filesystem::remove(dir.file(name));
        writeBytes(dir.file("Tervix.ini"), settings + c.database);
        if (!c.spool.empty())
            writeBytes(dir.file("Tervix.log.spool"), c.spool);
        std::filesystem::remove(dir.file(c.file));
        ASSERT_EQ(::mkfifo(dir.file(c.file).c_str(), 0660), 0);
        const bool settingsFifo = std::string(c.file) == "Tervix.ini";

        TChild station;
        Start(station, {BinDir + "/Tervix"});
        std::string said;
        if (settingsFifo) {
            // No port setting to be had: the station is up once it has said why.
            EXPECT_TRUE(SaysInTime(station, "Tervix.ini is no regular file", said)) << said;
        } else {
            // Up and polling: it takes the stand's answers, a passed board among them.
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(control.Ask(passed), "ok");
            const auto until = std::chrono::steady_clock::now() + Watchdog;
            while (control.Queued() != 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(10ms);
            EXPECT_EQ(control.Queued(), 0) << "the station took no answer of the stand";
        }
        ASSERT_EQ(::kill(station.pid, SIGTERM), 0);
        const std::optional<int> status = EndsInTime(station);
        ASSERT_TRUE(status.has_value()) << "the station did not end on SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

        struct stat st {};
        ASSERT_EQ(::lstat(dir.file(c.file).c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left as it was";
        if (!settingsFifo) {
            EXPECT_NE(readBytes(dir.file("Tervix.ini")).find("[MainOrvelForm]"), std::string::npos)
                << "the settings are saved at close";
            // The journal takes the board, or the spool when the journal is the FIFO or older lines
            // wait in the spool.
            const bool spooled = std::string(c.file) == "Tervix.log" || !c.spool.empty();
            const std::string kept = readBytes(dir.file(spooled ? "Tervix.log.spool" : "Tervix.log"));
            EXPECT_NE(kept.find("18-00042"), std::string::npos) << "the passed board is kept";
        }
    }
}

// tervixctl reads the station's settings for its connection and its name.
TEST(DataFolderFifo, TervixctlAnswersWithAFifoForTheSettings) {
    ScratchDir dir;
    ::setenv("TERVIX_DATA_DIR", dir.path().c_str(), 1);
    writeBytes(dir.file("Tervix.log"), Line(1));
    ASSERT_EQ(::mkfifo(dir.file("Tervix.ini").c_str(), 0660), 0);
    const std::vector<std::vector<std::string>> commands = {
        {"summary"},
        {"db-import", dir.file("Tervix.log")},
    };
    for (const auto& words : commands) {
        SCOPED_TRACE(words[0]);
        std::vector<std::string> args{BinDir + "/tervixctl"};
        args.insert(args.end(), words.begin(), words.end());
        TChild ctl;
        Start(ctl, args);
        std::string said;
        EXPECT_TRUE(SaysInTime(ctl, "no database", said)) << said;
        const std::optional<int> status = EndsInTime(ctl);
        ASSERT_TRUE(status.has_value()) << "tervixctl " << words[0] << " did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2);
    }
}
