// The journal file as the sender meets it in the field: a link or a FIFO in its place, lines that
// are no record (a power loss's NUL bytes, a runaway line), and files past 4 GiB.

#include "store/JournalFollower.h"
#include "store/JournalImport.h"
#include "store/RecordSender.h"
#include "tests/common/ScratchDir.h"
#include "tests/store/PgTest.h"
#include "tests/store/SenderTestTools.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::string record(int i) {
    char line[96];
    std::snprintf(line, sizeof line, "14.12.2018;09:%02d:%02d;18-%05d;T;%d;OK;3;\r\n", i / 60 % 60, i % 60, i,
                  1400 + i);
    return line;
}

std::string records(int from, int to) {
    std::string out;
    for (int i = from; i < to; ++i)
        out += record(i);
    return out;
}

} // namespace

// Another user of the shared data folder may put a link where the journal was: the sender reads
// nothing through it, whatever it points at.
TEST(StoreJournalFile, NeverReadThroughALink) {
    TestDatabase db;
    ScratchDir dir;
    writeBytes(dir.file("elsewhere.log"), records(0, 5));
    std::filesystem::create_symlink(dir.file("elsewhere.log"), dir.file("Tervix.log"));
    TJournalFollower follower(dir.file("Tervix.log"), dir.file("Tervix.sent"));
    EXPECT_FALSE(follower.Look());
    EXPECT_EQ(follower.Failure(), TJournalSource::Failure::NotRegular);
    EXPECT_TRUE(follower.Next(100, 1 << 20).Empty());

    TRecordSender sender(testSenderOptions(db.conninfo, dir.path()));
    sender.Start();
    ASSERT_TRUE(eventually([&] { return sender.Status().journalUnreadable; }));
    std::this_thread::sleep_for(300ms);
    sender.Stop();
    EXPECT_EQ(db.value("SELECT count(*) FROM records"), "0");
}

// A FIFO in the journal's place must not hold the sender (nor the station's close) for ever.
TEST(StoreJournalFile, AFifoIsRefusedWithoutWaiting) {
    ScratchDir dir;
    ASSERT_EQ(::mkfifo(dir.file("Tervix.log").c_str(), 0600), 0);
    TJournalFollower follower(dir.file("Tervix.log"), dir.file("Tervix.sent"));
    auto look = std::async(std::launch::async, [&] { return follower.Look(); });
    const bool finished = look.wait_for(2s) == std::future_status::ready;
    if (!finished) {
        // Let the blocked open go, so that the test can end.
        const int writer = ::open(dir.file("Tervix.log").c_str(), O_WRONLY | O_NONBLOCK);
        look.wait();
        ::close(writer);
    }
    ASSERT_TRUE(finished) << "the look waited for a writer of the FIFO";
    EXPECT_FALSE(look.get());
    EXPECT_EQ(follower.Failure(), TJournalSource::Failure::NotRegular);
}

// An editor may rewrite the journal in place at any moment, also between the follower's check of
// where it stopped and its read of the lines after that place: no record of the new file is lost,
// and nothing but whole records of the files is handed on.
TEST(StoreJournalFile, RewrittenBetweenTheCheckAndTheReadLosesNoRecord) {
    ScratchDir dir;
    const std::string log = dir.file("Tervix.log");
    writeBytes(log, records(0, 3));
    TJournalFollower follower(log, dir.file("Tervix.sent"));
    ASSERT_TRUE(follower.Look());
    const TJournalBatch first = follower.Next(100, 1 << 20);
    ASSERT_EQ(first.lines.size(), 3u);
    ASSERT_TRUE(follower.Acknowledge(first));

    writeBytes(log, records(0, 5));
    // Record 2 cut back and the station writing on, just as the follower reads after record 2.
    const std::string rewritten = records(0, 2) + records(10, 13);
    bool done = false;
    follower.SetBeforeRead([&] {
        if (!done)
            writeBytes(log, rewritten);
        done = true;
    });
    std::set<std::string> sent;
    for (const TJournalBatch::Line& line : first.lines)
        sent.insert(std::string(first.Text(line)));
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(follower.Look());
        const TJournalBatch batch = follower.Next(100, 1 << 20);
        for (const TJournalBatch::Line& line : batch.lines)
            sent.insert(std::string(batch.Text(line)));
        if (!batch.Empty())
            ASSERT_TRUE(follower.Acknowledge(batch));
        else if (done && follower.Backlog() == 0)
            break;
    }
    ASSERT_TRUE(done);
    for (const std::string& line : journalLines(rewritten))
        EXPECT_TRUE(sent.count(line)) << "never handed on: " << line;
    const std::vector<std::string> known = journalLines(records(0, 5) + records(10, 13));
    for (const std::string& line : sent)
        EXPECT_NE(std::find(known.begin(), known.end(), line), known.end()) << "not a record of the files: " << line;
}

