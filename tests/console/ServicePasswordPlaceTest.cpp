/*
 * Tries the lookup and the setting of the service password on real files, owners and modes in a
 * scratch folder, so each test skips itself unless run as root. A Station lays out the
 * administrator's folder and a data folder, a case then alters them, ServicePasswordHash() picks a
 * hash from the administrator's file and the settings, and opening() tells which of four known
 * passwords that hash accepts. SetServicePasswordFromStdin() is driven with string streams, and
 * what it stored is read back through the same lookup. Steps that need an operator's rights go
 * through runAsUser() and report their outcome as an int, 0 when all held.
 */
#include "core/ServicePassword.h"
#include "settings/Fastini.h"
#include "tests/common/OtherUser.h"
#include "tests/common/ScratchDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The passwords a case may end up opening the menu with.
const std::string Initial = "Orvel-2018";
const std::string Admin = "Admin-pw01";  // set by root in the administrator's file
const std::string Legacy = "Legacy-p01"; // set the old way, in Tervix.ini
const std::string Member = "Member-p01"; // an operator's own, written wherever an operator may write

// Tries the four passwords in a fixed order and keeps those the hash accepts. Comparing the whole
// list shows at once that the right password opens and that the other three do not; an empty list
// means none of the four opens.
std::vector<std::string> opening(const TServicePasswordHash& stored) {
    std::vector<std::string> open;
    for (const std::string& password : {Initial, Admin, Legacy, Member})
        if (VerifyServicePassword(password, stored.hash))
            open.push_back(password);
    return open;
}

// The hash is salted afresh on each call, so two calls with one password give different settings
// text.
std::string iniWithHash(const std::string& password) {
    return "[SETUP]\r\nComPort=3\r\n[Service]\r\nPasswordHash=" + MakeServicePasswordHash(password) + "\r\n";
}

// The administrator's folder and file, and the station's data folder, in a scratch folder of root's.
struct Station {
    // Must stay the first member: members are initialized in declaration order and the paths below
    // are built from it. For the same reason adminDir comes before adminFile, and dataDir before
    // ini.
    ScratchDir scratch;
    std::string adminDir = scratch.file("etc-tervix");
    std::string adminFile = adminDir + "/service-password";
    std::string dataDir = scratch.file("data");
    std::string ini = dataDir + "/Tervix.ini";
    // Descriptor that holds the lock taken by holdLock(), -1 while there is none. It is mutable
    // because the cases get the station as const.
    mutable int heldLock = -1;

    // Makes the two folders but neither file, so an untouched station has no administrator's hash
    // and no settings. The chmod makes the mode independent of the umask: with a umask of 002 the
    // folder would come out as 0775, which AdminFolderGroupWritable expects to be refused.
    Station() {
        fs::create_directory(adminDir);
        ::chmod(adminDir.c_str(), 0755);
        // This folder keeps whatever mode the umask gives; a test that depends on its mode sets it
        // itself.
        fs::create_directory(dataDir);
    }
    // Closing the descriptor gives up the lock. The body runs before the members are destroyed, so
    // the file is let go before the scratch folder goes.
    ~Station() {
        if (heldLock >= 0)
            ::close(heldLock);
    }
    // A copy would close the same descriptor a second time.
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;
    // As another program that holds the file for itself would: the station cannot read it then.
    void holdLock(const std::string& path) const {
        // A flock() belongs to the open file description, so it conflicts with one taken through
        // another open() of the same file even within one process; that lets the test play both
        // programs. The descriptor stays open after the return because closing it would end the
        // lock.
        heldLock = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        // A failed ASSERT leaves just this function; the calling case runs on, already marked as
        // failed.
        ASSERT_GE(heldLock, 0);
        ASSERT_EQ(::flock(heldLock, LOCK_EX), 0);
    }
    // Writes the file directly instead of through SetServicePasswordFromStdin(), so the lookup is
    // tested apart from the setter. Called by root, it leaves a file the lookup accepts, root's
    // own and 0644 whatever the umask; the refusal cases then spoil one thing about it.
    void setAdmin(const std::string& password) const {
        writeBytes(adminFile, MakeServicePasswordHash(password) + "\n");
        ::chmod(adminFile.c_str(), 0644);
    }
};

// One state of the station and the passwords that must open the menu in it. prepare gets a fresh
// Station before the settings object is made, so it may replace files, folders, modes and owners.
struct PlaceCase {
    const char* name;
    std::function<void(const Station&)> prepare;
    std::vector<std::string> opens; // empty: the menu stays closed whatever is typed
};

