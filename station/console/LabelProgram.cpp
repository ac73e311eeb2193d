/*
 * Finds a label program, runs it without blocking and reports how the run went; it also splits a
 * Windows-style argument string into separate arguments. The search looks beside the station
 * first, then in the absolute folders of PATH. A run is driven by the process's and a timer's
 * signals, so the owner's thread needs an event loop, and what the program wrote to its standard
 * error is boiled down to one reason for the report.
 */
#include "console/LabelProgram.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <memory>

// Backslashes are only counted until the next character shows their meaning. Before a quote each
// pair gives one backslash and an odd one left over makes the quote literal: a\"b gives a"b, while
// a\\"b c" gives the single argument a\b c. Elsewhere they stand for themselves, as in C:\dir. An
// unclosed quote runs to the end of the string.
QStringList SplitWindowsCommandLine(const QString& tail) {
    QStringList args;
    QString current;
    bool inQuotes = false;
    bool haveArg = false;
    int backslashes = 0;
    for (const QChar c : tail) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            current += QString(backslashes / 2, u'\\');
            if (backslashes % 2 == 1) {
                current += c;
            } else {
                inQuotes = !inQuotes;
            }
            backslashes = 0;
            // Marks an argument even when nothing is between the quotes, so "" yields an empty
            // argument instead of vanishing.
            haveArg = true;
            continue;
        }
        current += QString(backslashes, u'\\');
        backslashes = 0;
        if ((c == u' ' || c == u'\t') && !inQuotes) {
            if (haveArg || !current.isEmpty())
                args << current;
            current.clear();
            haveArg = false;
            continue;
        }
        current += c;
        haveArg = true;
    }
    current += QString(backslashes, u'\\');
    if (haveArg || !current.isEmpty())
        args << current;
    return args;
}

// Keeps the order of the entries and drops relative ones, which would change meaning with the
// current folder: on Unix /usr/bin:.:/opt/bin gives /usr/bin and /opt/bin.
QStringList AbsolutePathEntries(const QString& path) {
    QStringList folders;
    for (const QString& entry : path.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
#ifdef Q_OS_WIN
        // "C:tools" is relative to the current folder of drive C, and "\tools" to the current drive.
        const bool absolute =
            (entry.size() >= 3 && entry[0].isLetter() && entry[1] == u':' && (entry[2] == u'\\' || entry[2] == u'/')) ||
            entry.startsWith(QStringLiteral("\\\\")) || entry.startsWith(QStringLiteral("//"));
#else
        const bool absolute = entry.startsWith(u'/');
#endif
        if (absolute)
            folders << entry;
    }
    return folders;
}

QString FindLabelProgram(const QString& name, const QString& besideStation) {
#ifdef Q_OS_WIN
    // The path search below adds the suffix by itself.
    const QFileInfo beside(besideStation + u'/' + name + QStringLiteral(".exe"));
#else
    const QFileInfo beside(besideStation + u'/' + name);
#endif
    // A folder of the same name can also count as executable, hence the test for a file.
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    const QStringList folders = AbsolutePathEntries(qEnvironmentVariable("PATH"));
    // No folder at all would make the search fall back to the PATH as it stands, relative entries included.
    if (folders.isEmpty())
        return {};
    return QStandardPaths::findExecutable(name, folders);
}

// Reads the lines from the last one up and returns the first that still has text once its program
// prefix and closing full stops are gone, or an empty string when none has.
QString LabelFailureReason(const QString& standardError) {
    const QStringList lines = standardError.split(u'\n', Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        QString reason = line->trimmed();
        // Only a prefix that begins with the program's name is cut; a colon in any other message,
        // as in "Cannot open file: denied", stays.
        const qsizetype colon = reason.indexOf(QStringLiteral(": "));
        if (colon > 0 && reason.left(colon).startsWith(QStringLiteral("Etiqor")))
            reason = reason.mid(colon + 2).trimmed();
        // Drops closing full stops one by one but leaves an ellipsis whole.
        while (reason.endsWith(u'.') && !reason.endsWith(QStringLiteral("...")))
            reason.chop(1);
        if (reason.isEmpty())
            continue;
        reason[0] = reason[0].toLower();
        return reason;
    }
    return {};
}

namespace {

// Enough for any reason a label program gives; a program that floods its standard error keeps its
// last words.
constexpr qsizetype MaxErrorChars = 4096;

} // namespace

// The report can come twice: StillRunning after watchMs, which does not stop the program, and
// later Printed or Failed when it ends. The process is a child of the owner, and the timer a child
// of the process, so both go with the owner.
void StartLabelProgram(QObject* owner, const QString& program, const QStringList& arguments, int watchMs,
                       const std::function<void(const TLabelRun&)>& report) {
    auto* process = new QProcess(owner);
    process->setProgram(program);
    process->setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ETIQOR_HIDDEN"), QStringLiteral("1"));
    process->setProcessEnvironment(environment);
    // Standard output goes straight to the station's own, while standard error stays readable here
    // for the reason.
    process->setProcessChannelMode(QProcess::ForwardedOutputChannel);

    // Shared because the handlers use the text long after this function has returned.
    auto errors = std::make_shared<QString>();
    const auto readErrors = [process, errors] {
        const QByteArray bytes = process->readAllStandardError();
        if (bytes.isEmpty())
            return;
        // Its reasons still end up where the station's own do.
        std::cerr.write(bytes.constData(), bytes.size());
        std::cerr.flush();
        *errors += QString::fromLocal8Bit(bytes);
        // Trimming from the front suits the search for a reason, which starts at the last line.
        if (errors->size() > MaxErrorChars)
            *errors = errors->right(MaxErrorChars);
    };
    QObject::connect(process, &QProcess::readyReadStandardError, process, readErrors);

    auto* watch = new QTimer(process);
    watch->setSingleShot(true);
    QObject::connect(watch, &QTimer::timeout, process, [report, readErrors, errors] {
        readErrors();
        report({TLabelRunOutcome::StillRunning, LabelFailureReason(*errors)});
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, watch, report, readErrors, errors](int exitCode, QProcess::ExitStatus status) {
                         watch->stop();
                         // Takes in what arrived since the last read, so that the reason is sought
                         // in the program's final words.
                         readErrors();
                         // The exit code means nothing after a crash, so the status is tested as
                         // well.
                         if (status == QProcess::NormalExit && exitCode == 0)
                             report({TLabelRunOutcome::Printed, {}});
                         else
                             report({TLabelRunOutcome::Failed, LabelFailureReason(*errors)});
                         // Deletion waits for the event loop because this handler runs inside the
                         // process's own signal.
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, watch, report](QProcess::ProcessError error) {
                         // Other errors, such as a crash, are followed by finished, which reports
                         // them; a failed start never emits finished, so it is reported and
                         // cleaned up here.
                         if (error != QProcess::FailedToStart)
                             return;
                         watch->stop();
                         report({TLabelRunOutcome::NotStarted, {}});
                         process->deleteLater();
                     });
    // The owner goes first: its destructor has run when its children, this process among them, are deleted,
    // and deleting a running process ends it and emits its end, which must not reach the owner then.
    QObject::connect(owner, &QObject::destroyed, process, [process] { process->blockSignals(true); });
    process->start();
    watch->start(watchMs);
}
