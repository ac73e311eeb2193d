/*
 * Walks a byte stream for the printer once from front to back, moving one read position over
 * commands and raster rows, and then draws the collected rows as a picture. ESC B and ESC D set
 * the left offset and the data width, and a row uses the values in force when it is read. Rows
 * stay bit vectors of differing lengths until the end, since the picture's size is known only
 * then. The first problem ends the reading, but the rows gathered so far are still drawn and
 * returned with it.
 */
#include "tests/labelprinter/DymoRaster.h"

#include <algorithm>
#include <vector>

namespace {

constexpr char Esc = 0x1b;
constexpr char Syn = 0x16; // one line of print data, bytes-per-line bytes, most significant bit leftmost
constexpr char Etb = 0x17; // one line run-length coded: per byte bit 7 the colour, bits 0-6 the run less one

} // namespace

// An empty stream is no problem: it gives zero lines and a white picture of 1 x 1.
TLabelWriterPage ReadLabelWriterStream(const QByteArray& stream) {
    TLabelWriterPage page;
    std::vector<std::vector<bool>> lines;
    int dotTabBytes = 0;
    int bytesPerLine = 0;
    // Where char is signed, a parameter of 0x80 or more would turn negative without this cast.
    auto byteAt = [&](qsizetype i) { return static_cast<unsigned char>(stream.at(i)); };

    qsizetype i = 0;
    while (i < stream.size() && page.problem.isEmpty()) {
        const char c = stream.at(i);
        if (c == Esc) {
            if (i + 1 >= stream.size()) {
                page.problem = QStringLiteral("stream ends in a command");
                break;
            }
            const char command = stream.at(i + 1);
            // Counts ESC, the letter and the parameters: at i = 10 with two parameters the stream
            // must hold at least 14 bytes. The cases advance i even after a failure, but the loop
            // condition sees the problem before another byte is read.
            auto needs = [&](int count) {
                if (i + 2 + count > stream.size()) {
                    page.problem = QStringLiteral("command %1 cut short").arg(QLatin1Char(command));
                    return false;
                }
                return true;
            };
            switch (command) {
            case Esc: // the driver's resynchronisation run of ESCs
                // Moves by one byte only, because the second ESC may itself open a command: ESC
                // ESC E is a skipped ESC followed by ESC E.
                i += 1;
                continue;
            case 'B':
                if (needs(1)) {
                    dotTabBytes = byteAt(i + 2);
                }
                i += 3;
                break;
            case 'D':
                if (needs(1)) {
                    bytesPerLine = byteAt(i + 2);
                }
                i += 3;
                break;
            case 'L':
                if (needs(2)) {
                    // High byte first: 3 and 33 give 3 * 256 + 33 = 801 lines.
                    page.labelLengthLines = byteAt(i + 2) * 256 + byteAt(i + 3);
                }
                i += 4;
                break;
            case 'Q': // print head position
                i += 4;
                break;
            case 'f': // ESC f 1 n: feed n blank lines
                if (needs(2)) {
                    // A fed line is a row without dots: it adds to the height but not to the
                    // widest line.
                    for (int n = 0; n < byteAt(i + 3); ++n) {
                        lines.emplace_back();
                    }
                }
                i += 4;
                break;
            case 'E':
            case 'G':
                ++page.formFeeds;
                i += 2;
                break;
            case '@': // reset
            case 'A': // status request
            case 'h': // text quality
            case 'i': // barcode and graphics quality
            case 'c': // densities
            case 'd':
            case 'e':
            case 'g':
                i += 2;
                break;
            default:
                page.problem = QStringLiteral("unknown command ESC %1").arg(QLatin1Char(command));
                break;
            }
        } else if (c == Syn) {
            if (i + 1 + bytesPerLine > stream.size()) {
                page.problem = QStringLiteral("line cut short");
                break;
            }
            // The dot tab comes first as white dots, eight to a byte: a tab of 1 and 84 data bytes
            // make a row of 8 + 672 = 680 dots.
            std::vector<bool> line(static_cast<std::size_t>(dotTabBytes * 8), false);
            for (int b = 0; b < bytesPerLine; ++b) {
                for (int bit = 7; bit >= 0; --bit) {
                    line.push_back(((byteAt(i + 1 + b) >> bit) & 1) != 0);
                }
            }
            lines.push_back(std::move(line));
            i += 1 + bytesPerLine;
        } else if (c == Etb) {
            std::vector<bool> line(static_cast<std::size_t>(dotTabBytes * 8), false);
            const std::size_t end = line.size() + static_cast<std::size_t>(bytesPerLine * 8);
            ++i;
            while (line.size() < end && i < stream.size()) {
                const unsigned char run = byteAt(i++);
                // 0x87 adds eight black dots, 0x07 eight white ones and 0x80 a single black one.
                line.insert(line.end(), static_cast<std::size_t>((run & 0x7f) + 1), (run & 0x80) != 0);
            }
            // Catches both a last run that passes the end of the row and a stream that stops
            // before it.
            if (line.size() != end) {
                page.problem = QStringLiteral("compressed line of the wrong length");
            }
            lines.push_back(std::move(line));
        } else {
            page.problem = QStringLiteral("unexpected byte %1").arg(static_cast<int>(byteAt(i)));
        }
    }

    page.lines = static_cast<int>(lines.size());
    for (const auto& line : lines) {
        page.widestLineDots = std::max(page.widestLineDots, static_cast<int>(line.size()));
    }
    // The driver leaves out blank lines at the label's end: the announced length covers them.
    const int height = std::max({page.lines, page.labelLengthLines, 1});
    // Both sides are at least 1, as a QImage with a zero side is null. Rows shorter than the
    // widest keep the white fill on their right.
    page.picture = QImage(std::max(page.widestLineDots, 1), height, QImage::Format_Grayscale8);
    page.picture.fill(Qt::white);
    for (int y = 0; y < page.lines; ++y) {
        const auto& line = lines[static_cast<std::size_t>(y)];
        for (int x = 0; x < static_cast<int>(line.size()); ++x) {
            if (line[static_cast<std::size_t>(x)]) {
                page.picture.setPixel(x, y, qRgb(0, 0, 0));
            }
        }
    }
    return page;
}
