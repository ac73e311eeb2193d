#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The data a DYMO LabelWriter receives, read back into the picture it prints: each raster line is one row of
// dots across the print head, lines follow each other along the label's length.
struct TLabelWriterPage {
    QString problem;           // empty when the stream was understood to its end
    int labelLengthLines = -1; // from ESC L, the label length the driver announced
    int lines = 0;             // raster lines sent, skipped lines included
    int widestLineDots = 0;    // dot tab plus data, in dots
    int formFeeds = 0;         // ESC E (next label) and ESC G (short feed) seen
    QImage picture;            // white background, black dots; lines x widest line
};

[[nodiscard]] TLabelWriterPage ReadLabelWriterStream(const QByteArray& stream);
