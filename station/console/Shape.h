#pragma once

#include <QColor>
#include <QWidget>

// A filled rectangle with a thin border: the test indicators and the serial-number lamp.
class TShape : public QWidget {
public:
    explicit TShape(QWidget* parent = nullptr);

    void SetBrush(const QColor& colour);
    [[nodiscard]] QColor Brush() const { return m_brush; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_brush{192, 192, 192};
};
