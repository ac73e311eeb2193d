// Records that the journal refuses wait in the spool beside it, survive the program, and go into
// the journal exactly once, whenever the program is killed.

#include "journal/Appfile.h"
#include "journal/JournalWriter.h"
#include "tests/common/OtherUser.h"
#include "tests/common/PreloadedRun.h"
#include "tests/journal/JournalTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace {

std::string Line(int n) {
    char text[80];
    std::snprintf(text, sizeof text, "14.12.2018;09:05:07;18-%05d;\xD2\xE5\xF1\xF2;%d;OK;3;\r\n", n, 1000 + n);
    return text;
}

std::string Lines(int from, int to) {
    std::string bytes;
    for (int n = from; n <= to; ++n)
        bytes += Line(n);
    return bytes;
}

// Leaves lines from..to in the spool of path, as a station that found the journal held would.
void SpoolLines(const std::string& path, int from, int to) {
    THeldFile holder(path);
    ASSERT_TRUE(holder.Held());
    TJournalWriter writer(path);
    for (int n = from; n <= to; ++n)
        writer.Write(Line(n));
    ASSERT_EQ(writer.InMemory(), 0u);
    ASSERT_EQ(writer.Pending(), static_cast<size_t>(to - from + 1));
}

TEST(JournalSpool, RefusedLinesGoToTheSpoolWholeAndTheNextStartPutsThemFirst) {
    TTempFolder folder;
    const std::string path = folder.File("Tervix.log");
    WriteBytes(path, Line(0));
    SpoolLines(path, 1, 3);
    EXPECT_EQ(ReadBytes(path), Line(0));
    EXPECT_EQ(ReadBytes(path + ".spool"), Lines(1, 3)) << "the journal's own line format, oldest first";

    // The next run: its first record lands after those of the earlier run.
    TJournalWriter next(path);
    EXPECT_TRUE(next.Write(Line(4)));
    EXPECT_EQ(ReadBytes(path), Lines(0, 4));
    EXPECT_EQ(ReadBytes(path + ".spool"), "");
    EXPECT_EQ(next.Pending(), 0u);
}

TEST(JournalSpool, NewRecordsQueueBehindTheSpoolWhileTheJournalIsHeld) {
    TTempFolder folder;
    const std::string path = folder.File("Tervix.log");
    TJournalWriter writer(path);
    {
        THeldFile holder(path);
        ASSERT_TRUE(holder.Held());
        EXPECT_FALSE(writer.Write(Line(1)));
        EXPECT_FALSE(writer.Retry());
        EXPECT_FALSE(writer.Write(Line(2)));
        EXPECT_EQ(writer.Pending(), 2u);
        EXPECT_EQ(writer.InMemory(), 0u);
        EXPECT_NE(writer.LastError(), 0u);
    }
    EXPECT_TRUE(writer.Retry());
    EXPECT_TRUE(writer.Write(Line(3)));
    EXPECT_EQ(ReadBytes(path), Lines(1, 3));
}

// The data folder itself refuses both files (here: it is gone). The record stays in memory and is
// written once the folder is back.
TEST(JournalSpool, WhenEvenTheSpoolIsRefusedTheRecordStaysInMemory) {
    TTempFolder folder;
    const std::string path = folder.File("data/Tervix.log");
    TJournalWriter writer(path);
    EXPECT_FALSE(writer.Write(Line(1)));
    EXPECT_EQ(writer.InMemory(), 1u);
    EXPECT_NE(writer.SpoolError(), 0u);
    std::filesystem::create_directory(folder.Path() / "data");
    EXPECT_TRUE(writer.Retry());
    EXPECT_EQ(writer.InMemory(), 0u);
    EXPECT_EQ(ReadBytes(path), Line(1));
}

// A journal whose write succeeds and whose flush fails (a disk that fails its flushes) took the
// line: it must not wait, nor go to the spool to be written again.
TEST(JournalSpool, AFailingFlushAfterAWrittenLineDoesNotWriteItAgain) {
    TTempFolder folder;
    const std::string path = folder.File("Tervix.log");
    const ProgramRun run = runPreloaded({SPOOL_DRAIN_PROBE, path, Line(1), Line(2)}, TRUNCATE_FAULT_LIBRARY,
                                        {{"FSYNC_FAULT_SUFFIX", "/Tervix.log"}});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "pending=0 spoolError=0\n");
    EXPECT_EQ(ReadBytes(path), Line(1) + Line(2));
    EXPECT_FALSE(std::filesystem::exists(path + ".spool")) << "nothing was put aside to be written again";
}

