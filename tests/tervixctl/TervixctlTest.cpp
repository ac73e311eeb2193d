#include "RunProgram.h"
#include "TervixctlProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string BinDir = TERVIX_BIN_DIR;

ProgramRun tervixctl(const std::vector<std::string>& words) {
    std::vector<std::string> args = {TervixctlProgram()};
    args.insert(args.end(), words.begin(), words.end());
    return runProgram(args);
}

// The standsim program with its control lines on a pipe.
class Standsim {
public:
    explicit Standsim(std::vector<std::string> options, bool controlPipe = true) {
        std::vector<std::string> args = {BinDir + "/standsim"};
        args.insert(args.end(), options.begin(), options.end());
        int in[2];
        int out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        int devNull = -1;
        if (!controlPipe)
            devNull = ::open("/dev/null", O_RDONLY);
        m_pid = spawnProgram(args, controlPipe ? in[0] : devNull, out[1], 2);
        ::close(in[0]);
        ::close(out[1]);
        if (devNull >= 0)
            ::close(devNull);
        m_in = in[1];
        m_out = out[0];
        if (!controlPipe) {
            ::close(m_in);
            m_in = -1;
        }
        path = readLine();
    }
    ~Standsim() {
        if (m_in >= 0)
            ::close(m_in);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            (void)Wait();
        }
        ::close(m_out);
    }

    std::string Control(const std::string& line) {
        const std::string text = line + "\n";
        EXPECT_EQ(::write(m_in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        return readLine();
    }
    void CloseInput() {
        ::close(m_in);
        m_in = -1;
    }
    bool Running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }
    int Wait() {
        int status = 0;
        const bool ok = ::waitpid(m_pid, &status, 0) == m_pid;
        m_pid = -1;
        return ok && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Terminate() { ::kill(m_pid, SIGTERM); }

    std::string path;

private:
    std::string readLine() {
        std::string line;
        char c = 0;
        pollfd p{m_out, POLLIN, 0};
        while (::poll(&p, 1, 5000) > 0 && ::read(m_out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
};

std::filesystem::path scratchFolder(const char* name) {
    auto folder = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(Tervixctl, StatusAndIdentAgainstTheSimulator) {
    Standsim sim({});
    ASSERT_EQ(sim.path.rfind("/dev/pts/", 0), 0u) << sim.path;
    ASSERT_EQ(sim.Control("status state=100 ua=1520 stage=3 bits=0x0F bits2=1 serial=18-00123 events=8"), "ok");
    ProgramRun r = tervixctl({"status", "--port", sim.path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("state:   100"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1520 uA"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("stage:   3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("18-00123"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("test passed"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;

    ASSERT_EQ(sim.Control("status state=0 ma=12"), "ok");
    r = tervixctl({"status", "--port", sim.path});
    EXPECT_NE(r.out.find("12 mA"), std::string::npos) << r.out;

    ASSERT_EQ(sim.Control("set-eprom 16 7"), "ok");
    r = tervixctl({"ident", "--port", sim.path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("stand:    7"), std::string::npos) << r.out;
}

TEST(Tervixctl, BrokenAnswersExitNonZeroWithAMessage) {
    Standsim sim({});
    const struct {
        const char* fault;
        const char* message;
    } cases[] = {{"fault silent", "no answer"}, {"fault checksum", "refused"}, {"fault short", "cut short"}};
    for (const auto& c : cases) {
        ASSERT_EQ(sim.Control(c.fault), "ok");
        const ProgramRun r = tervixctl({"status", "--port", sim.path, "--timeout", "50"});
        EXPECT_EQ(r.exitCode, 1) << c.fault;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        ASSERT_EQ(sim.Control("fault none"), "ok");
    }
}

TEST(Tervixctl, UsageAndPortErrors) {
    EXPECT_EQ(tervixctl({}).exitCode, 2);
    EXPECT_EQ(tervixctl({"frobnicate"}).exitCode, 2);
    const ProgramRun noPort = tervixctl({"status"});
    EXPECT_EQ(noPort.exitCode, 2);
    EXPECT_NE(noPort.err.find("--port"), std::string::npos);
    EXPECT_EQ(tervixctl({"status", "--com", "x"}).exitCode, 2);
    const ProgramRun missing = tervixctl({"status", "--port", "/nonexistent/ttyS0"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_NE(missing.err.find("/nonexistent/ttyS0"), std::string::npos);
    const ProgramRun help = tervixctl({"help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("status"), std::string::npos);
}

TEST(Tervixctl, PortIndexThroughALinkAndTemplate) {
    const auto folder = scratchFolder("tervixctl-link");
    const std::string link = (folder / "ttyS0").string();
    {
        Standsim sim({"--link", link});
        ASSERT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.path);
        const ProgramRun r = tervixctl({"ident", "--com", "0", "--template", (folder / "ttyS%d").string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        sim.CloseInput();
        EXPECT_EQ(sim.Wait(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    std::filesystem::remove_all(folder);
}

TEST(Tervixctl, SimulatorKeepsRunningWithoutStdinAndPlaysCycles) {
    const auto folder = scratchFolder("tervixctl-bg");
    const std::string link = (folder / "ttyS0").string();
    // Input from /dev/null, with and without the option: a background start must not end at once.
    for (const bool noStdin : {true, false}) {
        std::vector<std::string> options = {"--cycles", "--link", link};
        if (noStdin)
            options.push_back("--no-stdin");
        Standsim sim(options, false);
        ASSERT_FALSE(sim.path.empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(sim.Running()) << noStdin;
        const ProgramRun r = tervixctl({"status", "--port", link});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        sim.Terminate();
        EXPECT_EQ(sim.Wait(), 0);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    }
    std::filesystem::remove_all(folder);
}

TEST(Tervixctl, SimulatorRefusesToReplaceARealFile) {
    const auto folder = scratchFolder("tervixctl-file");
    const std::string file = (folder / "ttyS0").string();
    { std::ofstream(file) << "keep"; }
    Standsim sim({"--link", file});
    EXPECT_TRUE(sim.path.empty());
    EXPECT_EQ(sim.Wait(), 1);
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    std::filesystem::remove_all(folder);
}

TEST(Tervixctl, StateFileKeepsFirmwareAcrossRuns) {
    const auto folder = scratchFolder("tervixctl-state");
    const std::string state = (folder / "stand.bin").string();
    {
        Standsim sim({"--state", state});
        ASSERT_EQ(sim.Control("set-flash 0x8000 1 2 3"), "ok");
        ASSERT_EQ(sim.Control("save"), "ok");
        sim.CloseInput();
        EXPECT_EQ(sim.Wait(), 0);
    }
    Standsim again({"--state", state});
    EXPECT_EQ(again.Control("flash 0x8000 4"), "01 02 03 FF");
    std::filesystem::remove_all(folder);
}

} // namespace
