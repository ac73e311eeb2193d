/*
 * Runs TFile against real files in scratch folders: reading by lines, the creation rules, writing,
 * seeking and cutting, sharing between two holders, and the refusal of anything that is not a
 * regular file. The constants at the top hold each platform's error codes, so the common tests
 * compare LastError() without asking which system they run on. Tests that need fork or a FIFO are
 * built for POSIX only. Several tests use one TFile for a series of opens, which works only
 * because a failed or closed object can be opened again.
 */
#include "settings/File.h"
#include "settings/FileSystem.h"
#include "tests/common/ScratchDir.h"

#include <cerrno>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <future>

#include <string>
#include <vector>

namespace {

// What the system answers: errno codes and advisory locks on POSIX; GetLastError codes and NTFS
// sharing modes on Windows, where a reader that shares only reading is refused while another
// handle writes.
#ifdef _WIN32
constexpr uint32_t NoSuchFile = ERROR_FILE_NOT_FOUND;
constexpr uint32_t BeforeTheStart = ERROR_NEGATIVE_SEEK;
// Windows reports a write through a read-only handle as denied access, while POSIX calls the
// descriptor itself bad for writing.
constexpr uint32_t NotOpenForWriting = ERROR_ACCESS_DENIED;
constexpr uint32_t HeldByAnother = ERROR_SHARING_VIOLATION;
constexpr bool ReaderSharingReadsOpensBesideAWriter = false;
#else
constexpr uint32_t NoSuchFile = ENOENT;
constexpr uint32_t BeforeTheStart = EINVAL;
constexpr uint32_t NotOpenForWriting = EBADF;
constexpr uint32_t HeldByAnother = EWOULDBLOCK;
// Shared advisory locks do not look at who writes, so two holders that both allow reading can live
// side by side here.
constexpr bool ReaderSharingReadsOpensBesideAWriter = true;
#endif

// Reads to the end and returns the lines, noting after each one where the file stands; "positions"
// may be null. A failed open is recorded but does not stop the helper: the first ReadLine then
// answers false and the list comes back empty.
std::vector<std::string> readAllLines(const std::string& path, uint32_t bufferSize, std::vector<uint32_t>* positions) {
    TFile file;
    EXPECT_TRUE(file.Open(path, FileAccess::Read, FileFlags::Normal, FileCreation::OpenExisting, FileSharing::Read));
    std::vector<std::string> lines;
    std::vector<char> buffer(bufferSize);
    while (file.ReadLine(buffer.data(), bufferSize)) {
        // The string is built up to the terminating zero, so this helper suits only content
        // without zero bytes.
        lines.emplace_back(buffer.data());
        if (positions)
            positions->push_back(file.Position());
    }
    return lines;
}

} // namespace

