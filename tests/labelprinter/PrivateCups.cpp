/*
 * Runs a CUPS server of its own for tests, with LabelWriter queues that print into files instead
 * of to a device. The constructor does all the work through Start and keeps the returned text,
 * which is empty on success. Start checks what is installed, lays out folders and configuration,
 * launches cupsd, waits for its socket and only then adds the queues, because lpadmin needs a
 * server that answers. Client tools reach this server through their environment, and the
 * destructor ends it.
 */
#include "tests/labelprinter/PrivateCups.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An empty text counts as written, since only a negative result of write is an error.
bool WriteText(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

// Runs a CUPS client tool against the private server.
bool RunClient(const QString& socket, const QString& program, const QStringList& arguments, QString* output) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points lpadmin and lpstat at this socket. Without it they would talk to the machine's usual
    // server and change its queues.
    environment.insert(QStringLiteral("CUPS_SERVER"), socket);
    process.setProcessEnvironment(environment);
    // Error messages join the normal output, so that the caller can quote the reason for a
    // refusal.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(30000);
    // Filled after a failure as well; a caller that does not need the text may pass null.
    if (output != nullptr) {
        *output = QString::fromLocal8Bit(process.readAll());
    }
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Debian's printer-driver-dymo makes its PPDs with a driver program rather than shipping them as files.
QString LabelWriterPpd() {
    // A PPD found as a file is preferred, and the driver program is asked only when neither path
    // can be opened.
    const QString files[] = {QStringLiteral("/usr/share/cups/model/lw400.ppd"),
                             QStringLiteral("/usr/share/ppd/dymo/lw400.ppd")};
    for (const QString& file : files) {
        QFile ppd(file);
        if (ppd.open(QIODevice::ReadOnly)) {
            return QString::fromLatin1(ppd.readAll());
        }
    }
    QProcess driver;
    driver.start(QStringLiteral("/usr/lib/cups/driver/dymo"),
                 {QStringLiteral("cat"), QStringLiteral("dymo:0/cups/model/lw400.ppd")});
    // The empty text makes Start report the missing PPD before it creates any folder.
    if (!driver.waitForFinished(30000) || driver.exitCode() != 0) {
        return {};
    }
    return QString::fromLatin1(driver.readAllStandardOutput());
}

} // namespace

TPrivateCups::TPrivateCups(const std::vector<TQueue>& queues) {
    // A failure does not throw. The object is complete either way, so its destructor also ends a
    // server that was running when a later step failed, such as a refused queue.
    m_problem = Start(queues);
}

