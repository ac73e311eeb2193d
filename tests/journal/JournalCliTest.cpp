/*
 * Runs journal-export as a child process through the shell and judges it by its exit code, its
 * printed words and the workbook it leaves. RunCommand starts every process; a Python script then
 * reads the workbook back as text, which is searched for expected lines. Each test builds its
 * input in a temporary folder of its own.
 */
#include "tests/common/TervixctlProgram.h"
#include "tests/journal/JournalTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

struct TRun {
    // Stays -1 when the pipe cannot be opened or the child did not exit normally; a real exit code
    // is 0 to 255.
    int exitCode = -1;
    std::string output;
};

TRun RunCommand(const std::string& command) {
    TRun run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    char chunk[4096];
    // Read to the end before pclose, or a child with much to say would block on a full pipe.
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        run.output.append(chunk, n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

const std::string Tervixctl = TervixctlProgram();

TEST(JournalExportCommand, WritesTheSameWorkbookTheWindowWould) {
    TTempFolder folder;
    const std::string in = folder.File("Tervix.log");
    // Seven fields plus the number column make 8 columns; the header, two records and the blank
    // line make 4 rows. The blank line keeps its row and its number, so A3 is 2, B3 is empty and
    // the second record lands in row 4.
    const std::string out = folder.File("journal.xlsx");
    // Тестирование and Ошибка 4 in Windows-1251, as the station writes them.
    WriteBytes(in, "14.12.2018;09:05:07;18-00123;\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5;1520;OK;3;\r\n"
                   "\r\n"
                   "14.12.2018;09:06:00;18-00124;x;0;\xCE\xF8\xE8\xE1\xEA\xE0 4;3;\r\n");
    const TRun run = RunCommand(Tervixctl + " journal-export '" + in + "' '" + out + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const TRun read = RunCommand("/usr/bin/python3 " TERVIX_TEST_DATA "/read_xlsx.py '" + out + "'");
    ASSERT_EQ(read.exitCode, 0) << read.output;
    for (const char* expected : {"sheets|Журнал стенда", "size|4|8", "E2|Тестирование|", "G4|Ошибка 4|",
                                 "A3|2|FFF7F7F7", "B3||FFFFFFFF|thin|thin|thin|thin|*|center", "F1|Ток, мкА|"})
        EXPECT_NE(read.output.find(expected), std::string::npos) << expected << "\n" << read.output;
}

TEST(JournalExportCommand, FailuresAreExitCodesWithAReason) {
    TTempFolder folder;
    const std::string in = folder.File("Tervix.log");
    WriteBytes(in, "a;\r\n");
    // Missing arguments give 2, a file that cannot be opened or written gives 4. The last case
    // uses a good input, so only the output path can fail.
    const struct {
        std::string arguments;
        int exitCode;
        const char* says;
    } cases[] = {
        {"", 2, "usage"},
        {"'" + in + "'", 2, "usage"},
        {"'" + folder.File("missing.log") + "' '" + folder.File("x.xlsx") + "'", 4, "cannot open"},
        {"'" + in + "' '" + folder.File("no/such/x.xlsx") + "'", 4, "cannot write"},
    };
    for (const auto& c : cases) {
        const TRun run = RunCommand(Tervixctl + " journal-export " + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

// A FIFO named as the journal would hold the command until something writes to it: it is
// refused at once, in words that say why (timeout(1) only ends a run that waits all the same).
TEST(JournalExportCommand, AFifoIsNoJournal) {
    TTempFolder folder;
    const std::string fifo = folder.File("Tervix.log");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0660), 0);
    const TRun run =
        RunCommand("timeout 20 " + Tervixctl + " journal-export '" + fifo + "' '" + folder.File("x.xlsx") + "'");
    // timeout would exit with 124 after ending a waiting run, so 4 shows that the command returned
    // by itself.
    EXPECT_EQ(run.exitCode, 4) << run.output;
    EXPECT_NE(run.output.find("cannot open " + fifo + ": not a regular file"), std::string::npos) << run.output;
}

} // namespace
