/*
 * Runs the command-line program against a simulated stand and checks its exit code, its output and
 * its messages. A typical test starts a Standsim, sets the stand's state or a fault through
 * Control, runs tervixctl on the simulator's port or on a link to it, and searches the text that
 * comes back. One simulator often serves several runs and carries its state from one to the next,
 * so the order of the steps matters and a fault is cleared before the next case. Links and files
 * live in a scratch folder that the test removes at its end.
 */
#include "link/StandExchange.h"
#include "tests/common/RunProgram.h"
#include "tests/common/StationPort.h"
#include "tests/common/TervixctlProgram.h"
#include "tests/tervixctl/StandsimProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

ProgramRun tervixctl(const std::vector<std::string>& words) {
    std::vector<std::string> args = {TervixctlProgram()};
    args.insert(args.end(), words.begin(), words.end());
    return runProgram(args);
}

// The process number in the name keeps test programs running side by side apart. A folder left by
// an earlier process with the same number is removed first, so the test starts from an empty one.
std::filesystem::path scratchFolder(const char* name) {
    auto folder = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(Tervixctl, StatusAndIdentAgainstTheSimulator) {
    Standsim sim({});
    // Searching backwards from position 0 can match only there, so this is a test for the
    // beginning: the simulator's first line must name a pseudo-terminal.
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

    // The same simulator now holds another state, and the current has to be shown in mA where the
    // run before showed uA.
    ASSERT_EQ(sim.Control("status state=0 ma=12"), "ok");
    r = tervixctl({"status", "--port", sim.path});
    EXPECT_NE(r.out.find("12 mA"), std::string::npos) << r.out;

    // The 7 put at EPROM address 16 must come back as the stand's number.
    ASSERT_EQ(sim.Control("set-eprom 16 7"), "ok");
    r = tervixctl({"ident", "--port", sim.path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("stand:    7"), std::string::npos) << r.out;
}

// Each fault spoils the answer in its own way and must be told apart by its message. Standard
// output has to stay empty, so that a script never takes part of a broken answer for a status.
TEST(Tervixctl, BrokenAnswersExitNonZeroWithAMessage) {
    Standsim sim({});
    const struct {
        const char* fault;
        const char* message;
    } cases[] = {{"fault silent", "no answer"}, {"fault checksum", "refused"}, {"fault short", "cut short"}};
    for (const auto& c : cases) {
        ASSERT_EQ(sim.Control(c.fault), "ok");
        // The short time-out keeps the silent case from holding up the test.
        const ProgramRun r = tervixctl({"status", "--port", sim.path, "--timeout", "50"});
        EXPECT_EQ(r.exitCode, 1) << c.fault;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        // Cleared so that the next case meets its own fault alone.
        ASSERT_EQ(sim.Control("fault none"), "ok");
    }
}

// Two kinds of failure are kept apart: a wrong command line exits with 2, a port that cannot be
// opened with 3. The message must name what was wrong, the option left out or the device asked
// for.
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

// Follows a port number down to the device: --com 1 puts 0 in place of %d, which gives the name of
// the link, and the link leads to the simulator's pseudo-terminal.
TEST(Tervixctl, PortIndexThroughALinkAndTemplate) {
    const auto folder = scratchFolder("tervixctl-link");
    const std::string link = (folder / "ttyS0").string();
    {
        Standsim sim({"--link", link});
        ASSERT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.path);
        // COM1 is the station's port index 0.
        const ProgramRun r = tervixctl({"ident", "--com", "1", "--template", (folder / "ttyS%d").string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // End of input tells the simulator to finish. It must do so by itself with exit code 0 and
        // take its link away, which is checked below.
        sim.CloseInput();
        EXPECT_EQ(sim.Wait(), 0);
    }
    // symlink_status looks at the link itself. A plain exists would follow it, and a link left
    // behind with its terminal gone would pass for a removed one.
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
        // The false gives the simulator /dev/null as its input, where the first read meets end of
        // file.
        Standsim sim(options, false);
        ASSERT_FALSE(sim.path.empty());
        // Gives a simulator that wrongly ends on end of input the time to do so before Running
        // looks.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(sim.Running()) << noStdin;
        const ProgramRun r = tervixctl({"status", "--port", link});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // There is no control pipe to close here, so the signal is the way to stop it. Wait
        // returns 0 only for a normal exit, so the simulator has to catch the signal and clean up
        // rather than be killed by it.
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
    // The refusal must come before a port is announced: the output ends with no line, the path
    // stays empty, and the exit code 1 below shows that the simulator gave up by itself.
    EXPECT_TRUE(sim.path.empty());
    EXPECT_EQ(sim.Wait(), 1);
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    std::filesystem::remove_all(folder);
}

// A second simulator must not take over a link the first still serves (the station may be polling
// through it); only a link left dangling by a simulator that died is replaced.
TEST(Tervixctl, SimulatorLinkIsReplacedOnlyWhenDangling) {
    const auto folder = scratchFolder("tervixctl-links");
    const std::string link = (folder / "ttyS0").string();
    Standsim first({"--link", link});
    ASSERT_FALSE(first.path.empty());

    {
        Standsim second({"--link", link, "--no-stdin"}, false);
        EXPECT_TRUE(second.path.empty()) << "took over a live link";
        // A second simulator that did start would keep running on its /dev/null input, and the
        // Wait below would then block without end. Stopping it first turns that into a plain test
        // failure.
        if (!second.path.empty())
            second.Terminate();
        EXPECT_EQ(second.Wait(), 1);
    }
    // With an error code, a link that has vanished gives an empty path and a failed comparison
    // instead of an exception that would end the test here.
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink(link, error).string(), first.path)
        << "the live link was changed or removed";
    EXPECT_EQ(tervixctl({"ident", "--port", link}).exitCode, 0) << "the first simulator lost its link";
    // Nothing under this second name may stay beside the link after the refused attempt.
    EXPECT_FALSE(std::filesystem::exists(link + ".standsim"));

    // The target is a terminal number taken not to exist, which stands for a link whose simulator
    // has died.
    const std::string dangling = (folder / "ttyS1").string();
    std::filesystem::create_symlink("/dev/pts/999999", dangling);
    {
        Standsim third({"--link", dangling});
        ASSERT_FALSE(third.path.empty()) << "a dangling link was not replaced";
        EXPECT_EQ(std::filesystem::read_symlink(dangling).string(), third.path);
    }

    // A link in a folder that does not exist must make the simulator fail, not create the folder.
    const auto missing = folder / "no-such-folder";
    {
        Standsim nowhere({"--link", (missing / "ttyS0").string()});
        EXPECT_TRUE(nowhere.path.empty());
        EXPECT_EQ(nowhere.Wait(), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << "--link created a folder";
    std::filesystem::remove_all(folder);
}

// Returns a connected stream socket, which the caller has to close, or -1 when the socket cannot
// be made or nobody listens at the path. On a failed connect the descriptor is closed here.
int connectTo(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Controllers that connect, send one line and hang up at once, as a script does: each one's line
// must reach the stand, in the order they came, even while the one before is still going away.
TEST(Tervixctl, SimulatorServesEveryControllerInOrder) {
    const auto folder = scratchFolder("tervixctl-control");
    const std::string socketPath = (folder / "control").string();
    Standsim sim({"--control-socket", socketPath, "--no-stdin"}, false);
    ASSERT_FALSE(sim.path.empty());

    constexpr int Controllers = 300;
    // Each controller sends its own current, from 1 to 300, so a lost, doubled or swapped line
    // shows later as a wrong number at a known place.
    for (int k = 0; k < Controllers; ++k) {
        const int fd = connectTo(socketPath);
        ASSERT_GE(fd, 0) << k;
        const std::string line = "status ua=" + std::to_string(k + 1) + "\n";
        // The line is handed to the kernel whole and the socket closed at once, with no wait for a
        // reply. The simulator may therefore find the sender gone by the time it reads.
        ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(fd);
    }
    // One more controller asks for the counters. It connects after all the others, so if they are
    // served in order its reply already counts their 300 lines. This one stays connected until the
    // reply has come.
    const int last = connectTo(socketPath);
    ASSERT_GE(last, 0);
    ASSERT_EQ(::write(last, "stats\n", 6), 6);
    std::string reply;
    char c = 0;
    pollfd p{last, POLLIN, 0};
    // Reads up to the end of the line, the end of the connection or ten seconds without a
    // character. A reply cut off this way fails the search below, and its text is shown.
    while (::poll(&p, 1, 10000) > 0 && ::read(last, &c, 1) == 1 && c != '\n')
        reply += c;
    ::close(last);
    // The spaces on both sides make the number match as a whole: 300 is not found in 3000.
    EXPECT_NE(reply.find(" queued=" + std::to_string(Controllers) + " "), std::string::npos) << reply;

    // The port is opened in this process and asked 300 times, which saves starting the command
    // once for each status.
    COM port;
    ASSERT_TRUE(openStationPort(port, sim.path, 500));
    // Each query must bring the next controller's status: the first answer holds 1, the last 300.
    // A single lost line would shift all the answers after it.
    for (int k = 0; k < Controllers; ++k) {
        TStandStatus status;
        ASSERT_TRUE(QueryStatus(port, status)) << k;
        ASSERT_EQ(status.currentUa, k + 1) << "controller lines out of order or lost";
    }
    std::filesystem::remove_all(folder);
}

// The shell's conventions, tried on the real program against the real simulator: what each command
// line exits with and what it says on stderr.
TEST(Tervixctl, CommandLinesExitCodesAndMessages) {
    const auto folder = scratchFolder("tervixctl-conventions");
    const std::string link = (folder / "ttyS0").string();
    const std::string deviceTemplate = (folder / "ttyS%d").string();
    Standsim sim({"--link", link});
    ASSERT_FALSE(sim.path.empty());

    const std::string hex = (folder / "image.hex").string();
    {
        // Writes a small Intel HEX image: a record that sets the upper address to 0, 40 data
        // records of 16 bytes each, and the end record. That makes 640 bytes at 0x0000 to 0x027F,
        // the 20 blocks of 32 bytes that firmware-load reports below. Binary mode keeps the line
        // ends exactly as written.
        std::ofstream out(hex, std::ios::binary);
        out << ":020000040000FA\r\n";
        for (int line = 0; line < 40; ++line) {
            char record[64];
            const unsigned address = static_cast<unsigned>(line * 16);
            // The checksum covers the length, both address bytes, the type and the data. The type
            // is 00 and adds nothing, so the sum starts from the 16 and the address.
            unsigned sum = 16 + (address >> 8) + (address & 0xFF);
            std::string text;
            std::snprintf(record, sizeof record, ":10%04X00", address);
            text = record;
            for (int i = 0; i < 16; ++i) {
                // The data byte is the record's number plus its place, so neighbouring records
                // differ: record 0 starts 00 01, record 1 starts 01 02.
                std::snprintf(record, sizeof record, "%02X", (line + i) & 0xFF);
                text += record;
                sum += static_cast<unsigned>((line + i) & 0xFF);
            }
            // The last byte brings the record's total to 0 modulo 256. For record 0 the sum is 16
            // + 120 = 136, or 0x88, and the checksum is 78. The outer mask turns 0x100 into 00
            // when the sum is already a multiple of 256.
            std::snprintf(record, sizeof record, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
            out << text << record;
        }
        out << ":00000001FF\r\n";
    }
    const std::string journal = (folder / "Tervix.log").string();
    { std::ofstream(journal, std::ios::binary) << "14.12.2018;09:05:07;18-00123;T;1520;OK;3;\r\n"; }
    const std::string xlsx = (folder / "out.xlsx").string();

    // The order of the cases counts, since all of them share one simulator: flash-read expects FF
    // from a FLASH not yet written, so firmware-load stands last, and the comparisons after the
    // loop need what it wrote. The addresses try the upper edge: a block is 32 bytes, so one from
    // 0xFFE0, the same as 65504, ends exactly at 0xFFFF and is read, with FFF0 as its last row,
    // while two blocks or a start at 0x10000 must be refused.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string err; // a line stderr holds; empty: stderr is empty
        std::string out; // a text stdout holds
    } cases[] = {
        {{"--version"}, 0, "", "tervixctl 1."},
        {{"status", "--help"}, 0, "", "usage: tervixctl status PORT OPTIONS"},
        {{"flash-read", "-h"}, 0, "", "usage: tervixctl flash-read ADDR [BLOCKS] PORT OPTIONS"},
        {{"journal-export", "--help"}, 0, "", "usage: tervixctl journal-export IN.log OUT.xlsx\n"},
        {{"--help"}, 0, "", "  6  the stand's firmware differs from the file"},
        {{"--help"},
         0,
         "",
         "  7  the record store cannot be reached or refused a statement\n"
         "  8  the record store or the journals hold nothing of what was asked\n"},
        {{"frobnicate"}, 2, "tervixctl: unknown command 'frobnicate'", ""},
        {{"status", "--com", "0"}, 2, "tervixctl status: --com counts from 1, as the station's COM ports do", ""},
        {{"ident", "--com", "1", "--template", deviceTemplate}, 0, "", "stand:"},
        {{"ident", "--com", "2", "--template", deviceTemplate},
         3,
         "tervixctl: cannot open " + (folder / "ttyS1").string() + ": No such file or directory",
         ""},
        {{"flash-read", "0x8000", "--port", link}, 0, "", "8000: FF"},
        {{"flash-read", "0xFFE0", "--port", link}, 0, "", "FFF0: FF"},
        {{"flash-read", "65504", "--port", link}, 0, "", "FFF0: FF"},
        {{"flash-read", "0xFFE0", "2", "--port", link},
         5,
         "tervixctl flash-read: 2 block(s) from 0xFFE0 reach past 0xFFFF, the end of the FLASH; nothing sent",
         ""},
        {{"flash-read", "0x10000", "--port", link},
         5,
         "tervixctl flash-read: 1 block(s) from 0x10000 reach past 0xFFFF, the end of the FLASH; nothing sent",
         ""},
        {{"flash-read", "0x8G", "--port", link},
         2,
         "tervixctl flash-read: ADDR '0x8G' is not a decimal or 0x hexadecimal number",
         ""},
        {{"journal-export", hex, xlsx},
         4,
         "tervixctl journal-export: " + hex + " holds no journal lines; nothing written",
         ""},
        {{"journal-export", journal, (folder / "out.xls").string()},
         2,
         "tervixctl journal-export: " + (folder / "out.xls").string() + ": the spreadsheet's name must end in .xlsx",
         ""},
        {{"journal-export", journal, (folder / "missing" / "out.xlsx").string()},
         4,
         "tervixctl journal-export: cannot write " + (folder / "missing" / "out.xlsx").string() + ": no such folder\n",
         ""},
        {{"journal-export", journal, xlsx}, 0, "", "(1 journal lines)"},
        {{"firmware-load", hex, "--port", link}, 0, "writing FLASH: 640 of 640 bytes (100%)", "640 bytes, 20 blocks"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        int exitCode = c.exitCode;
        std::string err = c.err;
        std::string out = c.out;
        if (OtherTervixctl()) {
            // The Windows build: the system's own words for a missing device.
            const std::string missing = "tervixctl: cannot open " + (folder / "ttyS1").string() + ": ";
            // Only the case whose expected text begins this way is shortened, to the part before
            // the system's words. The other messages are compared in full on both builds.
            if (err.rfind(missing, 0) == 0)
                err = missing;
        }
        // For the check of stderr a line break is put before both the output and the expected
        // text, so the text must begin a line; the added break lets it match the first line too.
        // An expected text that ends in a line break must also end its line.
        const ProgramRun r = tervixctl(c.args);
        EXPECT_EQ(r.exitCode, exitCode) << line << "\n" << r.err;
        if (err.empty())
            EXPECT_TRUE(r.err.empty()) << line << "\n" << r.err;
        else
            EXPECT_NE(("\n" + r.err).find("\n" + err), std::string::npos) << line << "\n" << r.err;
        // An empty text is found in any output, so a case that leaves it empty puts no demand on
        // stdout.
        EXPECT_NE(r.out.find(out), std::string::npos) << line << "\n" << r.out;
        // This mark must not show up in any case, not even where the command is meant to fail.
        EXPECT_EQ(r.err.find("[ERROR]"), std::string::npos) << line << "\n" << r.err;
    }

    // Progress that goes to a log: a line at every tenth, not one per block.
    const ProgramRun load = tervixctl({"firmware-compare", hex, "--port", link});
    EXPECT_EQ(load.exitCode, 0) << load.err;
    // Each search starts one character past the last match, so every progress line is counted
    // once. The image has 20 blocks, and a line for each would give 20; the limits let through ten
    // steps and one line more.
    int progressLines = 0;
    for (std::size_t at = 0; (at = load.err.find("comparing FLASH: ", at)) != std::string::npos; ++at)
        ++progressLines;
    EXPECT_GE(progressLines, 10) << load.err;
    EXPECT_LE(progressLines, 11) << load.err;

    // A difference is its own exit code.
    ASSERT_EQ(sim.Control("set-flash 0x8100 0"), "ok");
    // One byte inside the loaded image has been changed in the simulator, so the comparison that
    // passed a moment ago must now fail. 0x8100 is a multiple of 32 and so the start of a block,
    // which is why the message names the very address that was set.
    const ProgramRun differs = tervixctl({"firmware-compare", hex, "--port", link});
    EXPECT_EQ(differs.exitCode, 6) << differs.err;
    EXPECT_NE(differs.err.find("Несовпадение прошивки...\n"), std::string::npos) << differs.err;
    EXPECT_NE(differs.err.find("tervixctl firmware-compare: at the FLASH block at 0x8100\n"), std::string::npos)
        << differs.err;

    // The port held by another program, as the station holds it: its lock on the device is the Linux
    // station's (the Windows one opens the port with no sharing, and wine does not enforce that for
    // a serial device; ComWineTest checks the refusal where the system enforces it).
    if (OtherTervixctl()) {
        // This early return skips the clean-up at the end, so the folder is removed here as well.
        std::filesystem::remove_all(folder);
        return;
    }
    // The test plays the other program: it opens the device through the link and takes an
    // exclusive lock without waiting. O_NOCTTY keeps the terminal from becoming the test's
    // controlling one. The lock lasts as long as the descriptor is open, so it must stay open
    // until the command has ended.
    const int holder = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const ProgramRun held = tervixctl({"status", "--port", link});
    EXPECT_EQ(held.exitCode, 3);
    // The whole of stderr is compared here, so no second message may follow this one.
    EXPECT_EQ(held.err, "tervixctl: port " + link + " is in use by another program (is Tervix running?)\n");
    ::close(holder);
    std::filesystem::remove_all(folder);
}

// Help columns line up: every description of a block starts in the same column.
TEST(Tervixctl, HelpColumnsAreAligned) {
    const ProgramRun help = tervixctl({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    std::set<std::size_t> columns;
    std::istringstream lines(help.out);
    bool inTable = false;
    for (std::string line; std::getline(lines, line);) {
        // A heading opens a table, and an empty line or the list of exit codes closes it. Lines
        // outside a table, such as the usage text, have no columns to check.
        if (line == "commands:" || line.rfind("port options", 0) == 0) {
            inTable = true;
            continue;
        }
        if (line.empty() || line == "exit codes:") {
            inTable = false;
            continue;
        }
        if (!inTable)
            continue;
        // Starting at 2 skips the row's indent, and the next double space is the gap before the
        // description; single spaces inside a command's words do not count. In a row such as "
        // status PORT  text" the gap is found at 13 and the description at column 15.
        const std::size_t gap = line.find("  ", 2);
        ASSERT_NE(gap, std::string::npos) << line;
        columns.insert(line.find_first_not_of(' ', gap));
    }
    // The set is shared by all the tables, so they must agree with each other too. Help in which
    // no row was recognised leaves it empty and fails as well.
    EXPECT_EQ(columns.size(), 1u) << help.out;
}

TEST(Tervixctl, StateFileKeepsFirmwareAcrossRuns) {
    const auto folder = scratchFolder("tervixctl-state");
    const std::string state = (folder / "stand.bin").string();
    {
        Standsim sim({"--state", state});
        ASSERT_EQ(sim.Control("set-flash 0x8000 1 2 3"), "ok");
        // The firmware is written to the state file on request, and the reply comes before the
        // simulator is told to finish.
        ASSERT_EQ(sim.Control("save"), "ok");
        // The first simulator must be gone before the second one opens the same state file.
        sim.CloseInput();
        EXPECT_EQ(sim.Wait(), 0);
    }
    Standsim again({"--state", state});
    // Four bytes are asked for where three were set: the FF after them shows that the byte next to
    // them stayed as it was.
    EXPECT_EQ(again.Control("flash 0x8000 4"), "01 02 03 FF");
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// A dump is printed only from blocks that stood alone on the line: three noise bytes ahead of a
// later block's answer, made so that the 33 bytes read from the first of them pass the sum, leave
// the rest of the answer waiting behind them. The command prints the blocks before it, none of them
// wrong, and fails.
std::string dumpText(uint32_t address, int digits, int blocks, int multiplier, int offset) {
    // Builds the text a faultless dump must have, from the same formula the test fills the memory
    // with: byte n is n * multiplier + offset, cut to 8 bits. A block of 32 bytes gives two rows
    // of 16. With multiplier 11 and offset 5 the second row from 0x8000 starts "8010: B5 C0",
    // since 16 * 11 + 5 = 181, or 0xB5.
    std::string text;
    for (int line = 0; line < blocks * 2; ++line) {
        char label[16];
        // The star takes the width from digits, so the same row is labelled 10 with two digits and
        // 8010 with four.
        std::snprintf(label, sizeof label, "%0*X: ", digits, address + line * 16);
        text += label;
        for (int i = 0; i < 16; ++i) {
            char two[4];
            std::snprintf(two, sizeof two, "%02X ", (((line * 16 + i) * multiplier + offset) & 0xFF));
            text += two;
        }
        text += "\n";
    }
    return text;
}

TEST(Tervixctl, DumpBlockShiftedByNoiseThatPassesTheSumIsRefused) {
    Standsim sim({});
    std::string eprom = "set-eprom 0";
    std::string flash = "set-flash 0x8000";
    // The 256 bytes are the eight EPROM blocks of the first case; the second reads only the first
    // 128 bytes of the FLASH. Both multipliers are odd, so no value comes twice within the 256 and
    // a shifted row cannot pass for the right one.
    for (int i = 0; i < 256; ++i) {
        eprom += " " + std::to_string((i * 7 + 3) & 0xFF);
        flash += " " + std::to_string((i * 11 + 5) & 0xFF);
    }
    ASSERT_EQ(sim.Control(eprom), "ok");
    ASSERT_EQ(sim.Control(flash), "ok");
    const struct {
        const char* name;
        std::vector<std::string> words;
        std::string whole; // the dump with no fault
    } cases[] = {
        {"eprom", {"eprom"}, dumpText(0, 2, 8, 7, 3)},
        {"flash-read", {"flash-read", "0x8000", "4"}, dumpText(0x8000, 4, 4, 11, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = c.words;
        words.insert(words.end(), {"--port", sim.path, "--timeout", "100"});
        ProgramRun r = tervixctl(words);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The run without a fault must match in full first. This proves the expected text, on
        // which the comparison of the broken run then rests.
        ASSERT_EQ(r.out, c.whole);
        // The third answer of the run comes behind the noise.
        ASSERT_EQ(sim.Control("fault shifted 1 0 after=2"), "ok");
        r = tervixctl(words);
        EXPECT_EQ(r.exitCode, 1) << r.out;
        // The blocks read before the noise must still be printed, so an empty output is a failure
        // too.
        EXPECT_FALSE(r.out.empty());
        EXPECT_LT(r.out.size(), c.whole.size()) << "the shifted block was printed";
        // Compares only as many characters as were printed: the output must be the beginning of
        // the faultless dump, with nothing from the spoiled block after it.
        EXPECT_EQ(c.whole.compare(0, r.out.size(), r.out), 0) << "a printed line is not the stand's:\n" << r.out;
        ASSERT_EQ(sim.Control("fault none"), "ok");
    }
}

} // namespace
