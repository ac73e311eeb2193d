#pragma once

#include "report/ReportData.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a passed board's current may show about the stand's process.
enum class TDriftRule {
    BeyondSpec,    // outside the specified limits ([Report] CurrentLimits)
    BeyondControl, // outside the control limits of the stand's recent boards
    RunAbove,      // 8 in a row above the recent centre line
    RunBelow,      // ... below it
    Rising,        // 6 in a row each higher than the one before
    Falling,       // ... each lower
};

struct TDriftAlarm {
    TWallTime time = 0;
    std::string serial;
    TDriftRule rule = TDriftRule::BeyondSpec;
    int current = 0; // µA
};

// The control limits the recent boards give: the centre line ± 2.66 · MR̄, as on the report's chart.
struct TDriftLimits {
    double centre = 0;
    double upper = 0;
    double lower = 0;
};

// Watches the currents of one stand's passed boards as they come, on the rules of the report's
// control chart, and says when one fires. A rule fires once when it becomes true (the 8th point
// of a run, the 6th of a trend, each point beyond a limit), not again while the run goes on.
class TDriftWatch {
public:
    static constexpr std::size_t Window = 50; // the boards the chart shows and the limits come from
    static constexpr std::size_t Judged = 10; // fewer recent boards give no control limits yet
    static constexpr std::size_t RunLength = 8;
    static constexpr std::size_t TrendLength = 6;

    explicit TDriftWatch(std::optional<std::pair<int, int>> specLimits = std::nullopt) : m_spec(specLimits) {}

    // A passed board: its alarms, in the order of the rules above; usually none.
    [[nodiscard]] std::vector<TDriftAlarm> Add(TWallTime time, const std::string& serial, int current);

    // The last Window currents, oldest first.
    [[nodiscard]] const std::deque<int>& Recent() const { return m_recent; }
    // The limits a new board is judged by: those of the boards before it; none with too few.
    [[nodiscard]] std::optional<TDriftLimits> Limits() const { return limitsOf(m_recent); }
    [[nodiscard]] const std::optional<std::pair<int, int>>& SpecLimits() const { return m_spec; }

private:
    [[nodiscard]] static std::optional<TDriftLimits> limitsOf(const std::deque<int>& values);

    std::optional<std::pair<int, int>> m_spec;
    std::deque<int> m_recent;
    std::size_t m_above = 0; // boards in a row above the centre line they were judged by
    std::size_t m_below = 0;
    std::size_t m_rising = 1; // boards in a row each higher than the one before (the first counts)
    std::size_t m_falling = 1;
};

// The rule's short name, as Tervix.alarms and the report keep it (UTF-8).
[[nodiscard]] const char* DriftRuleName(TDriftRule rule);
