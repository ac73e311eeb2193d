// Stations as the line has them: names in the station's own code page, two stations whose journals
// are cut back or restored while they send, and what tervixctl then lists.

#include "settings/Fastini.h"
#include "store/RecordSender.h"
#include "store/StoreSettings.h"
#include "tests/common/RunProgram.h"
#include "tests/common/ScratchDir.h"
#include "tests/store/PgTest.h"
#include "tests/store/SenderTestTools.h"
#include "text/Windows1251.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string Tervixctl = std::string(TERVIX_BIN_DIR) + "/tervixctl";

ProgramRun tervixctl(std::vector<std::string> words) {
    words.insert(words.begin(), Tervixctl);
    return runProgram(words);
}

// A data folder of its own inside the test's scratch folder.
std::string folder(const ScratchDir& scratch, const std::string& name) {
    const std::string path = scratch.file(name);
    std::filesystem::create_directories(path);
    return path + "/";
}

// Small batches: a journal cut back or restored is met between batches as well as inside one.
TSenderOptions stationSender(const std::string& conninfo, const std::string& folder, const std::string& station) {
    TSenderOptions o = testSenderOptions(conninfo, folder, station);
    o.batchLines = 7;
    return o;
}

// Windows-1251 "Программирование" and "Тестирование".
const std::string Programming = "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5";
const std::string Testing = "\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5";

std::string record(int minute, int board, const std::string& action, int stand) {
    char line[128];
    std::snprintf(line, sizeof line, "14.12.2018;%02d:%02d:00;18-%05d;%s;%d;OK;%d;\r\n", 8 + minute / 60, minute % 60,
                  board, action.c_str(), 1400 + board, stand);
    return line;
}

void append(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

void replace(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace

// Two stations send while one journal is cut back by its operator and the other is restored from
// an older copy; each board's history then lists every record once.
TEST(StoreStations, CutBackAndRestoredJournalsListEveryBoardOnce) {
    TestDatabase db;
    ScratchDir scratch;
    const std::string dirA = folder(scratch, "a");
    const std::string dirB = folder(scratch, "b");
    const std::string logA = dirA + "Tervix.log";
    const std::string logB = dirB + "Tervix.log";
    // Every record written, by board: what trace must list.
    std::map<int, std::multiset<std::string>> written;
    std::string fileA;
    std::string fileB;
    auto write = [&](std::string& file, const std::string& log, int minute, int board, const std::string& action,
                     int stand) {
        const std::string line = record(minute, board, action, stand);
        file += line;
        append(log, line);
        written[board].insert(line);
    };
    TRecordSender a(stationSender(db.conninfo, dirA, "line-A"));
    TRecordSender b(stationSender(db.conninfo, dirB, "line-B"));
    a.Start();
    b.Start();
    for (int board = 1; board <= 20; ++board)
        write(fileA, logA, board, board, Programming, 3);
    for (int board = 1; board <= 10; ++board)
        write(fileB, logB, 30 + board, board, Testing, 5);
    const std::string copyOfB = fileB;
    for (int board = 11; board <= 20; ++board)
        write(fileB, logB, 30 + board, board, Testing, 5);
    auto allSent = [&](size_t rows) {
        return eventually([&] {
            return a.Status().backlog == 0 && b.Status().backlog == 0 &&
                   db.value("SELECT count(*) FROM records") == std::to_string(rows);
        });
    };
    ASSERT_TRUE(allSent(40)) << db.value("SELECT count(*) FROM records");

    // A: the operator deletes the wrong last line; the station writes on.
    fileA.resize(fileA.rfind('\n', fileA.size() - 2) + 1);
    replace(logA, fileA);
    write(fileA, logA, 90, 20, Programming, 3);
    write(fileA, logA, 91, 21, Programming, 3);
    // B: the journal comes back from the older copy; the station writes on.
    fileB = copyOfB;
    replace(logB, fileB);
    write(fileB, logB, 92, 21, Testing, 5);
    write(fileB, logB, 93, 7, Testing, 5);
    a.Wake();
    b.Wake();
    ASSERT_TRUE(allSent(44)) << db.value("SELECT count(*) FROM records");
    std::this_thread::sleep_for(300ms);
    a.Stop();
    b.Stop();
    ASSERT_EQ(db.value("SELECT count(*) FROM records"), "44");

    for (const auto& [board, lines] : written) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "18-%05d", board);
        const ProgramRun run = tervixctl({"trace", serial, "--db", db.conninfo});
        ASSERT_EQ(run.exitCode, 0) << serial << ": " << run.err;
        std::multiset<std::string> listed;
        for (size_t at = 0; at < run.out.size();) {
            const size_t end = run.out.find('\n', at);
            listed.insert(run.out.substr(at, end - at));
            at = end + 1;
        }
        EXPECT_EQ(listed.size(), lines.size()) << serial << ":\n" << run.out;
        EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size())
            << serial << " lists a record twice:\n"
            << run.out;
    }
}

