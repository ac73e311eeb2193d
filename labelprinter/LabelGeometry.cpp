/*
 * Converts template measures to printer dots and places the barcode down the label, leaving the
 * choice of module width to FitModuleDots.
 */
#include "labelprinter/LabelGeometry.h"

#include "labelprinter/LabelBarcode.h"

#include <algorithm>
#include <cmath>

double MmToDots(double mm, int dotsPerInch) {
    return mm * dotsPerInch / 25.4;
}

double TemplatePixelsToDots(double pixels, int dotsPerInch) {
    return pixels * dotsPerInch / 96.0;
}

std::optional<TBarcodeSpan> PlaceBarcode(int symbolModules, int dotsPerInch, int pageHeightDots) {
    // A tiny tolerance keeps 5.0 mm at 254 dpi (exactly 50 dots) from rounding up to 51 through float error.
    const int firstDot = static_cast<int>(std::ceil(MmToDots(LabelTemplate::BarcodeBox.top, dotsPerInch) - 1e-9));
    // Rounded down, as the start is rounded up, so that the span never claims a partly covered
    // dot.
    const int labelEndDot = std::min(
        static_cast<int>(std::floor(MmToDots(LabelTemplate::PageHeightMm, dotsPerInch) + 1e-9)), pageHeightDots);
    const int moduleDots = FitModuleDots(symbolModules, labelEndDot - firstDot, dotsPerInch);
    if (moduleDots == 0) {
        return std::nullopt;
    }
    TBarcodeSpan span;
    span.moduleDots = moduleDots;
    span.quietStartDot = firstDot;
    // With 90 modules at 300 dpi on a 283-dot page, firstDot is 60 and moduleDots 2: bars run from
    // 80 to 260, and the second quiet zone ends at 280.
    span.barsStartDot = firstDot + QuietZoneModules * moduleDots;
    span.barsEndDot = span.barsStartDot + symbolModules * moduleDots;
    return span;
}
