#pragma once

#include "report/ReportData.h"

#include <cstdint>
#include <utility>
#include <vector>

// The part of every day that the line's shifts cover, as seconds after midnight: the shifts merged
// into spans that neither overlap nor touch, in order. Shifts repeat every day, so the seconds of
// shift time before a moment have a closed form that the journal's arithmetic and the store's
// query compute alike, to the second.
struct TShiftDay {
    std::vector<std::pair<int64_t, int64_t>> spans; // [start, end)
    int64_t perDay = 0;                             // their seconds added up

    [[nodiscard]] bool wholeDay() const { return perDay == 86400; }
};

// No shifts at all: the whole day.
[[nodiscard]] TShiftDay ShiftDayOf(const std::vector<TShift>& shifts);

// Seconds of shift time from 1970-01-01 00:00 to the moment; the shift time between two moments is
// the difference.
[[nodiscard]] int64_t ShiftSecondsTo(TWallTime t, const TShiftDay& day);