// The journal without the one line that is no whole line of expected but the start of one (a
// line a kill cut short), if there is such a line.
std::string WithoutCutLine(const std::string& journal, const std::string& expected) {
    for (size_t at = 0; at < journal.size();) {
        const size_t end = journal.find("\r\n", at);
        if (end == std::string::npos)
            break;
        const std::string line = journal.substr(at, end + 2 - at);
        const std::string start = journal.substr(at, end - at);
        const bool startsALine =
            expected.compare(0, start.size(), start) == 0 || expected.find("\n" + start) != std::string::npos;
        if (expected.find(line) == std::string::npos && !start.empty() && startsALine)
            return journal.substr(0, at) + journal.substr(end + 2);
        at = end + 2;
    }
    return journal;
}

// A line cut short at the journal's end (its writer killed inside the write) is followed by a
// line end before anything else goes in: the next record, the spool's lines, another station's
// line each stand whole on a line of their own, none glued to the cut one.
TEST(JournalSpool, WhatFollowsALineCutShortStartsOnALineOfItsOwn) {
    const std::string cut = Line(0).substr(0, 25);
    for (const bool spooled : {false, true}) {
        SCOPED_TRACE(spooled ? "the spool's lines" : "a new record");
        TTempFolder folder;
        const std::string path = folder.File("Tervix.log");
        WriteBytes(path, Line(0) + cut);
        if (spooled)
            SpoolLines(path, 1, 3);
        TJournalWriter writer(path);
        EXPECT_TRUE(spooled ? writer.Retry() : writer.Write(Line(1)));
        const std::string whole = spooled ? Lines(1, 3) : Line(1);
        EXPECT_EQ(ReadBytes(path), Line(0) + cut + "\r\n" + whole);

        TAppendFile other(path);
        ASSERT_TRUE(other.IsOpen());
        EXPECT_EQ(other.Position(), (Line(0) + cut + "\r\n" + whole).size()) << "a whole last line is left as it is";
    }
    // Another station's appender ends the cut line too, before its own.
    TTempFolder folder;
    const std::string path = folder.File("Tervix.log");
    WriteBytes(path, Line(0) + cut);
    {
        TAppendFile other(path);
        ASSERT_TRUE(other.IsOpen());
        ASSERT_TRUE(other.Write(Line(5).data(), static_cast<uint32_t>(Line(5).size())));
    }
    EXPECT_EQ(ReadBytes(path), Line(0) + cut + "\r\n" + Line(5));
}

// The spool being emptied is killed at moments spread over the whole emptying; meanwhile another
// program adds a line of its own. Whatever the moment, the next start leaves every spooled line in
// the journal exactly once, in order.
TEST(JournalSpool, KilledWhileEmptyingTheSpoolNoLineIsLostOrDoubled) {
    constexpr int Spooled = 200;
    const std::string foreign = "14.12.2018;09:05:07;99-00001;other;0;OK;9;\r\n";
    TTempFolder folder(std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path());
    const std::string path = folder.File("Tervix.log");

    // How long one emptying takes here, to spread the kills over it.
    WriteBytes(path, Line(0));
    SpoolLines(path, 1, Spooled);
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(TJournalWriter(path).Retry());
    const auto drainUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin).count();
    ASSERT_EQ(ReadBytes(path), Lines(0, Spooled));

    // The child's emptying does not start at the same moment as the one measured above (fork,
    // sanitizers, a busy machine), so the kill moment follows what the kills find: a kill that found
    // nothing written moves later, one that found everything moves earlier.
    std::mt19937 random(4101);
    double aimUs = static_cast<double>(drainUs) / 2 + 1;
    int cutMidway = 0;
    constexpr int Kills = 40;
    constexpr int MostKills = 400;
    int kill = 0;
    for (; kill < MostKills && (kill < Kills || cutMidway == 0); ++kill) {
        std::filesystem::remove(path);
        WriteBytes(path, Line(0));
        SpoolLines(path, 1, Spooled);

        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TJournalWriter writer(path);
            (void)!::write(ready[1], "r", 1);
            writer.Retry();
            ::pause();
            ::_exit(0);
        }
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::usleep(static_cast<useconds_t>(aimUs * (0.5 + std::uniform_real_distribution<double>(0, 1)(random))));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);

        const std::string atKill = ReadBytes(path);
        if (atKill.size() <= Line(0).size())
            aimUs *= 1.3;
        else if (atKill == Lines(0, Spooled))
            aimUs = std::max(1.0, aimUs * 0.77);
        else
            ++cutMidway;
        // Another station appends before this one starts again.
        {
            TAppendFile other(path);
            ASSERT_TRUE(other.IsOpen());
            ASSERT_TRUE(other.Write(foreign.data(), static_cast<uint32_t>(foreign.size())));
        }
        TJournalWriter restarted(path);
        ASSERT_TRUE(restarted.Retry()) << "kill " << kill;
        std::string journal = ReadBytes(path);
        const size_t at = journal.find(foreign);
        ASSERT_NE(at, std::string::npos);
        EXPECT_TRUE(at == 0 || journal[at - 1] == '\n') << "the other station's line is glued to a cut one";
        journal.erase(at, foreign.size());
        // A kill inside a write that crossed a page of the file cuts that line short: it stays a
        // damaged line of its own, and the line goes in whole after it.
        journal = WithoutCutLine(journal, Lines(0, Spooled));
        ASSERT_EQ(journal, Lines(0, Spooled)) << "kill " << kill << " after " << atKill.size() << " bytes";
        EXPECT_EQ(ReadBytes(path + ".spool"), "");
    }
    EXPECT_GT(cutMidway, 0) << "no kill landed while the spool was being emptied";
    std::printf("[ figures ] %d of %d kills cut the emptying of %d spooled lines (%lld us) midway\n", cutMidway, kill,
                Spooled, static_cast<long long>(drainUs));
}

