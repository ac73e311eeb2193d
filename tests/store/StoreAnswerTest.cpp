// What a server sends is outside input: a field that should be a number and is not makes the
// answer refused, said once, and ends neither a command nor the station.

#include "tests/common/RunProgram.h"
#include "tests/common/ScratchDir.h"
#include "tests/common/TervixctlProgram.h"
#include "tests/store/ForgedServer.h"
#include "tests/store/PgTest.h"
#include "tests/store/SenderTestTools.h"

#include <algorithm>

namespace {

// Feeds scripted server replies to the tervixctl program and to the record sender, and checks that
// a malformed field is reported as an answer that is not understood. Each table case pairs a
// command with its answers; a ForgedServer supplies them on its own port, the command is pointed
// there through forgedConninfo, and the exit code and error text are judged. The sender test uses
// the same kind of server but runs the sender in process and polls its status.
ProgramRun tervixctl(std::vector<std::string> words) {
    words.insert(words.begin(), TervixctlProgram());
    return runProgram(words);
}

std::string forgedConninfo(int port) {
    return "host=127.0.0.1 port=" + std::to_string(port) + " user=station dbname=tervix";
}

} // namespace

TEST(StoreAnswer, AFieldThatIsNoNumberIsARefusedAnswerOfEveryCommand) {
    struct Case {
        const char* name;
        std::vector<std::string> command;
        std::vector<std::string> answers;
    };
    const std::string count = "count(*) FILTER";
    // The second case is all digits but exceeds the 64-bit range, so it tests the size of a number
    // and not its spelling.
    const Case cases[] = {
        {"schema version", {"db-init"}, {"to_regclass=t", "max(version)=abc"}},
        {"schema version out of range", {"db-init"}, {"to_regclass=t", "max(version)=99999999999999999999"}},
        {"summary count", {"summary", "--day", "2026-12-15"}, {count + "=3|x1|0|0|~|~|~"}},
        {"summary stand", {"summary", "--day", "2026-12-15"}, {count + "=3 ;|1|0|0|~|~|~"}},
        {"summary median", {"summary", "--day", "2026-12-15"}, {count + "=3|1|0|1|nan|1500|1500"}},
        {"trace stand", {"trace", "18-00123"}, {"to_char=14.12.2018 08:03:00|A|3\x1b[2J|18-00123|T|1500|OK"}},
        {"report count", {"report", "--day", "2026-12-15"}, {"WITH a AS=1|A|3|zz|0|0|0|0|0|0|0|0"}},
        {"report time", {"report", "--day", "2026-12-15"}, {"WITH a AS=1|A|3|1|0|0|0|0|1|5|5|0"}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ForgedServer server("answers", c.answers, dir.file("received"));
        std::vector<std::string> words = c.command;
        words.insert(words.end(), {"--db", forgedConninfo(server.port)});
        if (words[0] == "report")
            words.insert(words.end(), {"--out", dir.file("page.html")});
        const ProgramRun run = tervixctl(words);
        EXPECT_EQ(run.exitCode, 7) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("the server's answer is not understood"), std::string::npos)
            << c.name << ": " << run.err;
        // One newline means one message: the refusal is neither repeated nor followed by further
        // lines.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
        // The trace case puts a raw escape byte in its stand field; it must not reach standard
        // output.
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << c.name;
    }
}

// The station's sender meets a schema version that is no number at every start: it says so and
// tries again later, and the station goes on.
TEST(StoreAnswer, TheSenderSaysARefusedAnswerAndKeepsTrying) {
    ScratchDir dir;
    writeBytes(dir.file("Tervix.log"), "14.12.2018;09:05:07;18-00123;T;1520;OK;3;\r\n");
    ForgedServer server("answers", {"to_regclass=t", "max(version)=abc"}, dir.file("received"));
    TRecordSender sender(testSenderOptions(forgedConninfo(server.port), dir.path()));
    sender.Start();
    // Two failures prove a retry, since a sender that gave up after the first would stay at one.
    ASSERT_TRUE(eventually([&] { return sender.Status().failures >= 2; })) << sender.Status().message;
    const TSenderStatus status = sender.Status();
    sender.Stop();
    EXPECT_EQ(status.problem, TPgProblem::Answer) << status.message;
    EXPECT_NE(status.message.find("schema version 'abc'"), std::string::npos) << status.message;
    EXPECT_FALSE(status.rowsRefused);
    // The single journal line still counts as unsent.
    EXPECT_EQ(status.backlog, 1u);
}
