#pragma once

#include <QObject>
#include <QString>

// For automated tests of the program as a whole, which cannot see its windows under the offscreen platform
// nor press a key in them: with the environment variable ETIQOR_WINDOW_LOG naming a file, every window the
// program shows is written to that file, one line each, and is closed at once (a message box answered with
// OK), as the operator would close it. Without the variable nothing of this is installed.
class TWindowLog : public QObject {
public:
    explicit TWindowLog(QString path, QObject* parent = nullptr);

    // Installs the log on the application when the environment asks for it.
    static void InstallFromEnvironment(QObject* application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Append(const QString& line) const;

    QString m_path;
};
