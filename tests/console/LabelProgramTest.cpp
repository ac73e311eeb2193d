/*
 * Checks how a label program's argument line is split, where the program is looked up by name, and
 * which PATH entries may take part in that lookup. The splitting and PATH-filtering tests are
 * tables of input and expected list. The two lookup tests plant small scripts in temporary folders
 * and ask for the program again after each change. They replace the current folder and PATH, which
 * the whole test process shares, so both are saved first and put back at the end.
 */
#include "console/LabelProgram.h"
#include "tests/console/QtTestApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

TEST(SplitWindowsCommandLine, ArgumentsAsALabelProgramSeesThem) {
    // A backslash is special only in front of a quote. In a\\b both stay, while in a\\"b c" the
    // pair shrinks to one and the quote then opens a quoted part, giving a\b c. Shell characters
    // such as ; and $HOME pass through as plain text.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"SN=18-00123", {"SN=18-00123"}},     {"SN=", {"SN="}},
        {"SN=18 00123", {"SN=18", "00123"}},  {"SN=18  \t 00123 ", {"SN=18", "00123"}},
        {"SN=\"18 00123\"", {"SN=18 00123"}}, {"SN=a\\\"b", {"SN=a\"b"}},
        {"SN=a\\\\b", {"SN=a\\\\b"}},         {"SN=a\\\\\"b c\"", {"SN=a\\b c"}},
        {"SN=\"\" x", {"SN=", "x"}},          {"SN=;rm -rf $HOME", {"SN=;rm", "-rf", "$HOME"}},
    };
    for (const auto& [tail, expected] : cases)
        EXPECT_EQ(SplitWindowsCommandLine(tail), expected) << tail.toStdString();
}

TEST(FindLabelProgram, BesideTheStationThenPathNeverTheCurrentFolder) {
    QTemporaryDir beside;
    QTemporaryDir current;
    QTemporaryDir onPath;
    // The station asks for the program by its name; on Windows the file has the .exe suffix.
#ifdef Q_OS_WIN
    const QString file = QStringLiteral("EtiqorR.exe");
#else
    const QString file = QStringLiteral("EtiqorR");
#endif
    // ASSERT_TRUE returns from the lambda alone, so a failure here is recorded but the test goes
    // on.
    auto makeProgram = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // Planted before the first lookup, while the other two folders are still empty, so only a
    // search of the current folder could find it.
    makeProgram(current.filePath(file));
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(current.path());
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QDir::toNativeSeparators(onPath.path()).toLocal8Bit());

    EXPECT_EQ(FindLabelProgram("EtiqorR", beside.path()), QString()) << "the current folder is not searched";
    makeProgram(onPath.filePath(file));
    EXPECT_EQ(FindLabelProgram("EtiqorR", beside.path()), onPath.filePath(file));
    // Now both folders hold the program, so the answer shows which one wins.
    makeProgram(beside.filePath(file));
    EXPECT_EQ(FindLabelProgram("EtiqorR", beside.path()), beside.filePath(file));

    qputenv("PATH", oldPath);
    QDir::setCurrent(oldCwd);
}

TEST(AbsolutePathEntries, OnlyFoldersThatNameThemselves) {
#ifdef Q_OS_WIN
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"C:\\Windows;.;;bin;C:tools;\\tools;..\\x;D:/Tools;\\\\server\\share",
         {"C:\\Windows", "D:/Tools", "\\\\server\\share"}},
        {"", {}},
        {".", {}},
    };
#else
    // Empty entries, whether leading, doubled or trailing, mean the current folder on Unix and are
    // dropped. "~" is expanded by a shell, not here, so "~/bin" counts as relative.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"/usr/bin:.:bin::./bin:../x:/opt/tervix/bin", {"/usr/bin", "/opt/tervix/bin"}},
        {":/usr/bin", {"/usr/bin"}},
        {"/usr/bin:", {"/usr/bin"}},
        {"", {}},
        {".", {}},
        {"~/bin", {}},
    };
#endif
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(AbsolutePathEntries(path), expected) << path.toStdString();
}

// A program planted where the station happens to be started is never the label program, whatever
// relative form the PATH names that folder in.
TEST(FindLabelProgram, RelativePathEntriesNeverFindAPlantedProgram) {
#ifdef Q_OS_WIN
    const QString file = QStringLiteral("EtiqorR.exe");
    const QChar sep = u';';
#else
    const QString file = QStringLiteral("EtiqorR");
    const QChar sep = u':';
#endif
    QTemporaryDir beside;
    QTemporaryDir current;
    QTemporaryDir onPath;
    auto makeProgram = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    ASSERT_TRUE(QDir(current.path()).mkdir(QStringLiteral("bin")));
    makeProgram(current.filePath(file));
    // The second copy gives "bin" and "./bin" something to hit if they were searched.
    makeProgram(current.filePath(QStringLiteral("bin/") + file));
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    const QByteArray oldPath = qgetenv("PATH");
    // Leads out of the current folder and back in: for /tmp/abc it is "../abc".
    const QString up = QStringLiteral("../") + QFileInfo(current.path()).fileName();
    const QString absolute = QDir::toNativeSeparators(onPath.path());

    const QStringList relative = {".", "", "bin", "./bin", up, up + "/bin"};
    for (const QString& entry : relative) {
        SCOPED_TRACE(entry.toStdString());
        // Alone, between absolute folders that lack the program, and as an empty entry at the end.
        for (const QString& path : {entry, absolute + sep + entry + sep + absolute, absolute + sep + entry + sep}) {
            qputenv("PATH", path.toLocal8Bit());
            EXPECT_EQ(FindLabelProgram("EtiqorR", beside.path()), QString()) << path.toStdString();
        }
    }
    // An absolute folder after a relative one is still searched.
    makeProgram(onPath.filePath(file));
    qputenv("PATH", (QStringLiteral(".") + sep + "bin" + sep + absolute).toLocal8Bit());
    EXPECT_EQ(FindLabelProgram("EtiqorR", beside.path()), onPath.filePath(file));

    qputenv("PATH", oldPath);
    QDir::setCurrent(oldCwd);
}