// GoogleTest finds this overload through the namespace of PlaceCase, so it has to stay in the same
// one; without it a failure would print the raw bytes of the parameter.
void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state, as each run builds its own Station. The plain TESTs of the same name further
// down do not use this class; the parameterized runs are listed apart from them under the prefix
// Cases/.
class ServicePasswordPlace : public ::testing::TestWithParam<PlaceCase> {};

// Besides the passwords, the notice is held to the case: it must be empty exactly when some
// password opens. RootSetOne expects {Admin} and no notice, AdminFileEmpty expects {} and some
// notice.
TEST_P(ServicePasswordPlace, OnlyWhatRootSetOrTheInitialOneWhileRootSetNone) {
    if (!runningAsRoot())
        GTEST_SKIP() << "the administrator's file is root's: run as root";
    const PlaceCase& c = GetParam();
    const Station station;
    c.prepare(station);
    // Made after prepare(), so that it meets the files as the case left them.
    const TFastIniFile ini(station.ini);
    const TServicePasswordHash stored = ServicePasswordHash(station.adminFile, ini);
    EXPECT_EQ(opening(stored), c.opens) << "hash: " << stored.hash << "\nnotice: " << stored.notice;
    // Whoever looks after a station that no password opens learns why.
    EXPECT_EQ(stored.notice.empty(), !c.opens.empty()) << stored.notice;
}

// Leaves both folders in place and neither file.
const auto none = [](const Station&) {};
// Takes the target first, then the name of the link. The target need not exist, which the cases
// with /nonexistent rely on.
const auto linkTo = [](const std::string& target, const std::string& link) { fs::create_symlink(target, link); };

