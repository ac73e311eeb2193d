#include "report/ControlChart.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// d2 of a moving range of two: the within standard deviation is MR̄ / d2.
constexpr double D2 = 1.128;
constexpr double LimitFactor = 2.66; // 3 / d2
constexpr size_t RunLength = 8;
// A stable process (independent points from one normal distribution) puts a point beyond
// mean ± 3 sigma with this probability, and each point is one chance.
constexpr double BeyondProbability = 0.0027;

// The expected number of runs of RunLength or more on one side in n such points, each side taken
// with probability one half, from the exact count rather than a simulation: a run starts at the
// first point with probability 2^-(L-1), and at any later point that has room for it with
// probability 2^-L (the point before it on the other side), so (n - L + 2) / 2^L in all.
double expectedRunsOf(size_t n) {
    if (n < RunLength)
        return 0.0;
    return static_cast<double>(n - RunLength + 2) / static_cast<double>(1u << RunLength);
}

int sideOf(int value, double mean) {
    if (value > mean)
        return 1;
    if (value < mean)
        return -1;
    return 0;
}

// Of every stretch, the lowest and the highest point in time order, so that a spike survives.
std::vector<TChartPoint> thinned(const std::vector<TChartPoint>& all) {
    if (all.size() <= ChartPointLimit)
        return all;
    const size_t stretches = ChartPointLimit / 2;
    std::vector<TChartPoint> out;
    out.reserve(ChartPointLimit);
    for (size_t s = 0; s < stretches; ++s) {
        // Multiplying before dividing leaves no gap or overlap: 10 points in 4 stretches split at
        // 0, 2, 5, 7 and 10. There are more points than stretches here, so no stretch is empty.
        const size_t begin = s * all.size() / stretches;
        const size_t end = (s + 1) * all.size() / stretches;
        size_t lo = begin;
        size_t hi = begin;
        for (size_t i = begin; i < end; ++i) {
            if (all[i].current < all[lo].current)
                lo = i;
            if (all[i].current > all[hi].current)
                hi = i;
        }
        out.push_back(all[std::min(lo, hi)]);
        // A flat stretch has one index for both extremes and yields a single point.
        if (lo != hi)
            out.push_back(all[std::max(lo, hi)]);
    }
    return out;
}

} // namespace

TControlChart ComputeControlChart(const std::vector<TMeasurement>& series,
                                  const std::optional<std::pair<int, int>>& specLimits) {
    TControlChart c;
    c.count = static_cast<int64_t>(series.size());
    if (series.empty())
        return c;
    double sum = 0;
    double rangeSum = 0;
    for (size_t i = 0; i < series.size(); ++i) {
        sum += series[i].second;
        // A role of the store can write any integer: two currents may lie the whole int range apart.
        if (i > 0)
            rangeSum += static_cast<double>(std::abs(int64_t{series[i].second} - int64_t{series[i - 1].second}));
    }
    c.mean = sum / static_cast<double>(series.size());
    c.movingRangeMean = series.size() > 1 ? rangeSum / static_cast<double>(series.size() - 1) : 0.0;
    c.upper = c.mean + LimitFactor * c.movingRangeMean;
    c.lower = c.mean - LimitFactor * c.movingRangeMean;

    std::vector<TChartPoint> all(series.size());
    // With a single point there is no spread to judge by: nothing is beyond its limits.
    const bool judged = series.size() > 1;
    c.expectedOutside = judged ? BeyondProbability * static_cast<double>(series.size()) : 0.0;
    c.expectedRuns = expectedRunsOf(series.size());
    for (size_t i = 0; i < series.size(); ++i) {
        TChartPoint& p = all[i];
        p.index = static_cast<int64_t>(i) + 1;
        p.time = series[i].first;
        p.current = series[i].second;
        p.outside = judged && (p.current > c.upper || p.current < c.lower);
        if (p.outside)
            ++c.pointsOutside;
    }
    size_t runStart = 0;
    for (size_t i = 0; i <= all.size(); ++i) {
        const int side = i < all.size() ? sideOf(all[i].current, c.mean) : 0;
        if (i < all.size() && side != 0 && side == sideOf(all[runStart].current, c.mean))
            continue;
        if (i - runStart >= RunLength && sideOf(all[runStart].current, c.mean) != 0) {
            ++c.runs;
            for (size_t k = runStart; k < i; ++k)
                all[k].inRun = true;
        }
        runStart = i;
    }

    if (specLimits) {
        const auto [lo, hi] = *specLimits;
        int64_t outside = 0;
        for (const TMeasurement& m : series)
            outside += (m.second < lo || m.second > hi) ? 1 : 0;
        c.shareOutsideSpec = static_cast<double>(outside) / static_cast<double>(series.size());
        const double sigma = c.movingRangeMean / D2;
        if (sigma > 0)
            c.cpk = std::min(hi - c.mean, c.mean - lo) / (3 * sigma);
    }
    c.points = thinned(all);
    return c;
}

THistogram ComputeHistogram(const std::vector<TMeasurement>& series) {
    THistogram h;
    if (series.empty())
        return h;
    int64_t lo = series.front().second;
    int64_t hi = lo;
    for (const TMeasurement& m : series) {
        lo = std::min<int64_t>(lo, m.second);
        hi = std::max<int64_t>(hi, m.second);
    }
    // In 64 bits: the span of any two ints fits, and so does every bin's edge. The width is
    // floor(span / bins) + 1, so span / width stays below HistogramBins.
    const int64_t span = hi - lo;
    h.first = lo;
    h.width = span / HistogramBins + 1;
    h.counts.assign(static_cast<size_t>(span / h.width + 1), 0);
    for (const TMeasurement& m : series)
        ++h.counts[static_cast<size_t>((m.second - lo) / h.width)];
    return h;
}
