#include "labelprinter/LabelOutput.h"

#include "labelprinter/LabelGeometry.h"
#include "labelprinter/LabelPainter.h"
#include "labelprinter/PrinterChoice.h"

#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

std::vector<TPrinterEntry> InstalledPrinters() {
    std::vector<TPrinterEntry> printers;
    const QList<QPrinterInfo> available = QPrinterInfo::availablePrinters();
    for (const QPrinterInfo& info : available) {
        printers.push_back({info.printerName(), info.description()});
    }
    return printers;
}

QPageLayout LabelPageLayout() {
    const QPageSize size(QSizeF(LabelTemplate::PageWidthMm, LabelTemplate::PageHeightMm), QPageSize::Millimeter,
                         QStringLiteral("Label 26x24mm"), QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter, QMarginsF());
}

std::optional<TLabelDrawing> Fit(const TLabelContent& content, int dotsPerInch, QSize pageDots) {
    TLabelDrawing drawing;
    drawing.serialText = content.serialText;
    drawing.prod = content.prod;
    drawing.res = content.res;
    drawing.dotsPerInch = dotsPerInch;
    drawing.pageDots = pageDots;
    drawing.prodFit = FitTurnedText(content.prod, LabelTemplate::DateBox, DateAlignment, dotsPerInch, pageDots);
    drawing.resFit = FitTurnedText(content.res, LabelTemplate::ResBox, ResAlignment, dotsPerInch, pageDots);
    if (!content.modules.empty()) {
        const std::optional<TBarcodeSpan> span =
            PlaceBarcode(static_cast<int>(content.modules.size()), dotsPerInch, pageDots.height());
        if (!span) {
            return std::nullopt;
        }
        drawing.modules = content.modules;
        drawing.span = *span;
    }
    return drawing;
}

// Qt hands a page size the printer does not list to CUPS as "media=Custom.26x24mm", and CUPS then takes
// any listed size within 5 points of it instead (the DYMO's 1 x 1 inch label for this one), which shifts
// and rescales the page. A PageSize of the custom form makes the driver rasterise exactly our page.
// The key is Qt's own property for CUPS options (a flat list of name, value pairs), the one its print
// dialog uses; Qt does not export a name for it.
[[maybe_unused]] void AskForExactPageSize(QPrinter& printer) {
    const auto cupsOptions = static_cast<QPrintEngine::PrintEnginePropertyKey>(0xfe00);
    const QSizeF points = LabelPageLayout().fullRectPoints().size();
    printer.printEngine()->setProperty(
        cupsOptions, QStringList{QStringLiteral("PageSize"),
                                 QStringLiteral("Custom.%1x%2").arg(points.width()).arg(points.height())});
}

TPrintResult Drawn(const TLabelDrawing& drawing, TOutputError error) {
    TPrintResult result;
    result.error = error;
    if (drawing.prodFit.cut) {
        result.cutTexts << QStringLiteral("PROD");
    }
    if (drawing.resFit.cut) {
        result.cutTexts << QStringLiteral("RES");
    }
    return result;
}

TPrintResult PrintOn(QPrinter& printer, const TLabelContent& content) {
    printer.setFullPage(true);
    if (!printer.setPageLayout(LabelPageLayout())) {
        return {TOutputError::CannotStart, {}};
    }
    printer.setCopyCount(1);
    printer.setDocName(QStringLiteral("EtiqorR ") + content.serialText);
    const int dpi = printer.resolution();
    const std::optional<TLabelDrawing> drawing = Fit(content, dpi, QSize(printer.width(), printer.height()));
    if (!drawing) {
        return {TOutputError::BarcodeTooLong, {}};
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        return {TOutputError::CannotStart, {}};
    }
    DrawLabel(painter, *drawing);
    // For a printer, end() is where the page is handed to the print system; it reports a refusal.
    return Drawn(*drawing, painter.end() ? TOutputError::None : TOutputError::CannotFinish);
}

TPrintResult PrintToImage(const QString& path, const TLabelContent& content) {
    const int width = static_cast<int>(std::lround(MmToDots(LabelTemplate::PageWidthMm, FileDotsPerInch)));
    const int height = static_cast<int>(std::lround(MmToDots(LabelTemplate::PageHeightMm, FileDotsPerInch)));
    const std::optional<TLabelDrawing> drawing = Fit(content, FileDotsPerInch, QSize(width, height));
    if (!drawing) {
        return {TOutputError::BarcodeTooLong, {}};
    }
    QImage image(width, height, QImage::Format_RGB32);
    const int dotsPerMetre = static_cast<int>(std::lround(FileDotsPerInch / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawLabel(painter, *drawing);
    painter.end();
    return Drawn(*drawing, image.save(path, "PNG") ? TOutputError::None : TOutputError::CannotFinish);
}

} // namespace

TOutputKind OutputKindFor(const QString& outputPath) {
    if (outputPath.isEmpty()) {
        return TOutputKind::Printer;
    }
    const QString suffix = QFileInfo(outputPath).suffix();
    if (suffix.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        return TOutputKind::Pdf;
    }
    if (suffix.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0) {
        return TOutputKind::Png;
    }
    return TOutputKind::Unsupported;
}

TLabelOutput::TLabelOutput(QString outputPath) : m_kind(OutputKindFor(outputPath)), m_deviceName(outputPath) {
    if (m_kind == TOutputKind::Printer) {
        m_deviceName = ChooseLabelPrinter(InstalledPrinters(), QPrinterInfo::defaultPrinterName());
    }
}

TPrintResult TLabelOutput::Print(const TLabelContent& content) const {
    switch (m_kind) {
    case TOutputKind::Unsupported:
        return {TOutputError::UnsupportedOutput, {}};
    case TOutputKind::Png:
        return PrintToImage(m_deviceName, content);
    case TOutputKind::Pdf: {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_deviceName);
        printer.setResolution(FileDotsPerInch);
        return PrintOn(printer, content);
    }
    case TOutputKind::Printer: {
        if (m_deviceName.isEmpty()) {
            return {TOutputError::NoPrinter, {}};
        }
        const QPrinterInfo info = QPrinterInfo::printerInfo(m_deviceName);
        QPrinter printer(info, QPrinter::HighResolution);
        if (!printer.isValid() || printer.outputFormat() != QPrinter::NativeFormat) {
            return {TOutputError::NoPrinter, {}};
        }
        // Qt draws for CUPS at 1200 dpi whatever the printer has; the bars must be laid out on the dots of
        // the printer itself (300 for the LabelWriter), or their edges fall between its dots.
        const QList<int> resolutions = info.supportedResolutions();
        if (!resolutions.isEmpty()) {
            printer.setResolution(*std::max_element(resolutions.cbegin(), resolutions.cend()));
        }
#ifndef Q_OS_WIN
        // The Windows spooler takes the page size from the printer settings Qt fills in (a user size).
        AskForExactPageSize(printer);
#endif
        return PrintOn(printer, content);
    }
    }
    return {TOutputError::UnsupportedOutput, {}};
}