QString TPrivateCups::Start(const std::vector<TQueue>& queues) {
    if (!m_dir.isValid()) {
        return QStringLiteral("no temporary folder");
    }
    if (!QFileInfo::exists(QStringLiteral("/usr/sbin/cupsd"))) {
        return QStringLiteral("cupsd is not installed (Debian package cups)");
    }
    const QString ppd = LabelWriterPpd();
    if (ppd.isEmpty()) {
        return QStringLiteral("no lw400.ppd (Debian package printer-driver-dymo)");
    }
    const QDir root(m_dir.path());
    // The configuration below names these folders again, so a change here has to be made there
    // too.
    for (const char* folder : {"conf", "spool", "spool/tmp", "cache", "state", "log", "device"}) {
        if (!root.mkpath(QString::fromLatin1(folder))) {
            return QStringLiteral("cannot create %1").arg(QString::fromLatin1(folder));
        }
    }
    // cupsd runs its filters as the unprivileged user lp: they need to reach the spool and the device file.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                            QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    // Mode 01777 is that of /tmp: every user may create files, but may not remove those of others.
    // chmod is called directly because QFile's permissions have no sticky bit, and it is not
    // narrowed by the umask as the creation of a folder is.
    for (const char* folder : {"spool/tmp", "device"}) {
        if (::chmod(QFile::encodeName(root.filePath(QString::fromLatin1(folder))).constData(), 01777) != 0) {
            return QStringLiteral("cannot open %1 to the lp user").arg(QString::fromLatin1(folder));
        }
    }
    const QString ppdPath = root.filePath(QStringLiteral("lw400.ppd"));
    const bool written =
        WriteText(ppdPath, ppd) &&
        WriteText(root.filePath(QStringLiteral("conf/cupsd.conf")),
                  QStringLiteral("Listen %1\n"
                                 "LogLevel debug\n"
                                 "Browsing Off\n"
                                 "WebInterface No\n"
                                 "DefaultAuthType None\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                      .arg(Socket())) &&
        WriteText(root.filePath(QStringLiteral("conf/cups-files.conf")), QStringLiteral("FileDevice Yes\n"
                                                                                        "ServerRoot %1/conf\n"
                                                                                        "RequestRoot %1/spool\n"
                                                                                        "TempDir %1/spool/tmp\n"
                                                                                        "CacheDir %1/cache\n"
                                                                                        "StateDir %1/state\n"
                                                                                        "ErrorLog %1/log/error_log\n"
                                                                                        "AccessLog %1/log/access_log\n"
                                                                                        "PageLog %1/log/page_log\n"
                                                                                        "SystemGroup root\n")
                                                                             .arg(m_dir.path()));
    if (!written) {
        return QStringLiteral("cannot write the configuration");
    }

    m_pid = ::fork();
    if (m_pid < 0) {
        return QStringLiteral("fork failed");
    }
    if (m_pid == 0) {
        // The child becomes cupsd. The -f option keeps it in the foreground, so m_pid remains the
        // server's own process id for waitpid and kill. execl returns only when it fails; _exit
        // then ends the child without running the exit handlers copied from the test program, and
        // the parent sees a server that ended at start.
        const QByteArray conf = QFile::encodeName(root.filePath(QStringLiteral("conf/cupsd.conf")));
        const QByteArray files = QFile::encodeName(root.filePath(QStringLiteral("conf/cups-files.conf")));
        ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.constData(), "-s", files.constData(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }

    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(Socket())) {
        int status = 0;
        // With WNOHANG the call returns 0 while the server runs and its id once it has ended. The
        // process is then already collected, so m_pid is reset to keep the destructor from
        // signalling an id that may belong to another process by now.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return QStringLiteral("cupsd ended at start; see %1").arg(ErrorLog());
        }
        // m_pid is kept here, so the destructor still ends a server that runs but never opened its
        // socket.
        if (waited.elapsed() > 10000) {
            return QStringLiteral("cupsd did not open its socket");
        }
        QThread::msleep(20);
    }

    // The position of -E matters to lpadmin: after -p it enables the queue and lets it accept
    // jobs, while before it the option asks for encryption.
    for (const TQueue& queue : queues) {
        QString output;
        if (!RunClient(Socket(), QStringLiteral("lpadmin"),
                       {QStringLiteral("-p"), queue.name, QStringLiteral("-D"), queue.description, QStringLiteral("-v"),
                        QStringLiteral("file://") + DeviceFile(queue.name), QStringLiteral("-P"), ppdPath,
                        QStringLiteral("-E")},
                       &output)) {
            return QStringLiteral("lpadmin refused the queue %1: %2").arg(queue.name, output);
        }
        // The default is set by a separate call once the queue exists. If several queues are
        // marked, the last one stays the default.
        if (queue.isDefault &&
            !RunClient(Socket(), QStringLiteral("lpadmin"), {QStringLiteral("-d"), queue.name}, &output)) {
            return QStringLiteral("lpadmin refused the default %1: %2").arg(queue.name, output);
        }
    }
    return {};
}

bool TPrivateCups::WaitUntilIdle(int seconds) const {
    QElapsedTimer waited;
    waited.start();
    // Jobs have to be submitted before this wait, since a server without jobs counts as idle at
    // once. With 0 seconds the answer is false without asking.
    while (waited.elapsed() < seconds * 1000) {
        QString jobs;
        // An lpstat that fails is not taken as idle but asked again, until the time is up.
        if (RunClient(Socket(), QStringLiteral("lpstat"), {QStringLiteral("-o")}, &jobs) && jobs.trimmed().isEmpty()) {
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

TPrivateCups::~TPrivateCups() {
    // The test matters beyond tidiness: kill with -1 would signal every process the user may
    // signal. Waiting for the end collects the child and makes sure the server is gone before
    // m_dir is destroyed, which happens after this body.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}