TEST(FileReadLine, SplitsLinesAsTheLineReaderPromises) {
    struct Case {
        const char* name;
        std::string content;
        uint32_t bufferSize;
        std::vector<std::string> lines;
        std::vector<uint32_t> positions;
    };
    // Lines keep their endings, and an ending takes in a second ending character that follows at
    // once. "a\r\n\n\nb" thus splits after 3 bytes, then "\n\n" ends at 5 and "b" at 6. The buffer
    // size counts the terminating zero, so four bytes hold three characters and "abcdef" comes in
    // two pieces. The positions are those of the next unread byte, whatever may have been read
    // ahead.
    const std::vector<Case> cases = {
        {"crlf pair then empty line", "a\r\n\r\nb", 256, {"a\r\n", "\r\n", "b"}, {3, 5, 6}},
        {"buffer of four bytes", "abcdef", 4, {"abc", "def"}, {3, 6}},
        {"empty file", "", 256, {}, {}},
        {"one line without ending", "xyz", 256, {"xyz"}, {3}},
        {"lf lf hides the empty line", "a\n\nb\n", 256, {"a\n\n", "b\n"}, {3, 5}},
        {"lone cr ends a line", "a\rb\rc", 256, {"a\r", "b\r", "c"}, {2, 4, 5}},
        {"three endings: third starts the next line", "a\r\n\n\nb", 256, {"a\r\n", "\n\n", "b"}, {3, 5, 6}},
        {"ending split by the buffer", "abc\r\nd", 4, {"abc", "\r\n", "d"}, {3, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeBytes(dir.file("f.txt"), c.content);
        std::vector<uint32_t> positions;
        EXPECT_EQ(readAllLines(dir.file("f.txt"), c.bufferSize, &positions), c.lines);
        EXPECT_EQ(positions, c.positions);
    }
}

TEST(FileReadLine, EndOfFileAndClosedFileAnswerFalse) {
    ScratchDir dir;
    writeBytes(dir.file("f.txt"), "");
    TFile file(dir.file("f.txt"), FileAccess::Read, FileFlags::Normal, FileCreation::OpenExisting, FileSharing::Read);
    char buffer[16];
    EXPECT_FALSE(file.ReadLine(buffer, sizeof buffer));
    // Reaching the end counts as a failure too, so Failed() alone does not tell the end of a file
    // from a read error.
    EXPECT_TRUE(file.Failed());

    TFile closed;
    EXPECT_FALSE(closed.ReadLine(buffer, sizeof buffer));
}

TEST(FileOpen, OpenOnAnOpenObjectKeepsTheFirstFile) {
    ScratchDir dir;
    writeBytes(dir.file("first.txt"), "first");
    TFile file;
    ASSERT_TRUE(file.Open(dir.file("first.txt"), FileAccess::Read, FileFlags::Normal, FileCreation::OpenExisting,
                          FileSharing::Read));
    // CreateAlways would leave a new file behind if the call reached the system. The missing
    // second.txt shows that the refusal comes before that.
    EXPECT_FALSE(file.Open(dir.file("second.txt"), FileAccess::Write, FileFlags::Normal, FileCreation::CreateAlways,
                           FileSharing::None));
    EXPECT_FALSE(std::filesystem::exists(dir.file("second.txt")));
    char buffer[16];
    // The first file must still be open and still at its start, so its whole text comes back.
    ASSERT_TRUE(file.ReadLine(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "first");
}

TEST(FileOpen, CreationRules) {
    ScratchDir dir;
    const std::string path = dir.file("f.txt");
    TFile file;
    EXPECT_FALSE(file.Open(path, FileAccess::Read, FileFlags::Normal, FileCreation::OpenExisting, FileSharing::Read));
    EXPECT_TRUE(file.Failed());
    EXPECT_EQ(file.LastError(), NoSuchFile);
    EXPECT_FALSE(file.IsOpen());
    // Close() answers false when nothing is open, here because the open before it failed.
    EXPECT_FALSE(file.Close());

    // OpenAlways makes a missing file even when only read access is asked for.
    ASSERT_TRUE(
        file.Open(path, FileAccess::Read, FileFlags::SequentialScan, FileCreation::OpenAlways, FileSharing::Read));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(file.Close());

    // The two creation modes part over an existing file: OpenAlways leaves "old contents" alone,
    // while CreateAlways empties the file before a single byte is written.
    writeBytes(path, "old contents");
    ASSERT_TRUE(file.Open(path, FileAccess::Write, FileFlags::Normal, FileCreation::OpenAlways, FileSharing::None));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(readBytes(path), "old contents");

    ASSERT_TRUE(file.Open(path, FileAccess::Write, FileFlags::Normal, FileCreation::CreateAlways, FileSharing::None));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(readBytes(path), "");
}

TEST(FileWrite, WritesSeeksAndTruncates) {
    ScratchDir dir;
    const std::string path = dir.file("f.txt");
    TFile file(path, FileAccess::Write, FileFlags::Normal, FileCreation::CreateAlways, FileSharing::None);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Write("hello world", 11));
    EXPECT_EQ(file.Written(), 11u);
    // Written() tells of the last call and is no running total: after 11 bytes, a write of none
    // sets it back to 0.
    EXPECT_TRUE(file.Write("", 0));
    EXPECT_EQ(file.Written(), 0u);
    EXPECT_FALSE(file.Write(nullptr, 3));
    EXPECT_TRUE(file.Failed());
    EXPECT_EQ(file.LastError(), 0u) << "no buffer fails without reaching the system";

    // Five back from the end of 11 bytes is 6, and Truncate() cuts at the current position,
    // leaving "hello ". The "J" then overwrites the first byte, which gives the "Jello " checked
    // at the end.
    EXPECT_TRUE(file.Seek(-5, SeekOrigin::End));
    EXPECT_EQ(file.Position(), 6u);
    EXPECT_TRUE(file.Truncate());
    EXPECT_TRUE(file.SeekTo(0));
    EXPECT_TRUE(file.Write("J", 1));
    // The position is 1 after the single byte, so going back 100 would land before the start. This
    // failure does come from the system and brings its code, unlike the null buffer above.
    EXPECT_FALSE(file.Seek(-100, SeekOrigin::Current));
    EXPECT_EQ(file.LastError(), BeforeTheStart);
    EXPECT_TRUE(file.Flush());
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(readBytes(path), "Jello ");
}

// A journal passes 4 GiB in the field. Written as a sparse file, it costs nothing on the disk here
// (and on NTFS, under wine, what the host's file system makes of it).
TEST(FileWrite, PositionsAndTruncationPastFourGiB) {
    ScratchDir dir;
    const std::string path = dir.file("big.log");
    // This is the first offset that no longer fits in 32 bits. The tests below add about 4000 to
    // it, so a position cut to 32 bits would give a believable small number instead of an obvious
    // error.
    constexpr uint64_t FourGiB = uint64_t{1} << 32;
    {
        // The inner scope closes the file before it is opened again below. Both opens share
        // nothing, so the second would be refused while the first handle lived.
        TFile file(path, FileAccess::Write, FileFlags::Normal, FileCreation::CreateAlways, FileSharing::None);
        ASSERT_TRUE(file.IsOpen());
        // Seeking past the end and writing there leaves a hole before the data. The file is then 4
        // GiB + 4076 bytes long, with six real bytes at its end.
        ASSERT_TRUE(file.SeekTo(FourGiB + 4070));
        ASSERT_TRUE(file.Write("record", 6));
    }
    TFile file(path, FileAccess::ReadWrite, FileFlags::Normal, FileCreation::OpenExisting, FileSharing::None);
    ASSERT_TRUE(file.Seek(0, SeekOrigin::End));
    EXPECT_EQ(file.Position(), FourGiB + 4076);
    // Going back needs a signed 64-bit distance: 4 GiB + 4076 less 4 GiB leaves 4076.
    EXPECT_TRUE(file.Seek(-int64_t{FourGiB}, SeekOrigin::Current));
    EXPECT_EQ(file.Position(), 4076u);
    // The cut falls after the third byte of "record". Taken modulo 2^32 it would shorten the file
    // to 4073 bytes, and nothing would be left to read at 4 GiB + 4070.
    ASSERT_TRUE(file.SeekTo(FourGiB + 4073));
    EXPECT_EQ(file.Position(), FourGiB + 4073);
    EXPECT_TRUE(file.Truncate());
    ASSERT_TRUE(file.SeekTo(FourGiB + 4070));
    char tail[8] = {};
    uint32_t got = 0;
    // Eight bytes are asked for and three remain. A short read at the end is a success, and "got"
    // tells how many bytes of the buffer count.
    EXPECT_TRUE(file.Read(tail, sizeof tail, got));
    EXPECT_EQ(std::string(tail, got), "rec") << "the file ends where it was cut, past 4 GiB";
    EXPECT_TRUE(file.Seek(0, SeekOrigin::End));
    EXPECT_EQ(file.Position(), FourGiB + 4073);
}

TEST(FileWrite, ClosedFileFailsEverything) {
    TFile file;
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.Seek(0, SeekOrigin::Begin));
    EXPECT_FALSE(file.SeekTo(0));
    EXPECT_FALSE(file.Truncate());
    // A closed file answers 0, the same as an open one at its start, so the position does not show
    // whether a file is open.
    EXPECT_EQ(file.Position(), 0u);
    EXPECT_FALSE(file.Close());
}

TEST(FileWrite, ReadAccessCannotWrite) {
    ScratchDir dir;
    writeBytes(dir.file("f.txt"), "abc");
    TFile file(dir.file("f.txt"), FileAccess::Read, FileFlags::Normal, FileCreation::OpenExisting, FileSharing::Read);
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_EQ(file.LastError(), NotOpenForWriting);
    EXPECT_EQ(readBytes(dir.file("f.txt")), "abc");
}

TEST(FileSharing, ExclusiveHolderKeepsOthersOut) {
    ScratchDir dir;
    const std::string path = dir.file("journal.log");
    struct Case {
        FileSharing holder;
        FileSharing second;
        bool secondOpens;
    };
    // The holder writes and the second only reads. Sharing nothing on either side is enough for a
    // refusal; the row where both share reading is the one on which the platforms differ.
    const Case cases[] = {
        {FileSharing::None, FileSharing::None, false},
        {FileSharing::None, FileSharing::Read, false},
        {FileSharing::Read, FileSharing::None, false},
        {FileSharing::Read, FileSharing::Read, ReaderSharingReadsOpensBesideAWriter},
    };
    for (const Case& c : cases) {
        // Both objects end with each turn of the loop and give up their hold, so the next row
        // starts with a free file. OpenAlways also creates the file for the first row, which the
        // second open needs because it accepts only an existing one.
        TFile holder(path, FileAccess::Write, FileFlags::Normal, FileCreation::OpenAlways, c.holder);
        ASSERT_TRUE(holder.IsOpen());
        TFile second;
        EXPECT_EQ(second.Open(path, FileAccess::Read, FileFlags::Normal, FileCreation::OpenExisting, c.second),
                  c.secondOpens);
        if (!c.secondOpens) {
            // The code matters as well as the refusal: a missing file would also fail to open, but
            // for another reason.
            EXPECT_EQ(second.LastError(), HeldByAnother);
        }
    }
}

#ifndef _WIN32
TEST(FileSharing, AnotherProcessHoldingTheFileIsSeen) {
    ScratchDir dir;
    const std::string path = dir.file("journal.log");
    // "ready" carries one byte from the child once it has tried to open the file; "release"
    // carries one byte back when the child may go.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child takes the file for itself, reports 'y' or 'n', and then waits in read() so
        // that the hold lasts while the parent tries.
        TFile holder(path, FileAccess::Write, FileFlags::Normal, FileCreation::OpenAlways, FileSharing::None);
        char c = holder.IsOpen() ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        // _exit leaves without running destructors or the test runner's exit work, which belong to
        // the parent. The system closes the child's descriptors, and that ends its hold on the
        // file.
        _exit(0);
    }
    char c = 0;
    // Waiting for the byte puts the child's open before the parent's attempt, with no sleep to
    // guess at.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    TFile writer;
    EXPECT_FALSE(writer.Open(path, FileAccess::Write, FileFlags::Normal, FileCreation::OpenAlways, FileSharing::None));
    EXPECT_EQ(writer.LastError(), static_cast<uint32_t>(EWOULDBLOCK));

    (void)!write(release[1], "x", 1);
    int status = 0;
    // The hold ends when the child does, so the parent must wait for its exit before trying again.
    // Without this the second open could still come too early.
    waitpid(child, &status, 0);
    EXPECT_TRUE(writer.Open(path, FileAccess::Write, FileFlags::Normal, FileCreation::OpenAlways, FileSharing::None));
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
}
#endif