// The table follows one rule. The initial password opens only while the administrator's file is
// absent from a place that root alone may change and the settings are absent or readable without a
// PasswordHash key; a key with an empty value already closes the menu, as an old hash does. An
// acceptable administrator's file decides alone, whatever the settings are. In the remaining
// states nothing opens, so a damaged or doubtful file does not bring the initial password back.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServicePasswordPlace,
    ::testing::Values(
        PlaceCase{"FreshStation", none, {Initial}},
        PlaceCase{
            "SettingsWithoutHash", [](const Station& s) { writeBytes(s.ini, "[SETUP]\r\nComPort=3\r\n"); }, {Initial}},
        PlaceCase{"NoAdminFolderYet", [](const Station& s) { fs::remove(s.adminDir); }, {Initial}},
        PlaceCase{"SettingsAreALink",
                  [](const Station& s) {
                      // The link leads to real settings with an operator's hash, so a lookup that
                      // followed it and honoured the hash would show Member in the result.
                      writeBytes(s.scratch.file("elsewhere.ini"), iniWithHash(Member));
                      linkTo(s.scratch.file("elsewhere.ini"), s.ini);
                  },
                  {}},
        PlaceCase{"SettingsHeldByAnotherProgram",
                  [](const Station& s) {
                      // The same text as in SettingsWithoutHash, where Initial opens, so the lock
                      // alone makes the difference.
                      writeBytes(s.ini, "[SETUP]\r\nComPort=3\r\n");
                      // Has to follow the write, since holdLock() opens without O_CREAT and needs
                      // an existing file.
                      s.holdLock(s.ini);
                  },
                  {}},
        PlaceCase{"OldHashInSettings", [](const Station& s) { writeBytes(s.ini, iniWithHash(Legacy)); }, {}},
        PlaceCase{"EmptyOldHashInSettings",
                  [](const Station& s) { writeBytes(s.ini, "[Service]\r\nPasswordHash=\r\n"); },
                  {}},
        PlaceCase{"RootSetOne", [](const Station& s) { s.setAdmin(Admin); }, {Admin}},
        PlaceCase{"RootSetOneOverAnOperatorsHash",
                  [](const Station& s) {
                      s.setAdmin(Admin);
                      // Both places now hold a hash, and the result must be {Admin}, not {Admin,
                      // Member}.
                      writeBytes(s.ini, iniWithHash(Member));
                  },
                  {Admin}},
        PlaceCase{"RootSetOneSettingsAreALink",
                  [](const Station& s) {
                      s.setAdmin(Admin);
                      // A link in place of the settings closes the menu while root has set
                      // nothing, as in SettingsAreALink; with root's hash in place it must not
                      // matter.
                      linkTo("/nonexistent", s.ini);
                  },
                  {Admin}},
        PlaceCase{"HashWithCrLf",
                  [](const Station& s) {
                      // VerifyServicePassword() refuses a text that ends in a carriage return, so
                      // the lookup has to take the line end off before it hands the hash on.
                      writeBytes(s.adminFile, MakeServicePasswordHash(Admin) + "\r\n");
                      ::chmod(s.adminFile.c_str(), 0644);
                  },
                  {Admin}},
        PlaceCase{"AdminFileEmpty",
                  [](const Station& s) {
                      // An empty file is not an absent one: FreshStation still opens with Initial,
                      // this opens with nothing.
                      writeBytes(s.adminFile, "");
                      ::chmod(s.adminFile.c_str(), 0644);
                  },
                  {}},
        PlaceCase{"AdminFileMalformed",
                  [](const Station& s) {
                      // All four fields are there, but with one iteration and a single byte each
                      // of salt and hash, against the 100000 iterations, 16 and 32 bytes that
                      // MakeServicePasswordHash() writes.
                      writeBytes(s.adminFile, "pbkdf2-sha256$1$00$00\n");
                      ::chmod(s.adminFile.c_str(), 0644);
                  },
                  {}},
        PlaceCase{"AdminFileGroupWritable",
                  [](const Station& s) {
                      // The hash itself is good and belongs to Member, so a lookup that overlooked
                      // the mode would show Member as opening. The chmod has to come after
                      // setAdmin(), which sets 0644.
                      s.setAdmin(Member);
                      ::chmod(s.adminFile.c_str(), 0664);
                  },
                  {}},
        PlaceCase{"AdminFileWritableByOthers",
                  [](const Station& s) {
                      // 0646 lets others write but not the group, so this bit is tested apart from
                      // the one in 0664.
                      s.setAdmin(Member);
                      ::chmod(s.adminFile.c_str(), 0646);
                  },
                  {}},
        PlaceCase{"AdminFileOfAnotherUser",
                  [](const Station& s) {
                      s.setAdmin(Member);
                      // The owner is what counts here. The group would be no obstacle, as the
                      // setter itself gives the file to OperatorsGid when the data folder has that
                      // group.
                      ASSERT_EQ(::chown(s.adminFile.c_str(), OtherUid, OperatorsGid), 0);
                      ::chmod(s.adminFile.c_str(), 0644);
                  },
                  {}},
        PlaceCase{"AdminFileIsALinkToRootsFile",
                  [](const Station& s) {
                      // The target is root's own file with mode 0644 and a valid hash, so being
                      // reached through a link is all that speaks against it.
                      const std::string target = s.scratch.file("hash");
                      writeBytes(target, MakeServicePasswordHash(Member) + "\n");
                      ::chmod(target.c_str(), 0644);
                      linkTo(target, s.adminFile);
                  },
                  {}},
        PlaceCase{"AdminFileIsAFifo", [](const Station& s) { ASSERT_EQ(::mkfifo(s.adminFile.c_str(), 0644), 0); }, {}},
        PlaceCase{"AdminFileIsAFolder", [](const Station& s) { fs::create_directory(s.adminFile); }, {}},
        PlaceCase{"AdminFileTooLong",
                  [](const Station& s) {
                      // The first line alone would open with Admin. A hash text has 118
                      // characters, so the file comes to 118 + 1 + 4096 = 4215 bytes, and the
                      // lookup must refuse it whole instead of using its start.
                      writeBytes(s.adminFile, MakeServicePasswordHash(Admin) + "\n" + std::string(4096, 'x'));
                      ::chmod(s.adminFile.c_str(), 0644);
                  },
                  {}},
        PlaceCase{"AdminFolderGroupWritable",
                  [](const Station& s) {
                      // The file is in order, but write access to a folder is enough to remove a
                      // file from it and put another in its place, so the folder's mode counts as
                      // much as the file's.
                      s.setAdmin(Member);
                      ::chmod(s.adminDir.c_str(), 0775);
                  },
                  {}},
        // Nobody else may add the file either: its absence there says nothing.
        PlaceCase{"AdminFolderGroupWritableAndEmpty", [](const Station& s) { ::chmod(s.adminDir.c_str(), 0775); }, {}},
        PlaceCase{"AdminFolderOfAnotherUser",
                  [](const Station& s) {
                      s.setAdmin(Member);
                      // An owner can give himself write access at any time, so the folder is
                      // refused although its mode is still 0755 and the file in it is root's.
                      ASSERT_EQ(::chown(s.adminDir.c_str(), OtherUid, OperatorsGid), 0);
                  },
                  {}},
        PlaceCase{"AFolderAboveIsWritableByOthers",
                  [](const Station& s) {
                      // The scratch folder is the parent of adminDir. Whoever may write there can
                      // rename the administrator's folder and put another under its name.
                      s.setAdmin(Member);
                      ::chmod(s.scratch.path().c_str(), 0777);
                  },
                  {}},
        PlaceCase{"AdminFolderIsALinkToAnOperatorsFolder",
                  [](const Station& s) {
                      // The name must be free before the link can be made; the removal works
                      // because the folder is still empty.
                      fs::remove(s.adminDir);
                      const std::string theirs = s.scratch.file("theirs");
                      fs::create_directory(theirs);
                      ASSERT_EQ(::chown(theirs.c_str(), OtherUid, OperatorsGid), 0);
                      linkTo(theirs, s.adminDir);
                      // Writes through the link, so the file lands in the operator's folder yet is
                      // root's with mode 0644. Checks of the file alone would pass it.
                      s.setAdmin(Member);
                  },
                  {}}),
    [](const ::testing::TestParamInfo<PlaceCase>& param) { return std::string(param.param.name); });

