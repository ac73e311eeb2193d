#pragma once

#include <QWidget>

class TDriftWatch;

// The last boards' currents of this stand as a small chart beside the readouts: the specified
// limits (violet, dotted), the recent boards' control limits (red, dashed) and centre (green),
// and a point beyond either in red. It draws what the watch holds; it decides nothing.
class TDriftChart : public QWidget {
public:
    explicit TDriftChart(const TDriftWatch& watch, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TDriftWatch& m_watch;
};