#ifndef _WIN32
// Anyone of the operators' group may put a FIFO where one of the station's files belongs. Opened
// as a file it would wait for a writer (or a reader) for ever; it is refused at once instead, in
// every way the station opens its files, and so are a folder and a device.
TEST(FileOpen, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    ScratchDir dir;
    const std::string fifo = dir.file("Tervix.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0660), 0);
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    struct Case {
        FileAccess access;
        FileCreation creation;
        FileSharing sharing;
        FileFlags flags;
    };
    const Case cases[] = {
        {FileAccess::Read, FileCreation::OpenAlways, FileSharing::Read,
         FileFlags::SequentialScan | FileFlags::NoFollow},
        {FileAccess::Read, FileCreation::OpenExisting, FileSharing::ReadWrite, FileFlags::Normal},
        {FileAccess::Read, FileCreation::OpenExisting, FileSharing::None, FileFlags::NoFollow},
        {FileAccess::Write, FileCreation::OpenAlways, FileSharing::None, FileFlags::NoFollow},
        {FileAccess::Write, FileCreation::CreateAlways, FileSharing::Read, FileFlags::Normal},
        {FileAccess::ReadWrite, FileCreation::OpenAlways, FileSharing::None, FileFlags::NoFollow},
        {FileAccess::ReadWrite, FileCreation::OpenExisting, FileSharing::None, FileFlags::NoFollow},
    };
    for (const std::string& path : {fifo, folder, std::string("/dev/null")}) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(path + ", case " + std::to_string(i));
            TFile file;
            // The open runs on its own thread, so that one which blocks cannot hang the test. It
            // uses "file", "path" and "c" by reference, so it must have finished before this turn
            // of the loop ends.
            auto open = std::async(std::launch::async,
                                   [&] { return file.Open(path, c.access, c.flags, c.creation, c.sharing); });
            // A watchdog, no measure: an open that waits is let go from the other end of the FIFO
            // so that the test can end and say so.
            const bool waited = open.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
            if (waited) {
                // On Linux, opening a FIFO for both reading and writing does not wait and supplies
                // both ends, so an open blocked on either side can go on. The descriptor is closed
                // only after open.wait() returns, or the other end could vanish too soon.
                const int other = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                open.wait();
                ::close(other);
            }
            EXPECT_FALSE(waited) << "the open waited on the other end";
            // get() also makes sure the thread is done before IsOpen() and LastError() are read
            // from the same object.
            EXPECT_FALSE(open.get());
            EXPECT_FALSE(file.IsOpen());
            EXPECT_TRUE(filesys::isNotFileRefusal(file.LastError()))
                << std::strerror(static_cast<int>(file.LastError()));
        }
    }
    // The cases include CreateAlways and OpenAlways with write access, so this checks that none of
    // them put a regular file in place of the FIFO.
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";
}
#endif
