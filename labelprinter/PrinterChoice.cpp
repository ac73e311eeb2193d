/*
 * Picks the print queue for the label: the first entry that matches the label printer's name wins,
 * and without a match the default printer is handed back as given.
 */
#include "labelprinter/PrinterChoice.h"

#include <algorithm>

namespace {

// Printer names compare without regard to case both on Windows and in CUPS.
bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsLabelPrinter(const TPrinterEntry& printer) {
    const QString wanted = QString::fromLatin1(LabelPrinterName);
    QString queueSpelling = wanted;
    queueSpelling.replace(QLatin1Char(' '), QLatin1Char('_'));
    // Only the queue name is also tried with underscores, as a description can hold blanks.
    return SameName(printer.name, wanted) || SameName(printer.name, queueSpelling) ||
           SameName(printer.description, wanted);
}

} // namespace

QString ChooseLabelPrinter(const std::vector<TPrinterEntry>& printers, const QString& defaultPrinter) {
    const auto found = std::find_if(printers.cbegin(), printers.cend(), IsLabelPrinter);
    return found != printers.cend() ? found->name : defaultPrinter;
}