// The spool refuses to be cut back to nothing once all its lines are in the journal (a failing
// disk). That is a failure, said as one: the progress record stays, so that the next start finds
// every line where it went in and writes none of them twice. The lines found reach exactly to the
// journal's end, unless another station appended a line of its own in between.
TEST(JournalSpool, ASpoolThatCannotBeEmptiedLeavesNoLineToBeWrittenTwice) {
    const std::string foreign = "14.12.2018;09:05:07;99-00001;other;0;OK;9;\r\n";
    for (const bool otherStationWrote : {false, true}) {
        SCOPED_TRACE(otherStationWrote ? "another station appended" : "the journal ends with the spooled lines");
        TTempFolder folder;
        const std::string path = folder.File("Tervix.log");
        WriteBytes(path, Line(0));
        SpoolLines(path, 1, 3);

        const ProgramRun faulty =
            runPreloaded({SPOOL_DRAIN_PROBE, path}, TRUNCATE_FAULT_LIBRARY, {{"TRUNCATE_FAULT_SUFFIX", ".spool"}});
        EXPECT_EQ(faulty.exitCode, 1) << "the spool's error is reported: " << faulty.out << faulty.err;
        EXPECT_EQ(faulty.out, "pending=0 spoolError=5\n") << "every line is in the journal, none waits";
        ASSERT_EQ(ReadBytes(path), Lines(0, 3));
        EXPECT_EQ(ReadBytes(path + ".spool"), Lines(1, 3)) << "the fault did cut nothing";

        std::string expected = Lines(0, 3);
        if (otherStationWrote) {
            TAppendFile other(path);
            ASSERT_TRUE(other.Write(foreign.data(), static_cast<uint32_t>(foreign.size())));
            expected += foreign;
        }
        TJournalWriter next(path);
        EXPECT_TRUE(next.Write(Line(4)));
        EXPECT_EQ(ReadBytes(path), expected + Line(4)) << "no spooled line written twice";
        EXPECT_EQ(ReadBytes(path + ".spool"), "");
        EXPECT_EQ(next.SpoolError(), 0u);
    }
}

// Two operators (two user ids in one group) write into one shared data folder, the README's setgid
// folder. Every file the first one creates must let the second one in: both append to one journal
// and neither loses a record.
TEST(JournalSpool, TwoUsersShareOneFolderAndOneJournal) {
    if (!runningAsRoot())
        GTEST_SKIP() << "acting as two users needs root";
    TTempFolder folder;
    const std::filesystem::path shared = folder.Path() / "Tervix";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), 0, OperatorsGid), 0);
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    const std::string path = (shared / "Tervix.log").string();

    constexpr int PerUser = 150;
    auto station = [&](int first) {
        return [&, first] {
            ::umask(022);
            TJournalWriter writer(path);
            for (int n = first; n < first + PerUser; ++n)
                writer.Write(Line(n));
            // Records that met the other station's lock wait; both go on until all are in.
            for (int tick = 0; tick < 1000 && writer.Pending() > 0; ++tick) {
                ::usleep(1000);
                writer.Retry();
            }
            return writer.Pending() == 0 ? 0 : 1;
        };
    };
    const pid_t second = ::fork();
    if (second == 0)
        ::_exit(runAsUser(ThirdUid, OperatorsGid, station(20000)));
    EXPECT_EQ(runAsUser(OtherUid, OperatorsGid, station(10000)), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0070, 0060) << "the journal is the group's to read and write";
    EXPECT_EQ(st.st_gid, OperatorsGid);
    const std::string bytes = ReadBytes(path);
    std::vector<int> firstUser;
    std::vector<int> secondUser;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const int n = std::stoi(bytes.substr(at + 23, 5));
        ASSERT_EQ(bytes.substr(at, end + 2 - at), Line(n)) << "every line whole";
        (n < 20000 ? firstUser : secondUser).push_back(n);
        at = end + 2;
    }
    std::vector<int> expected1(PerUser);
    std::vector<int> expected2(PerUser);
    for (int i = 0; i < PerUser; ++i) {
        expected1[static_cast<size_t>(i)] = 10000 + i;
        expected2[static_cast<size_t>(i)] = 20000 + i;
    }
    EXPECT_EQ(firstUser, expected1) << "each station's records all there, once, in order";
    EXPECT_EQ(secondUser, expected2);
}

} // namespace