// What a member of the operators' group can do to the shared data folder, done as that user.
TEST(ServicePasswordPlace, AnOperatorWhoReplacesTheSettingsGetsNoWayIn) {
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to act as another user";
    const struct {
        const char* name;
        bool rootSetOne;
        std::function<int(const std::string& ini)> replace; // run as the operator; 0 when it worked
        std::vector<std::string> opens;
    } cases[] = {
        {"a link",
         false,
         [](const std::string& ini) {
             // Removing a name takes write access to the folder, not to the file, so the operator
             // can do this to settings that root wrote. A step that fails gives 1 and stops the
             // test, so a swap that did not happen cannot count as a pass.
             return ::unlink(ini.c_str()) == 0 && ::symlink("/nonexistent", ini.c_str()) == 0 ? 0 : 1;
         },
         {}},
        {"a link",
         true,
         [](const std::string& ini) {
             return ::unlink(ini.c_str()) == 0 && ::symlink("/nonexistent", ini.c_str()) == 0 ? 0 : 1;
         },
         {Admin}},
        {"their own hash",
         true,
         [](const std::string& ini) {
             ::unlink(ini.c_str());
             writeBytes(ini, iniWithHash(Member));
             return readBytes(ini).find("PasswordHash") != std::string::npos ? 0 : 1;
         },
         {Admin}},
        {"nothing", true, [](const std::string& ini) { return ::unlink(ini.c_str()) == 0 ? 0 : 1; }, {Admin}},
    };
    for (const auto& c : cases) {
        // Two cases are called "a link", so the trace adds whether root had set a password.
        SCOPED_TRACE(std::string(c.name) + (c.rootSetOne ? ", root set a password" : ", root set none"));
        const Station station;
        // The package's data folder: the operators' group writes it, the setgid bit hands on the group.
        ASSERT_EQ(::chown(station.dataDir.c_str(), 0, OperatorsGid), 0);
        ASSERT_EQ(::chmod(station.dataDir.c_str(), 02770), 0);
        // Others need the search bit to reach the data folder below, and must not get the write
        // bit, which would make the lookup refuse the place as in AFolderAboveIsWritableByOthers.
        ASSERT_EQ(::chmod(station.scratch.path().c_str(), 0755), 0);
        // The old hash already closes the menu. If a swapped file counted as merely missing, the
        // initial password would open again; the first case, where root set none, expects {} to
        // rule that out.
        writeBytes(station.ini, iniWithHash(Legacy));
        if (c.rootSetOne)
            station.setAdmin(Admin);
        ASSERT_EQ(runAsUser(OtherUid, OperatorsGid, [&] { return c.replace(station.ini); }), 0);

        // Made after the swap and outside runAsUser(), so the lookup sees the operator's result
        // with root's rights.
        const TFastIniFile ini(station.ini);
        EXPECT_EQ(opening(ServicePasswordHash(station.adminFile, ini)), c.opens);
    }
}