// Station= is read from Tervix.ini in the station's code page and goes to the database as text.
TEST(StoreStations, ACyrillicStationNameFromTheSettings) {
    TestDatabase db;
    ScratchDir dir;
    const std::string name1251 = "\xD1\xF2\xE5\xED\xE4-3"; // Стенд-3
    writeBytes(dir.file("Tervix.ini"), "[Database]\r\nConnection=" + db.conninfo + "\r\nStation=" + name1251 + "\r\n");
    const TFastIniFile ini(dir.file("Tervix.ini"));
    const TStoreSettings settings = ReadStoreSettings(ini);
    EXPECT_EQ(StoreStationName(settings), "Стенд-3");

    const std::string journal = record(1, 123, Testing, 3) + record(2, 124, Programming, 3);
    writeBytes(dir.file("Tervix.log"), journal);
    TRecordSender sender(stationSender(db.conninfo, dir.path().string() + "/", StoreStationName(settings)));
    sender.Start();
    ASSERT_TRUE(eventually([&] { return db.value("SELECT count(*) FROM records") == "2"; })) << sender.Status().message;
    sender.Stop();
    EXPECT_EQ(db.value("SELECT name FROM stations"), "Стенд-3");

    const ProgramRun trace = tervixctl({"trace", "18-123", "--db", db.conninfo});
    EXPECT_EQ(trace.exitCode, 0) << trace.err;
    EXPECT_EQ(trace.out, "14.12.2018 08:01:00  Стенд-3  stand 3  18-00123  Тестирование  1523  OK\n");
    const ProgramRun summary = tervixctl({"summary", "--day", "2018-12-14", "--db", db.conninfo});
    EXPECT_EQ(summary.exitCode, 0) << summary.err;
    EXPECT_NE(summary.out.find("\n3 "), std::string::npos) << summary.out;

    // db-import of the station's own journal takes the same name from the same file, and
    // --station takes the shell's UTF-8: both are the one station, nothing doubled.
    ::setenv("TERVIX_DATA_DIR", dir.path().c_str(), 1);
    const ProgramRun own = tervixctl({"db-import", dir.file("Tervix.log")});
    ::unsetenv("TERVIX_DATA_DIR");
    EXPECT_EQ(own.exitCode, 0) << own.err;
    EXPECT_EQ(own.out, dir.file("Tervix.log") + ": 2 lines, 0 new, 2 there already, 0 set aside\n");
    const ProgramRun named =
        tervixctl({"db-import", dir.file("Tervix.log"), "--station", "Стенд-3", "--db", db.conninfo});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(named.out, dir.file("Tervix.log") + ": 2 lines, 0 new, 2 there already, 0 set aside\n");
    EXPECT_EQ(db.value("SELECT count(*) FROM stations"), "1");
    EXPECT_EQ(db.value("SELECT count(*) FROM records"), "2");
}

// Without --station only the station's own journal goes in under its own name: a copied journal
// would otherwise list its boards under this PC's name as well.
TEST(StoreStations, ImportOfAForeignJournalNeedsItsStationNamed) {
    TestDatabase db;
    ScratchDir scratch;
    const std::string own = folder(scratch, "own");
    const std::string copied = folder(scratch, "copied") + "Tervix.log";
    writeBytes(own + "Tervix.ini", "[Database]\r\nConnection=" + db.conninfo + "\r\nStation=here\r\n");
    writeBytes(copied, record(1, 5, Testing, 4));
    ::setenv("TERVIX_DATA_DIR", own.c_str(), 1);
    const ProgramRun refused = tervixctl({"db-import", copied});
    ::unsetenv("TERVIX_DATA_DIR");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(refused.err.find("--station"), std::string::npos) << refused.err;
    EXPECT_EQ(db.value("SELECT count(*) FROM records"), "0");
    const ProgramRun named = tervixctl({"db-import", copied, "--station", "there", "--db", db.conninfo});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(db.rows("SELECT name FROM stations"), (std::vector<std::vector<std::string>>{{"there"}}));
}
