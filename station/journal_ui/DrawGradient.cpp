/*
 * Paints a vertical fade one pixel row at a time with the canvas's own pen, which stays changed
 * afterwards.
 */
#include "journal_ui/DrawGradient.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRect>

void DrawGradient(QPainter& canvas, const QRect& rect, uint32_t colour) {
    QPen pen = canvas.pen();
    pen.setWidth(1);
    int r = static_cast<int>(colour & 0xFF);
    int g = static_cast<int>((colour >> 8) & 0xFF);
    int b = static_cast<int>((colour >> 16) & 0xFF);
    const int left = rect.left();
    const int right = rect.left() + rect.width(); // one past the last pixel
    for (int i = 0; i < rect.height(); ++i) {
        pen.setColor(QColor(r, g, b));
        canvas.setPen(pen);
        // At zero width the line would run from left to left - 1 and still mark pixels.
        if (right > left)
            canvas.drawLine(left, rect.top() + i, right - 1, rect.top() + i);
        // A channel at 5 goes to 2, then to 0.
        r = r > 3 ? r - 3 : 0;
        g = g > 3 ? g - 3 : 0;
        b = b > 3 ? b - 3 : 0;
    }
}