// A file that exists but cannot be read must close the menu and say so, not pass for a missing one
// that lets the initial password in. Mode 0600 leaves root's file unreadable to the operator.
TEST(ServicePasswordPlace, AFileTheStationCannotReadOpensNothing) {
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to act as another user";
    const Station station;
    station.setAdmin(Admin);
    ::chmod(station.adminFile.c_str(), 0600);
    const int opened = runAsUser(OtherUid, OperatorsGid, [&] {
        const TFastIniFile ini(station.ini);
        const TServicePasswordHash stored = ServicePasswordHash(station.adminFile, ini);
        // Packs both checks into one number: 1 when there is no notice, 2 when some password
        // opens, 3 for both together.
        return (stored.notice.empty() ? 1 : 0) + (opening(stored).empty() ? 0 : 2);
    });
    EXPECT_EQ(opened, 0) << "1: nothing said, 2: a password opened";
}

// One text on standard input and what must come of it. The cases with exit code 1 are those with
// an empty password, and they must leave no file behind.
struct StdinCase {
    const char* name;
    std::string input;
    int exitCode;
    std::string password; // the password that opens afterwards; empty when nothing is stored
};

void PrintTo(const StdinCase& c, std::ostream* os) {
    *os << c.name;
}

class SetPasswordCases : public ::testing::TestWithParam<StdinCase> {};

