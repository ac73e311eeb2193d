#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Where a label goes: the label printer (or the default one), or a file for preview and archive.
enum class TOutputKind { Printer, Pdf, Png, Unsupported };

// The kind named by the file path of the environment variable ETIQOR_OUTPUT; an empty path means the printer.
[[nodiscard]] TOutputKind OutputKindFor(const QString& outputPath);

// Files are drawn at the dots of the label printer, so that a preview shows the bars the printer makes.
inline constexpr int FileDotsPerInch = 300;

enum class TOutputError { None, NoPrinter, UnsupportedOutput, BarcodeTooLong, CannotStart, CannotFinish };

struct TPrintResult {
    TOutputError error = TOutputError::None;
    QStringList cutTexts; // the variables ("PROD", "RES") whose text was cut, too long even at the smallest size
};

struct TLabelContent {
    QString serialText;
    QString prod;
    QString res;
    std::vector<bool> modules; // empty: the label has no barcode
};

class TLabelOutput {
public:
    // Chooses the device at once: the file named by `outputPath`, else the label printer, else the default.
    explicit TLabelOutput(QString outputPath);

    [[nodiscard]] TOutputKind Kind() const { return m_kind; }
    // The printer's queue name or the file's path; empty when no printer is installed at all.
    [[nodiscard]] const QString& DeviceName() const { return m_deviceName; }

    // Prints one copy of the label, without a dialog. Nothing reaches the device when the barcode cannot be
    // fitted to its dots.
    [[nodiscard]] TPrintResult Print(const TLabelContent& content) const;

private:
    TOutputKind m_kind;
    QString m_deviceName;
};
