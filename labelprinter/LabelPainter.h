#pragma once

#include "labelprinter/LabelGeometry.h"

#include <QSize>
#include <QString>
#include <Qt>

#include <optional>
#include <vector>

class QPainter;

// The size a turned text is drawn at: the template's 12 pt when the text fits its box as the template lays
// it out; else the largest smaller one down to 5 pt at which it fits, laid out in the part of the box that
// is on the page; `cut` when not even that fits and the text keeps only its beginning.
struct TTextFit {
    double pixels = LabelTemplate::TextPixels;
    bool cut = false;

    [[nodiscard]] bool Shrunk() const { return pixels < LabelTemplate::TextPixels; }
};

// Fits the text of the DATE or RES box. Fitting means: on one line (or on lines that all lie inside the
// box), with every letter inside the part of the box that is on the page (`pageDots` at `dotsPerInch`).
// The DATE box reaches past the label's end, so a long PROD centred in it would lose its first letters.
[[nodiscard]] TTextFit FitTurnedText(const QString& text, const LabelTemplate::TBoxMm& box, Qt::Alignment alignment,
                                     int dotsPerInch, QSize pageDots);

// Everything one label shows, resolved and fitted for one device.
struct TLabelDrawing {
    QString serialText;        // the human-readable line along the bars, the serial as given
    QString prod;              // text field DATE
    QString res;               // text field RES
    TTextFit prodFit;          // the size DATE's text is drawn at
    TTextFit resFit;           // the size RES's text is drawn at
    std::vector<bool> modules; // the barcode's modules, start character first; empty: no barcode
    TBarcodeSpan span;         // where the modules go, valid when `modules` is not empty
    int dotsPerInch = 300;     // the device's dots: painter coordinates are these dots
    QSize pageDots;            // the page the device really has, in dots
};

// The alignments of the two turned texts in their boxes.
inline constexpr Qt::Alignment DateAlignment = Qt::AlignHCenter | Qt::AlignTop;
inline constexpr Qt::Alignment ResAlignment = Qt::AlignCenter;

// Paints the label on a painter whose coordinates are the device's dots with the origin at the page's top
// left corner. Texts and barcode are turned a quarter turn counter-clockwise and read upwards.
void DrawLabel(QPainter& painter, const TLabelDrawing& drawing);