TEST_P(SetPasswordCases, StoresOnlyTenCharacters) {
    if (!runningAsRoot())
        GTEST_SKIP() << "only root sets the service password";
    const StdinCase& c = GetParam();
    const Station station;
    // Settings without a hash, so that after a refused input the station still opens with Initial.
    writeBytes(station.ini, "[SETUP]\r\nComPort=3\r\n");
    const std::string settings = readBytes(station.ini);
    // With the folder gone, a successful run has to create it, and the checks of owner and mode at
    // the end are about that new folder.
    fs::remove(station.adminDir);
    std::istringstream in(c.input);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(SetServicePasswordFromStdin(station.adminFile, station.dataDir, in, out, err), c.exitCode);
    // Success has to put something on out and failure something on err; the other stream is left
    // unchecked.
    EXPECT_EQ(c.exitCode == 0 ? out.str().empty() : err.str().empty(), false) << "no word to the user";
    EXPECT_EQ(readBytes(station.ini), settings) << "the settings are not the password's place";

    const TFastIniFile ini(station.ini);
    const TServicePasswordHash stored = ServicePasswordHash(station.adminFile, ini);
    // After a refusal not even an empty file may remain, as that would close the menu. The checks
    // further down need a stored file and its folder, hence the early return.
    if (c.password.empty()) {
        EXPECT_FALSE(fs::exists(station.adminFile));
        EXPECT_EQ(opening(stored), std::vector<std::string>{Initial});
        return;
    }
    // opening() knows just its four fixed passwords, so the new one is verified directly.
    EXPECT_TRUE(VerifyServicePassword(c.password, stored.hash)) << stored.hash << stored.notice;
    EXPECT_FALSE(VerifyServicePassword(Initial, stored.hash));
    EXPECT_EQ(readBytes(station.adminFile).find(c.password), std::string::npos) << "the clear text reached the file";
    struct stat st {};
    ASSERT_EQ(::stat(station.adminDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so none of those
    // may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// Length is counted in characters after the line end is cut off. Six Cyrillic letters and "-123"
// are 16 bytes but 10 characters and pass; five such letters are 10 bytes but 5 characters and
// fail. The Windows-1251 text has 10 bytes that are not valid UTF-8, and "New\tSecret" has 10
// characters of which the tab is refused.
INSTANTIATE_TEST_SUITE_P(
    SetServicePassword, SetPasswordCases,
    ::testing::Values(StdinCase{"TenCharacters", "NewSecret1\n", 0, "NewSecret1"},
                      StdinCase{"NoNewline", "NewSecret1", 0, "NewSecret1"},
                      StdinCase{"CrLf", "NewSecret1\r\n", 0, "NewSecret1"},
                      StdinCase{"OnlyTheFirstLine", "NewSecret1\nSecondLine\n", 0, "NewSecret1"},
                      StdinCase{"CyrillicAsUtf8", "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C-123\n", 0,
                                "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C-123"},
                      StdinCase{"NineCharacters", "NewSecret\n", 1, ""},
                      StdinCase{"ElevenCharacters", "NewSecret12\n", 1, ""},
                      StdinCase{"TenBytesFiveLetters", "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\n", 1, ""},
                      StdinCase{"Windows1251Bytes", "\xCF\xE0\xF0\xEE\xEB\xFC-123\n", 1, ""},
                      StdinCase{"ControlCharacter", "New\tSecret\n", 1, ""}, StdinCase{"EmptyLine", "\n", 1, ""},
                      StdinCase{"NothingAtAll", "", 1, ""}),
    [](const ::testing::TestParamInfo<StdinCase>& param) { return std::string(param.param.name); });

// The file takes the group of the data folder. With the operators' group 0640 is enough for them
// to read it; with group 0 they come under others, so the mode has to be 0644.
TEST(SetServicePassword, TheFileIsRootsAndReadByTheOperatorsOnly) {
    if (!runningAsRoot())
        GTEST_SKIP() << "only root sets the service password";
    const struct {
        const char* name;
        gid_t dataGroup;
        mode_t mode;
    } cases[] = {{"a group's data folder", OperatorsGid, 0640}, {"root's data folder", 0, 0644}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Station station;
        ASSERT_EQ(::chown(station.dataDir.c_str(), 0, c.dataGroup), 0);
        // An older password is in place, so the run has to replace a file, not just create one.
        station.setAdmin(Admin);
        std::istringstream in("NewSecret1\n");
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(SetServicePasswordFromStdin(station.adminFile, station.dataDir, in, out, err), 0) << err.str();
        struct stat st {};
        // Unlike stat(), lstat() does not follow a link, so a link under this name would fail the
        // check for a regular file.
        ASSERT_EQ(::lstat(station.adminFile.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, c.dataGroup);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        // The old one is replaced whole and nothing is left beside it.
        const TFastIniFile ini(station.ini);
        // The new password is not among the four, so an empty list shows that Admin is gone and
        // Initial has not come back.
        EXPECT_EQ(opening(ServicePasswordHash(station.adminFile, ini)), std::vector<std::string>{});
        EXPECT_TRUE(VerifyServicePassword("NewSecret1", ServicePasswordHash(station.adminFile, ini).hash));
        EXPECT_EQ(std::distance(fs::directory_iterator(station.adminDir), fs::directory_iterator()), 1);
        // The operators read it: the station runs as one of them.
        const int read = runAsUser(OtherUid, OperatorsGid, [&] {
            // Made inside the call, so that the whole lookup is done with the operator's rights.
            const TFastIniFile theirs(station.ini);
            return VerifyServicePassword("NewSecret1", ServicePasswordHash(station.adminFile, theirs).hash) ? 0 : 1;
        });
        EXPECT_EQ(read, 0);
    }
}

TEST(SetServicePassword, RefusedToAnyoneButRootBeforeAskingForIt) {
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to act as another user";
    const Station station;
    station.setAdmin(Admin);
    const std::string before = readBytes(station.adminFile);
    // Even with the folder's write right (given here only to show the refusal is not just the system's).
    ASSERT_EQ(::chown(station.adminDir.c_str(), OtherUid, OperatorsGid), 0);
    const int code = runAsUser(OtherUid, OperatorsGid, [&] {
        std::istringstream in("NewSecret1\n");
        std::ostringstream out;
        std::ostringstream err;
        // Code 2 tells a refused caller or place from a refused password, which gives 1.
        const int result = SetServicePasswordFromStdin(station.adminFile, station.dataDir, in, out, err);
        // Nothing read from the input, something said.
        return result == 2 && in.tellg() == 0 && out.str().empty() && !err.str().empty() ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    // A rewrite would show even with the same password, since each hash has a fresh salt.
    EXPECT_EQ(readBytes(station.adminFile), before);
}

// The setter turns down the kind of folder the lookup turns down in AdminFolderGroupWritable;
// otherwise it would report success for a password that then opens nothing.
TEST(SetServicePassword, RefusesAFolderOthersMayChange) {
    if (!runningAsRoot())
        GTEST_SKIP() << "only root sets the service password";
    const Station station;
    ::chmod(station.adminDir.c_str(), 0775);
    std::istringstream in("NewSecret1\n");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(SetServicePasswordFromStdin(station.adminFile, station.dataDir, in, out, err), 2);
    // The message has to name the folder, so that root knows whose mode to look at.
    EXPECT_NE(err.str().find(station.adminDir), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(station.adminFile));
}

// SetPasswordCases shows a single missing folder being created. Here its parent is missing too,
// and the setter must report failure.
TEST(SetServicePassword, UnwritablePlaceFails) {
    if (!runningAsRoot())
        GTEST_SKIP() << "only root sets the service password";
    std::istringstream in("NewSecret1\n");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(SetServicePasswordFromStdin("/nonexistent-folder/tervix/service-password", "", in, out, err), 2);
    EXPECT_TRUE(out.str().empty());
    EXPECT_FALSE(err.str().empty());
}

} // namespace
