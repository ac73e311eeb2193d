#include "LabelPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QFont ArialOfPixels(double templatePixels) {
    // The template's sizes are pixels at 96 per inch; as points they are device independent.
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(templatePixels * 72.0 / 96.0);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QRectF BoxInDots(const LabelTemplate::TBoxMm& box, int dotsPerInch) {
    return {MmToDots(box.left, dotsPerInch), MmToDots(box.top, dotsPerInch), MmToDots(box.width, dotsPerInch),
            MmToDots(box.height, dotsPerInch)};
}

// Turns the painter so that x runs up the page from the box's bottom left corner and y runs to the right:
// the frame in which a text turned counter-clockwise is laid out. Returns the box in that frame.
QRectF TurnIntoBox(QPainter& painter, const QRectF& boxOnPage) {
    painter.translate(boxOnPage.left(), boxOnPage.bottom());
    painter.rotate(-90.0);
    return {0.0, 0.0, boxOnPage.height(), boxOnPage.width()};
}

void DrawTurnedText(QPainter& painter, const LabelTemplate::TBoxMm& box, const QString& text, Qt::Alignment alignment,
                    int dotsPerInch) {
    if (text.isEmpty()) {
        return;
    }
    painter.save();
    const QRectF frame = TurnIntoBox(painter, BoxInDots(box, dotsPerInch));
    painter.setClipRect(frame, Qt::IntersectClip);
    painter.setFont(ArialOfPixels(LabelTemplate::TextPixels));
    painter.setPen(Qt::black);
    const double along = TemplatePixelsToDots(LabelTemplate::InsetAlongPixels, dotsPerInch);
    const double across = TemplatePixelsToDots(LabelTemplate::InsetAcrossPixels, dotsPerInch);
    painter.drawText(frame.adjusted(along, across, -along, -across), static_cast<int>(alignment) | Qt::TextWordWrap,
                     text);
    painter.restore();
}

// A bar edge drawn exactly on the border between two dots is a tie that rasterisers break differently.
// Ghostscript, which CUPS uses to rasterise for the LabelWriter, paints every dot a fill touches, and it
// lays the page's bottom edge on a dot border: the page is 68 pt, 283 1/3 dots, so every edge lands a third
// of a dot above where poppler, which starts at the top, puts it. Exact edges gave 3-dot bars and 1-dot
// spaces for a 2-dot module. Pulled in by 0.4 dot, both edges of a bar stay inside the dots it is meant to
// cover under either placement and under the any-part and centre-of-dot rules alike, so the bars keep
// their whole dots.
constexpr double BarEdgeInset = 0.4;

void DrawBarcode(QPainter& painter, const TLabelDrawing& drawing) {
    const int dpi = drawing.dotsPerInch;
    const QFont textFont = ArialOfPixels(LabelTemplate::BarcodeTextPixels);
    const double textHeight = QFontMetricsF(textFont, painter.device()).height();

    // Across the label the box reaches past the page's right edge: what does not fit on the label is lost,
    // so the text ends at the label's edge and the bars take what is left of the box.
    const double boxLeft = MmToDots(LabelTemplate::BarcodeBox.left, dpi);
    const double acrossEnd =
        std::min({MmToDots(LabelTemplate::BarcodeBox.left + LabelTemplate::BarcodeBox.width, dpi),
                  MmToDots(LabelTemplate::PageWidthMm, dpi), static_cast<double>(drawing.pageDots.width())});
    const double textTop = acrossEnd - textHeight;
    const int barsLeft = static_cast<int>(std::ceil(boxLeft));
    const int barsRight = static_cast<int>(std::floor(textTop));

    // Module 0 (the start character) lies at the bottom: turned counter-clockwise, the code reads upwards.
    // Runs of bar modules are filled as one rectangle of whole dots.
    const TBarcodeSpan& span = drawing.span;
    const int count = static_cast<int>(drawing.modules.size());
    for (int first = 0; first < count;) {
        if (!drawing.modules[static_cast<std::size_t>(first)]) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < count && drawing.modules[static_cast<std::size_t>(last + 1)]) {
            ++last;
        }
        const int top = span.barsEndDot - (last + 1) * span.moduleDots;
        const int bottom = span.barsEndDot - first * span.moduleDots;
        painter.fillRect(QRectF(barsLeft, top + BarEdgeInset, barsRight - barsLeft, bottom - top - 2 * BarEdgeInset),
                         Qt::black);
        first = last + 1;
    }

    painter.save();
    const QRectF textOnPage(textTop, span.barsStartDot, acrossEnd - textTop, span.barsEndDot - span.barsStartDot);
    const QRectF frame = TurnIntoBox(painter, textOnPage);
    painter.setFont(textFont);
    painter.setPen(Qt::black);
    painter.drawText(frame, Qt::AlignHCenter | Qt::AlignTop, drawing.serialText);
    painter.restore();
}

} // namespace

void DrawLabel(QPainter& painter, const TLabelDrawing& drawing) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    DrawTurnedText(painter, LabelTemplate::DateBox, drawing.prod, Qt::AlignHCenter | Qt::AlignTop, drawing.dotsPerInch);
    DrawTurnedText(painter, LabelTemplate::ResBox, drawing.res, Qt::AlignCenter, drawing.dotsPerInch);
    if (!drawing.modules.empty()) {
        DrawBarcode(painter, drawing);
    }
}
