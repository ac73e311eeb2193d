#pragma once

#include <QWidget>

class TDriftWatch;

// The last boards' currents of this stand as a small chart beside the readouts: the specified
// limits (violet, dotted), the recent boards' control limits (red, dashed) and centre (green),
// and a point beyond either in red. It draws what the watch holds; it decides nothing.
class TDriftChart : public QWidget {
public:
    explicit TDriftChart(const TDriftWatch& watch, QWidget* parent = nullptr);

    // The designed size, which the window's row gives it wherever the screen has room.
    [[nodiscard]] QSize sizeHint() const override { return {176, 121}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TDriftWatch& m_watch;
};
