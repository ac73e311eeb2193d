#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <vector>

// A cupsd of its own under a temporary folder: own configuration, spool and a local socket, no network
// port, so it neither sees nor disturbs the machine's print system. Its queues are DYMO LabelWriter 400s
// (Debian's PPD) that write the printer's data to files instead of a USB port.
struct TQueue {
    QString name;
    QString description;
    bool isDefault = false;
};

class TPrivateCups {
public:
    explicit TPrivateCups(const std::vector<TQueue>& queues);
    ~TPrivateCups();
    TPrivateCups(const TPrivateCups&) = delete;
    TPrivateCups& operator=(const TPrivateCups&) = delete;

    // Empty when the server runs with its queue; otherwise why not.
    [[nodiscard]] const QString& Problem() const { return m_problem; }
    // The value for CUPS_SERVER.
    [[nodiscard]] QString Socket() const { return m_dir.filePath(QStringLiteral("cups.sock")); }
    // What the queue's printer would have received for the last finished job.
    [[nodiscard]] QString DeviceFile(const QString& queue) const {
        return m_dir.filePath(QStringLiteral("device/%1.prn").arg(queue));
    }
    [[nodiscard]] QString ErrorLog() const { return m_dir.filePath(QStringLiteral("log/error_log")); }

    // Waits until the queue has no job left; false if that does not happen within `seconds`.
    [[nodiscard]] bool WaitUntilIdle(int seconds) const;

private:
    [[nodiscard]] QString Start(const std::vector<TQueue>& queues);

    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    QString m_problem;
};
