#include "labelprinter/LabelPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QMarginsF>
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

// A text box in its turned frame: the whole box, the box less its insets (where the template lays the text
// out) and the part of that which lies on the page, the page's edges kept at the same insets.
struct TTurnedBox {
    QRectF frame;
    QRectF inner;
    QRectF visible;
};

TTurnedBox TurnedBox(const LabelTemplate::TBoxMm& box, int dotsPerInch, QSize pageDots) {
    const QRectF onPage = BoxInDots(box, dotsPerInch);
    const double along = TemplatePixelsToDots(LabelTemplate::InsetAlongPixels, dotsPerInch);
    const double across = TemplatePixelsToDots(LabelTemplate::InsetAcrossPixels, dotsPerInch);
    const QMarginsF insets(along, across, along, across);
    TTurnedBox turned;
    turned.frame = QRectF(0.0, 0.0, onPage.height(), onPage.width());
    turned.inner = turned.frame.marginsRemoved(insets);
    const QRectF pageTurned(onPage.bottom() - pageDots.height(), -onPage.left(), pageDots.height(), pageDots.width());
    turned.visible = turned.inner.intersected(pageTurned.marginsRemoved(insets));
    return turned;
}

// Whether the text, laid out in `layout` with its alignment and word wrap, keeps every letter inside the
// visible part of its box. One line is always taken across, as the template has it: its 12 pt line is as
// deep as the box.
bool Fits(const QFontMetricsF& metrics, const QRectF& layout, const QRectF& visible, Qt::Alignment alignment,
          const QString& text) {
    const QRectF needed = metrics.boundingRect(layout, static_cast<int>(alignment) | Qt::TextWordWrap, text);
    constexpr double slack = 0.5; // dots: rounding of the layout
    const bool alongFits = needed.left() >= visible.left() - slack && needed.right() <= visible.right() + slack;
    const bool oneLine = needed.height() < 1.5 * metrics.lineSpacing();
    const bool acrossFits =
        oneLine || (needed.top() >= visible.top() - slack && needed.bottom() <= visible.bottom() + slack);
    return alongFits && acrossFits;
}

void DrawTurnedText(QPainter& painter, const LabelTemplate::TBoxMm& box, const QString& text, const TTextFit& fit,
                    Qt::Alignment alignment, const TLabelDrawing& drawing) {
    if (text.isEmpty()) {
        return;
    }
    painter.save();
    const TTurnedBox turned = TurnedBox(box, drawing.dotsPerInch, drawing.pageDots);
    TurnIntoBox(painter, BoxInDots(box, drawing.dotsPerInch));
    painter.setClipRect(turned.frame, Qt::IntersectClip);
    painter.setFont(ArialOfPixels(fit.pixels));
    painter.setPen(Qt::black);
    if (fit.cut) {
        // What cannot be shown whole keeps its beginning: one line from the visible start of the box.
        painter.drawText(turned.visible, static_cast<int>(Qt::AlignLeft | (alignment & Qt::AlignVertical_Mask)), text);
    } else {
        painter.drawText(fit.Shrunk() ? turned.visible : turned.inner, static_cast<int>(alignment) | Qt::TextWordWrap,
                         text);
    }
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

TTextFit FitTurnedText(const QString& text, const LabelTemplate::TBoxMm& box, Qt::Alignment alignment, int dotsPerInch,
                       QSize pageDots) {
    if (text.isEmpty()) {
        return {};
    }
    // Measured on the device's own dots, as the text will be drawn.
    QImage probe(1, 1, QImage::Format_RGB32);
    const int dotsPerMetre = static_cast<int>(std::lround(dotsPerInch / 0.0254));
    probe.setDotsPerMeterX(dotsPerMetre);
    probe.setDotsPerMeterY(dotsPerMetre);
    const TTurnedBox turned = TurnedBox(box, dotsPerInch, pageDots);
    const QFontMetricsF templateSize(ArialOfPixels(LabelTemplate::TextPixels), &probe);
    if (Fits(templateSize, turned.inner, turned.visible, alignment, text)) {
        return {};
    }
    // Smaller sizes are laid out in what the label shows of the box, not in the whole box.
    for (double pixels = LabelTemplate::TextPixels - LabelTemplate::TextPixelsStep;
         pixels >= LabelTemplate::SmallestTextPixels - 1e-9; pixels -= LabelTemplate::TextPixelsStep) {
        if (Fits(QFontMetricsF(ArialOfPixels(pixels), &probe), turned.visible, turned.visible, alignment, text)) {
            return {pixels, false};
        }
    }
    return {LabelTemplate::SmallestTextPixels, true};
}

void DrawLabel(QPainter& painter, const TLabelDrawing& drawing) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    DrawTurnedText(painter, LabelTemplate::DateBox, drawing.prod, drawing.prodFit, DateAlignment, drawing);
    DrawTurnedText(painter, LabelTemplate::ResBox, drawing.res, drawing.resFit, ResAlignment, drawing);
    if (!drawing.modules.empty()) {
        DrawBarcode(painter, drawing);
    }
}
