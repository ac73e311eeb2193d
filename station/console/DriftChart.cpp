/*
 * Paints a line chart of the watch's values straight from the watch at each paint event, with no
 * copy kept here. A paint first finds a value range that takes in the currents and whatever limits
 * exist, then draws the limit lines, the joining line and last the points, so that the points lie
 * on top. The watch is held by reference and must outlive the widget.
 */
#include "console/DriftChart.h"

#include "report/DriftWatch.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

TDriftChart::TDriftChart(const TDriftWatch& watch, QWidget* parent) : QWidget(parent), m_watch(watch) {
    setObjectName(QStringLiteral("DriftChart"));
    setToolTip(QStringLiteral("Ток последних прошедших плат стенда: допуск, контрольные границы и среднее"));
}

void TDriftChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border on pixel centres, so it is drawn whole
    // inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillRect(rect(), QColor(0xec, 0xef, 0xf1));
    p.setPen(QColor(0x90, 0xa4, 0xae));
    p.drawRect(frame);
    QFont small = font();
    small.setPointSize(8);
    p.setFont(small);
    p.setPen(QColor(0x37, 0x47, 0x4f));
    const QRectF caption = frame.adjusted(4, 2, -4, 0);
    p.drawText(caption, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Ток, мкА"));

    const auto& values = m_watch.Recent();
    const auto limits = m_watch.Limits();
    const auto& spec = m_watch.SpecLimits();
    // Leaving here keeps the dereferences below from reading the end of an empty sequence.
    if (values.empty()) {
        p.drawText(frame, Qt::AlignCenter, QStringLiteral("нет плат"));
        return;
    }
    double lo = *std::min_element(values.begin(), values.end());
    double hi = *std::max_element(values.begin(), values.end());
    if (spec) {
        lo = std::min<double>(lo, spec->first);
        hi = std::max<double>(hi, spec->second);
    }
    if (limits) {
        lo = std::min(lo, limits->lower);
        hi = std::max(hi, limits->upper);
    }
    // A flat range would make the scale divide by zero: values all 50 without limits give 49 to
    // 51, with the line at mid-height.
    if (hi - lo < 1) {
        lo -= 1;
        hi += 1;
    }
    const QRectF plot = frame.adjusted(6, 16, -6, -6);
    const auto y = [&](double v) { return plot.bottom() - (v - lo) / (hi - lo) * plot.height(); };
    // The step depends on the full window, not on the number of values, so a short history fills
    // only the left part and points keep their spacing as it grows.
    const auto x = [&](std::size_t i) {
        return plot.left() + plot.width() * static_cast<double>(i) / static_cast<double>(TDriftWatch::Window - 1);
    };
    const auto level = [&](double v, const QColor& colour, Qt::PenStyle style) {
        p.setPen(QPen(colour, 1, style));
        p.drawLine(QPointF(plot.left(), y(v)), QPointF(plot.right(), y(v)));
    };
    if (spec) {
        level(spec->first, QColor(0x7d, 0x5a, 0xb5), Qt::DotLine);
        level(spec->second, QColor(0x7d, 0x5a, 0xb5), Qt::DotLine);
    }
    if (limits) {
        level(limits->upper, QColor(0xd6, 0x20, 0x20), Qt::DashLine);
        level(limits->lower, QColor(0xd6, 0x20, 0x20), Qt::DashLine);
        level(limits->centre, QColor(0x3a, 0x9e, 0x5c), Qt::SolidLine);
    }
    // A single value makes a path with no segment; only its point below shows it. The painter
    // still has no brush here; after the points' loop it would fill the path.
    QPainterPath line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QPointF at(x(i), y(values[i]));
        if (i == 0)
            line.moveTo(at);
        else
            line.lineTo(at);
    }
    p.setPen(QPen(QColor(0x2f, 0x6d, 0xb5), 1.2));
    p.drawPath(line);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int v = values[i];
        // The comparisons are strict, so a current exactly on a limit still counts as within it.
        const bool beyond =
            (spec && (v < spec->first || v > spec->second)) || (limits && (v > limits->upper || v < limits->lower));
        p.setPen(Qt::NoPen);
        p.setBrush(beyond ? QColor(0xd6, 0x20, 0x20) : QColor(0x2f, 0x6d, 0xb5));
        p.drawEllipse(QPointF(x(i), y(v)), beyond ? 2.8 : 1.8, beyond ? 2.8 : 1.8);
    }
}
