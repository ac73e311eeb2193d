/*
 * Paints two icons with QPainter, each call starting from a fresh transparent square and laying
 * the background shape down first, the details over it. Both need a QGuiApplication to exist, as
 * QPixmap does, so neither can serve a static initialiser.
 */
#include "console/DialogIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int IconSize = 48;

QPixmap blank() {
    QPixmap pixmap(IconSize, IconSize);
    // A new pixmap's contents are undefined until it is filled, so stray pixels could show around
    // the shapes without this.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QIcon OkIcon() {
    QPixmap pixmap = blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2E, 0x9D, 0x4F));
    painter.drawEllipse(QRectF(3, 3, 42, 42));
    QPainterPath tick;
    tick.moveTo(14, 25);
    tick.lineTo(21, 32);
    tick.lineTo(35, 17);
    painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    painter.end();
    return QIcon(pixmap);
}

QIcon TextInputIcon() {
    QPixmap pixmap = blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1F, 0x5F, 0xA8), 3));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(4, 13, 40, 22), 4, 4);
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 3, Qt::SolidLine, Qt::RoundCap));
    // A point under a round-capped pen 3 wide comes out as a dot; y = 24 is the box's mid-height,
    // 13 + 22 / 2.
    for (const int x : {11, 18, 25})
        painter.drawPoint(QPointF(x, 24));
    painter.setPen(QPen(QColor(0x1F, 0x5F, 0xA8), 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(33, 17), QPointF(33, 31));
    painter.end();
    return QIcon(pixmap);
}
