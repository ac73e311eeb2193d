// A journal of more than 4 GiB on a disk that fills up: the line that does not fit is taken back
// off the end of the journal, and nothing before it.

#include "journal/JournalWriter.h"
#include "tests/common/SmallDisk.h"
#include "tests/journal/JournalTestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

std::string Line(int n) {
    char text[80];
    std::snprintf(text, sizeof text, "14.12.2018;09:05:07;18-%05d;\xD2\xE5\xF1\xF2;%d;OK;3;\r\n", n, 1000 + n);
    return text;
}

uint64_t SizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::string BytesAt(const std::string& path, uint64_t offset, size_t length) {
    std::string bytes(length, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd < 0 ? -1 : ::pread(fd, bytes.data(), length, static_cast<off_t>(offset));
    if (fd >= 0)
        ::close(fd);
    bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return bytes;
}

} // namespace

TEST(JournalFullDisk, ALineCutShortPastFourGiBIsTakenBackAloneAndWaits) {
    TSmallDisk disk(16 * 4096);
    if (!disk.Available())
        GTEST_SKIP() << "no disk of its own can be mounted here: " << disk.Why();
    const std::string path = disk.File("Tervix.log");
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    constexpr uint64_t FourGiB = uint64_t{1} << 32;

    // 4 GiB of hole, then whole lines in one page, as many as leave less room than one more: the
    // next line begins in that page and needs a new one, which the full disk refuses, so its
    // write stops part-way.
    std::string tail;
    for (int n = 1; tail.size() + Line(n).size() < page; ++n)
        tail += Line(n);
    const std::string next = Line(9000);
    ASSERT_GT(tail.size() + next.size(), page);
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0640);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(FourGiB)),
                  static_cast<ssize_t>(tail.size()));
        ::close(fd);
    }
    const uint64_t size = FourGiB + tail.size();
    ASSERT_EQ(SizeOf(path), size);
    ASSERT_TRUE(disk.Fill("filler"));

    TJournalWriter writer(path);
    EXPECT_FALSE(writer.Write(next));
    EXPECT_EQ(SizeOf(path), size) << "the journal keeps every byte it had, and only those";
    EXPECT_TRUE(BytesAt(path, FourGiB, tail.size() + next.size()) == tail) << "the lines before 4 GiB's end changed";
    EXPECT_EQ(writer.Pending(), 1u);
    EXPECT_EQ(writer.InMemory(), 1u) << "the full disk has no room for the spool either";
    EXPECT_NE(writer.LastError(), 0u);

    // Room again: the waiting line goes in right behind the others.
    ASSERT_EQ(::unlink(disk.File("filler").c_str()), 0);
    EXPECT_TRUE(writer.Retry());
    EXPECT_EQ(writer.Pending(), 0u);
    EXPECT_EQ(SizeOf(path), size + next.size());
    EXPECT_TRUE(BytesAt(path, FourGiB, tail.size() + next.size()) == tail + next);
}
