#pragma once

#include "LabelGeometry.h"

#include <QSize>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

// Everything one label shows, resolved and fitted for one device.
struct TLabelDrawing {
    QString serialText;        // the human-readable line along the bars, the serial as given
    QString prod;              // text field DATE
    QString res;               // text field RES
    std::vector<bool> modules; // the barcode's modules, start character first; empty: no barcode
    TBarcodeSpan span;         // where the modules go, valid when `modules` is not empty
    int dotsPerInch = 300;     // the device's dots: painter coordinates are these dots
    QSize pageDots;            // the page the device really has, in dots
};

// Paints the label on a painter whose coordinates are the device's dots with the origin at the page's top
// left corner. Texts and barcode are turned a quarter turn counter-clockwise and read upwards.
void DrawLabel(QPainter& painter, const TLabelDrawing& drawing);
