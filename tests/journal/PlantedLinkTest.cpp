// In a data folder others may write, another user plants symbolic links under the names of the
// station's files, pointing at a file only the station's user may write. The station must write
// nothing through them, and lose no record because of them.

#include "journal/JournalWriter.h"
#include "settings/Fastini.h"
#include "tests/common/OtherUser.h"
#include "tests/journal/JournalTestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

const std::string Line1 = "14.12.2018;09:05:07;18-00123;A;1520;OK;3;\r\n";
const std::string Line2 = "14.12.2018;09:05:08;18-00124;A;1521;OK;3;\r\n";
const std::string Victim = "root's own file\n";

TEST(PlantedLinks, NothingIsWrittenThroughALinkAnotherUserPlanted) {
    if (!runningAsRoot())
        GTEST_SKIP() << "another user's links need root";
    const char* names[] = {"Tervix.log", "Tervix.log.spool", "Tervix.log.spool-pos", "Tervix.ini", "Tervix.ini.new"};
    for (const char* name : names) {
        TTempFolder outside;
        const std::string victim = outside.File("victim");
        WriteBytes(victim, Victim);
        TTempFolder data;
        ASSERT_EQ(::chmod(data.Path().c_str(), 0777), 0);
        const std::string link = data.File(name);
        ASSERT_EQ(runAsUser(OtherUid, OtherUid, [&] { return ::symlink(victim.c_str(), link.c_str()) == 0 ? 0 : 1; }),
                  0)
            << name;

        // The settings: read at start, saved at close. A link in their place is neither read nor
        // replaced: the station says so and leaves it.
        const bool settingsLink = std::string(name) == "Tervix.ini";
        {
            TFastIniFile ini(data.File("Tervix.ini"));
            EXPECT_EQ(ini.LoadFoundLink(), settingsLink) << name;
            ini.WriteString("SETUP", "Num", "17");
            EXPECT_EQ(ini.Save(), !settingsLink) << name;
        }
        // The journal: one record with the file free, one while another program holds it, then
        // the one that waits.
        TJournalWriter writer(data.File("Tervix.log"));
        writer.Write(Line1);
        {
            THeldFile holder(writer.Path());
            writer.Write(Line2);
        }
        writer.Retry();

        EXPECT_EQ(ReadBytes(victim), Victim) << name;
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << name;
        const std::string journal = ReadBytes(writer.Path());
        if (std::string(name) == "Tervix.log") {
            // Refused and said so: the records wait in the spool, none is lost.
            EXPECT_EQ(writer.LastError(), static_cast<uint32_t>(ELOOP));
            EXPECT_EQ(writer.Pending(), 2u);
            EXPECT_EQ(ReadBytes(writer.SpoolPath()), Line1 + Line2);
        } else if (std::string(name) == "Tervix.log.spool-pos") {
            // The spool cannot be emptied safely: its records wait there.
            EXPECT_EQ(journal + ReadBytes(writer.SpoolPath()), Line1 + Line2) << name;
        } else {
            EXPECT_EQ(journal, Line1 + Line2) << name;
            EXPECT_EQ(writer.Pending(), 0u) << name;
        }
        if (!settingsLink) {
            EXPECT_EQ(ReadBytes(data.File("Tervix.ini")), "[SETUP]\r\nNum=17\r\n") << name;
        }
    }
}

} // namespace
