#include "LabelProgram.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>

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

QString FindLabelProgram(const QString& name, const QString& besideStation) {
#ifdef Q_OS_WIN
    // The path search below adds the suffix by itself.
    const QFileInfo beside(besideStation + u'/' + name + QStringLiteral(".exe"));
#else
    const QFileInfo beside(besideStation + u'/' + name);
#endif
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(name);
}

void StartLabelProgram(QObject* owner, const QString& program, const QStringList& arguments, int watchMs,
                       const std::function<void(TLabelRunOutcome)>& report) {
    auto* process = new QProcess(owner);
    process->setProgram(program);
    process->setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ETIQOR_HIDDEN"), QStringLiteral("1"));
    process->setProcessEnvironment(environment);
    // Its reasons on standard error end up where the station's own do.
    process->setProcessChannelMode(QProcess::ForwardedChannels);

    auto* watch = new QTimer(process);
    watch->setSingleShot(true);
    QObject::connect(watch, &QTimer::timeout, process, [report] { report(TLabelRunOutcome::StillRunning); });
    QObject::connect(process, &QProcess::finished, process,
                     [process, watch, report](int exitCode, QProcess::ExitStatus status) {
                         watch->stop();
                         if (status != QProcess::NormalExit || exitCode != 0)
                             report(TLabelRunOutcome::Failed);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, watch, report](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         watch->stop();
                         report(TLabelRunOutcome::NotStarted);
                         process->deleteLater();
                     });
    // The owner goes first: its destructor has run when its children, this process among them, are deleted,
    // and deleting a running process ends it and emits its end, which must not reach the owner then.
    QObject::connect(owner, &QObject::destroyed, process, [process] { process->blockSignals(true); });
    process->start();
    watch->start(watchMs);
}
