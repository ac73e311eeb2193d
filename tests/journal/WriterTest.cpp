/*
 * Runs TAppendFile and TJournalWriter on real files in a temporary folder and compares the bytes
 * left on disk. A Write that returns false has not lost its record: the record counts as pending
 * until a Retry or a later Write gets it into the journal, oldest first. The tests bring on the
 * refusal in three ways: another holder of the file, a missing folder, and a limit on the file's
 * size.
 */
#include "journal/Appfile.h"
#include "journal/JournalWriter.h"
#include "tests/journal/JournalTestFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// The three lines differ in time, serial and current, so a swapped or doubled line shows up in the
// comparison. Each is 43 bytes long with its CR LF.
const std::string Line1 = "14.12.2018;09:05:07;18-00123;A;1520;OK;3;\r\n";
const std::string Line2 = "14.12.2018;09:05:08;18-00124;A;1521;OK;3;\r\n";
const std::string Line3 = "14.12.2018;09:05:09;18-00125;A;1522;OK;3;\r\n";

TEST(AppendFile, CreatesTheFileThenAppendsWithoutTruncating) {
    TTempFolder folder;
    const std::string path = folder.File("Tervix.log");
    {
        TAppendFile file(path);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.Position(), 0u);
        EXPECT_TRUE(file.Write(Line1.data(), static_cast<uint32_t>(Line1.size())));
    }
    {
        // The first object is gone by now, so this is a fresh opening of an existing file: it must
        // start at byte 43, behind Line1, and not at 0.
        TAppendFile file(path);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.Position(), Line1.size());
        EXPECT_TRUE(file.Write(Line2.data(), static_cast<uint32_t>(Line2.size())));
    }
    EXPECT_EQ(ReadBytes(path), Line1 + Line2);
}

TEST(AppendFile, MissingFolderLeavesNothingOpenAndWritesNothing) {
    TTempFolder folder;
    // The constructor reports a failure through IsOpen and LastError, and Write on such an object
    // returns false.
    TAppendFile file(folder.File("missing/Tervix.log"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_NE(file.LastError(), 0u);
    EXPECT_FALSE(file.Write(Line1.data(), static_cast<uint32_t>(Line1.size())));
}

TEST(JournalWriter, FirstRecordCreatesTheFileEachFurtherOneAddsOneLine) {
    TTempFolder folder;
    TJournalWriter writer(folder.File("Tervix.log"));
    // Constructing the writer creates no journal; the first record does.
    EXPECT_FALSE(std::filesystem::exists(writer.Path()));
    EXPECT_TRUE(writer.Write(Line1));
    EXPECT_EQ(ReadBytes(writer.Path()), Line1);
    EXPECT_TRUE(writer.Write(Line2));
    EXPECT_EQ(ReadBytes(writer.Path()), Line1 + Line2);
    EXPECT_EQ(writer.Pending(), 0u);
    EXPECT_EQ(writer.LastError(), 0u);
}

TEST(JournalWriter, RecordsWaitWhileAnotherProgramHoldsTheFileThenLandInOrder) {
    TTempFolder folder;
    TJournalWriter writer(folder.File("Tervix.log"));
    ASSERT_TRUE(writer.Write(Line1));

    THeldFile holder(writer.Path());
    ASSERT_TRUE(holder.Held());
    EXPECT_FALSE(writer.Write(Line2));
    // A failed retry must neither drop the waiting record nor count it twice: with Line3 added,
    // exactly two are pending.
    EXPECT_FALSE(writer.Retry()); // a tick while the file is still held
    EXPECT_FALSE(writer.Write(Line3));
    EXPECT_EQ(writer.Pending(), 2u);
    EXPECT_NE(writer.LastError(), 0u);
    EXPECT_EQ(ReadBytes(writer.Path()), Line1);

    // Released by hand because the holder itself lives until the end of the test.
    holder.Release();
    EXPECT_TRUE(writer.Retry());
    EXPECT_EQ(writer.Pending(), 0u);
    EXPECT_EQ(ReadBytes(writer.Path()), Line1 + Line2 + Line3);
}

TEST(JournalWriter, WaitingRecordsGoBeforeTheNextOne) {
    TTempFolder folder;
    TJournalWriter writer(folder.File("Tervix.log"));
    {
        THeldFile holder(writer.Path());
        ASSERT_TRUE(holder.Held());
        EXPECT_FALSE(writer.Write(Line1));
        EXPECT_FALSE(writer.Write(Line2));
    }
    // No Retry comes between: Write itself puts the waiting lines in before its own.
    EXPECT_TRUE(writer.Write(Line3));
    EXPECT_EQ(ReadBytes(writer.Path()), Line1 + Line2 + Line3);
}

TEST(JournalWriter, MissingFolderKeepsTheRecordUntilTheFolderExists) {
    TTempFolder folder;
    TJournalWriter writer(folder.File("data/Tervix.log"));
    EXPECT_FALSE(writer.Write(Line1));
    EXPECT_EQ(writer.Pending(), 1u);
    std::filesystem::create_directory(folder.Path() / "data");
    // The path has to be opened anew on each attempt, or the folder created meanwhile would go
    // unnoticed.
    EXPECT_TRUE(writer.Retry());
    EXPECT_EQ(ReadBytes(writer.Path()), Line1);
}

// A full disk, made real with a file-size limit in a child process: the write that does not fit
// stops short, and the writer must take the part back instead of leaving half a line.
TEST(JournalWriter, AShortWriteLeavesOnlyWholeLines) {
    TTempFolder folder;
    const std::string path = folder.File("Tervix.log");
    WriteBytes(path, Line1);
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit is 43 + 10 = 53 bytes, so only 10 of Line2's 43 bytes fit behind Line1. With
        // SIGXFSZ ignored the process gets an error from write instead of being killed by the
        // signal.
        const rlimit limit{static_cast<rlim_t>(Line1.size() + 10), static_cast<rlim_t>(Line1.size() + 10)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TJournalWriter writer(path);
        const bool wrote = writer.Write(Line2);
        // Read before the child exits, to show that the writer itself took the part back. The
        // child answers through its exit status, because a failed expectation there would not
        // reach the parent's test result.
        const bool whole = ReadBytes(path) == Line1;
        ::_exit(!wrote && whole && writer.Pending() == 1 && writer.LastError() != 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(path), Line1);
}

} // namespace