// A line that is no record is set aside and counted; the records after it are stored.
TEST(StoreJournalFile, LinesThatAreNoRecordAreSetAsideNotInTheWay) {
    TestDatabase db;
    ScratchDir dir;
    const std::string runaway = std::string(1 << 20, 'x') + std::string(300000, '\0') + "\r\n"; // over 1 MiB
    const std::string powerLoss = std::string(700, '\0');
    const std::string journal =
        records(0, 3) + runaway + records(3, 5) + powerLoss + record(5) + std::string(10, '\0') + "\r\n" + record(6);
    writeBytes(dir.file("Tervix.log"), journal);
    TRecordSender sender(testSenderOptions(db.conninfo, dir.path()));
    sender.Start();
    ASSERT_TRUE(eventually([&] { return sender.Status().backlog == 0 && sender.Status().stored == 7; }))
        << sender.Status().stored << " stored, backlog " << sender.Status().backlog;
    const TSenderStatus status = sender.Status();
    sender.Stop();
    EXPECT_EQ(status.setAside, 3u) << "the runaway line, the NULs before record 5, the line of NULs";
    EXPECT_EQ(db.rows("SELECT serial FROM records ORDER BY line_offset"),
              (std::vector<std::vector<std::string>>{
                  {"18-00000"}, {"18-00001"}, {"18-00002"}, {"18-00003"}, {"18-00004"}, {"18-00005"}, {"18-00006"}}));

    // db-import finds the same records and sets aside the lines it does not store: the runaway
    // line and the line of NULs; record 5 is stored without the NULs before it.
    TPgConnection conn;
    ASSERT_TRUE(conn.Connect(db.conninfo));
    const TImportResult imported = ImportJournal(conn, "st-1", "pc-1", dir.file("Tervix.log"));
    ASSERT_TRUE(imported.ok) << conn.Message();
    EXPECT_EQ(imported.setAside, 2u);
    EXPECT_EQ(imported.damaged, 1u);
    EXPECT_EQ(imported.records, 7u);
    EXPECT_EQ(imported.inserted, 0);
}

// Past 4 GiB (a sparse file: the hole reads as one long line of NULs) the lines are still
// followed, at their 64-bit offsets.
TEST(StoreJournalFile, AJournalPastFourGibibytesIsFollowed) {
    TestDatabase db;
    ScratchDir dir;
    const std::string log = dir.file("Tervix.log");
    writeBytes(log, records(0, 2));
    constexpr uint64_t Far = (uint64_t{1} << 32) + 1000;
    ASSERT_EQ(::truncate(log.c_str(), static_cast<off_t>(Far)), 0);
    {
        std::ofstream out(log, std::ios::binary | std::ios::app);
        out << "\r\n" << records(2, 5);
    }
    TRecordSender sender(testSenderOptions(db.conninfo, dir.path()));
    sender.Start();
    ASSERT_TRUE(eventually([&] { return sender.Status().stored == 5 && sender.Status().backlog == 0; }))
        << sender.Status().stored;
    sender.Stop();
    EXPECT_EQ(db.rows("SELECT serial, line_offset > 4294967296 FROM records ORDER BY line_offset"),
              (std::vector<std::vector<std::string>>{
                  {"18-00000", "f"}, {"18-00001", "f"}, {"18-00002", "t"}, {"18-00003", "t"}, {"18-00004", "t"}}));
    TSendProgress progress;
    ASSERT_TRUE(LoadSendProgress(dir.file("Tervix.sent"), progress));
    EXPECT_EQ(progress.offset, Far + 2 + records(2, 5).size());

    TPgConnection conn;
    ASSERT_TRUE(conn.Connect(db.conninfo));
    const TImportResult imported = ImportJournal(conn, "st-1", "pc-1", log);
    ASSERT_TRUE(imported.ok) << conn.Message();
    EXPECT_EQ(imported.inserted, 0);
    EXPECT_EQ(imported.lines, 6u);
}

// Why a look failed comes with the system's own code, so that whoever shows it can use the
// system's words for it.
TEST(StoreJournalFile, AFailedLookKeepsTheSystemsCode) {
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> make;
        TJournalSource::Failure reason;
        TSystemCode code;
    };
    const Case cases[] = {
        {"missing", [](const ScratchDir&) {}, TJournalSource::Failure::Missing, static_cast<TSystemCode>(ENOENT)},
        {"a link",
         [](const ScratchDir& dir) {
             writeBytes(dir.file("elsewhere.log"), records(0, 1));
             std::filesystem::create_symlink(dir.file("elsewhere.log"), dir.file("Tervix.log"));
         },
         TJournalSource::Failure::NotRegular, static_cast<TSystemCode>(ELOOP)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        c.make(dir);
        TJournalFollower follower(dir.file("Tervix.log"), dir.file("Tervix.sent"));
        ASSERT_FALSE(follower.Look());
        EXPECT_TRUE(static_cast<bool>(follower.Failure()));
        EXPECT_EQ(follower.Failure().reason, c.reason);
        EXPECT_EQ(follower.Failure().code, c.code);

        writeBytes(dir.file("Tervix.log.tmp"), records(0, 1));
        std::filesystem::remove(dir.file("Tervix.log"));
        std::filesystem::rename(dir.file("Tervix.log.tmp"), dir.file("Tervix.log"));
        ASSERT_TRUE(follower.Look());
        EXPECT_FALSE(static_cast<bool>(follower.Failure()));
        EXPECT_EQ(follower.Failure().code, 0u);
    }
}
