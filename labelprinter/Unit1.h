#pragma once

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;

// The label program's window: shows the serial while the one label is printed, then closes itself.
class TReportForm : public QWidget {
public:
    // `arguments` without the program's own path, as the system passed them; `outputPath` empty for the
    // printer, else a .pdf/.png file; `settingsPath` empty when no Etiqor.ini was found.
    TReportForm(const QString& settingsPath, const std::vector<std::string>& arguments, QString outputPath,
                QWidget* parent = nullptr);

    // Started by the station (or with nothing to show on): a failure shows no box, its reason goes to
    // standard error only, for the station to show.
    void SetHidden(bool hidden) { m_hidden = hidden; }

    // Prepares and prints the label. On success the window's close is posted; on failure the reason goes to
    // standard error and, unless hidden, the error box, and the window stays open. True on success.
    bool FormCreate();

    [[nodiscard]] QLabel* Label1() const { return m_label1; }

private:
    [[nodiscard]] QString Variable(const QString& name) const;
    static void Warn(const QString& message);
    void ShowError(const QString& message);

    QString m_settingsPath;
    QString m_serial;
    QString m_outputPath;
    QLabel* m_label1;
    bool m_hidden = false;
};
