#pragma once

#include "report/ReportData.h"

#include <utility>
#include <vector>

// One measurement of a series: when, and the current in µA.
using TMeasurement = std::pair<TWallTime, int>;

// The individuals chart of a series in time order: centre line at the mean, control limits at
// mean ± 2.66·MR̄, the points beyond them and the runs of 8 or more on one side of the centre
// marked. With specified limits (µA) also Cpk, from the within spread MR̄/1.128, and the share of
// points outside them. More points than a screen shows are thinned to each stretch's lowest and
// highest. Beside each rule's hits, how many a stable process would give by chance on as many
// points.
[[nodiscard]] TControlChart ComputeControlChart(const std::vector<TMeasurement>& series,
                                                const std::optional<std::pair<int, int>>& specLimits);

// HistogramBins bins of equal whole width from the lowest value up.
[[nodiscard]] THistogram ComputeHistogram(const std::vector<TMeasurement>& series);
