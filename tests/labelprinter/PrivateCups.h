#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// A cupsd of its own under a temporary folder: own configuration, spool and a local socket, no network
// port, so it neither sees nor disturbs the machine's print system. Its one queue is a DYMO LabelWriter 400
// (Debian's PPD) that writes the printer's data to a file instead of a USB port.
class TPrivateCups {
public:
    TPrivateCups();
    ~TPrivateCups();
    TPrivateCups(const TPrivateCups&) = delete;
    TPrivateCups& operator=(const TPrivateCups&) = delete;

    // Empty when the server runs with its queue; otherwise why not.
    [[nodiscard]] const QString& Problem() const { return m_problem; }
    // The value for CUPS_SERVER.
    [[nodiscard]] QString Socket() const { return m_dir.filePath(QStringLiteral("cups.sock")); }
    // What the printer would have received for the last finished job.
    [[nodiscard]] QString DeviceFile() const { return m_dir.filePath(QStringLiteral("device/label.prn")); }
    [[nodiscard]] QString ErrorLog() const { return m_dir.filePath(QStringLiteral("log/error_log")); }

    // Waits until the queue has no job left; false if that does not happen within `seconds`.
    [[nodiscard]] bool WaitUntilIdle(int seconds) const;

    static constexpr char QueueName[] = "DYMO_LabelWriter_400";
    static constexpr char QueueDescription[] = "DYMO LabelWriter 400";

private:
    [[nodiscard]] QString Start();

    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    QString m_problem;
};
