/*
 * Judges each new current against the limits of the boards before it and keeps the counters behind
 * the run and trend rules. The window of recent currents feeds both the limits and the comparison
 * with the previous board, so a board joins it only after all rules have been checked. Calls must
 * come in the order the boards passed.
 */
#include "report/DriftWatch.h"

#include <cmath>
#include <cstdlib>

std::optional<TDriftLimits> TDriftWatch::limitsOf(const std::deque<int>& values) {
    if (values.size() < Judged)
        return std::nullopt;
    double sum = 0;
    double ranges = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        sum += values[i];
        if (i > 0)
            ranges += std::abs(values[i] - values[i - 1]);
    }
    TDriftLimits l;
    l.centre = sum / static_cast<double>(values.size());
    // n values have n - 1 moving ranges. Ten currents alternating between 100 and 102 give centre
    // 101 and a mean range of 2, so the limits are 101 ± 5.32, or 95.68 and 106.32.
    const double mr = ranges / static_cast<double>(values.size() - 1);
    l.upper = l.centre + 2.66 * mr;
    l.lower = l.centre - 2.66 * mr;
    return l;
}

std::vector<TDriftAlarm> TDriftWatch::Add(TWallTime time, const std::string& serial, int current) {
    std::vector<TDriftAlarm> alarms;
    const auto raise = [&](TDriftRule rule) { alarms.push_back({time, serial, rule, current}); };

    if (m_spec && (current < m_spec->first || current > m_spec->second))
        raise(TDriftRule::BeyondSpec);
    // Judged by the boards before it, so that a jump does not widen its own limits.
    if (const auto limits = limitsOf(m_recent)) {
        if (current > limits->upper || current < limits->lower)
            raise(TDriftRule::BeyondControl);
        // A current equal to the centre ends both runs. Nothing is counted until ten boards are
        // held, so the 18th board is the earliest that can complete a run of 8.
        m_above = current > limits->centre ? m_above + 1 : 0;
        m_below = current < limits->centre ? m_below + 1 : 0;
        // Equality, not >=, makes the rule fire once per run.
        if (m_above == RunLength)
            raise(TDriftRule::RunAbove);
        if (m_below == RunLength)
            raise(TDriftRule::RunBelow);
    }
    if (!m_recent.empty()) {
        const int previous = m_recent.back();
        // The count includes the board a trend starts from: 10, 11, 12, 13, 14, 15 reaches 6 at
        // the fifth rise. An equal neighbour puts both trends back to 1.
        m_rising = current > previous ? m_rising + 1 : 1;
        m_falling = current < previous ? m_falling + 1 : 1;
        if (m_rising == TrendLength)
            raise(TDriftRule::Rising);
        if (m_falling == TrendLength)
            raise(TDriftRule::Falling);
    }

    m_recent.push_back(current);
    if (m_recent.size() > Window)
        m_recent.pop_front();
    return alarms;
}

const char* DriftRuleName(TDriftRule rule) {
    // The 8 and 6 in these texts repeat RunLength and TrendLength and must change with them.
    switch (rule) {
    case TDriftRule::BeyondSpec:
        return "вне допуска";
    case TDriftRule::BeyondControl:
        return "за контрольной границей";
    case TDriftRule::RunAbove:
        return "8 плат подряд выше среднего";
    case TDriftRule::RunBelow:
        return "8 плат подряд ниже среднего";
    case TDriftRule::Rising:
        return "6 плат подряд растёт";
    case TDriftRule::Falling:
        return "6 плат подряд падает";
    }
    return "";
}
