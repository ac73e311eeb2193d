#pragma once

#include <QString>

#include <vector>

// The label printer's name as the print system shows it on Windows. A CUPS queue name cannot hold blanks,
// so the queue may carry it as its description or with underscores in its name.
inline constexpr char LabelPrinterName[] = "DYMO LabelWriter 400";

struct TPrinterEntry {
    QString name;        // the queue name
    QString description; // what the print system shows as the printer's description (CUPS printer-info)
};

// The label printer when one is installed, else `defaultPrinter` (empty when there is none either).
[[nodiscard]] QString ChooseLabelPrinter(const std::vector<TPrinterEntry>& printers, const QString& defaultPrinter);
