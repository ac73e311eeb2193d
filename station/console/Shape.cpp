#include "console/Shape.h"

#include <QPainter>

TShape::TShape(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TShape::SetBrush(const QColor& colour) {
    if (colour == m_brush)
        return;
    m_brush = colour;
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_brush);
    painter.setPen(QColor(0, 0, 0));
    // A one-pixel outline extends one past the given size; shrinking keeps the right and bottom
    // edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
