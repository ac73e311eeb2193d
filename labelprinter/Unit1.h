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
    // printer, else a .pdf/.png file.
    TReportForm(const QString& settingsPath, const std::vector<std::string>& arguments, QString outputPath,
                QWidget* parent = nullptr);

    // Prepares and prints the label. On success the window's close is posted; on failure the reason goes to
    // standard error and the error box, and the window stays open. True on success.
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
};
