/*
 * Checks how a label program's argument line is split and where its file is looked for. The first
 * test is a plain table; the second changes the current folder and PATH of the whole process while
 * it runs.
 */
#include "LabelProgram.h"
#include "QtTestApp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

TEST(SplitWindowsCommandLine, ArgumentsAsALabelProgramSeesThem) {
    // Backslashes are special only before a quote: the two in a\\b both stay, while two before a
    // quote give one and the quote then opens a group. No shell rules apply, so ; and $HOME stay
    // plain text.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"SN=18-00123", {"SN=18-00123"}},
        {"SN=", {"SN="}},
        {"SN=18 00123", {"SN=18", "00123"}},
        {"SN=18  \t 00123 ", {"SN=18", "00123"}},
        {"SN=\"18 00123\"", {"SN=18 00123"}},
        {"SN=a\\\"b", {"SN=a\"b"}},
        {"SN=a\\\\b", {"SN=a\\\\b"}},
        {"SN=a\\\\\"b c\"", {"SN=a\\b c"}},
        {"SN=\"\" x", {"SN=", "x"}},
        {"SN=;rm -rf $HOME", {"SN=;rm", "-rf", "$HOME"}},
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
    auto makeProgram = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    makeProgram(current.filePath(file));
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(current.path());
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QDir::toNativeSeparators(onPath.path()).toLocal8Bit());

    EXPECT_EQ(FindLabelProgram("EtiqorR", beside.path()), QString()) << "the current folder is not searched";
    // Programs are added from the less to the more preferred place, so each new one must win over
    // those already there.
    makeProgram(onPath.filePath(file));
    EXPECT_EQ(FindLabelProgram("EtiqorR", beside.path()), onPath.filePath(file));
    makeProgram(beside.filePath(file));
    EXPECT_EQ(FindLabelProgram("EtiqorR", beside.path()), beside.filePath(file));

    // Both settings belong to the process, so they are put back for later tests, and before the
    // temporary folders are removed.
    qputenv("PATH", oldPath);
    QDir::setCurrent(oldCwd);
}
