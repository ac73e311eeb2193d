/*
 * Reduces the shifts to merged spans of one day, then counts shift seconds up to a moment as full
 * days times the daily total plus the current day's part.
 */
#include "report/ShiftTime.h"

#include <algorithm>

TShiftDay ShiftDayOf(const std::vector<TShift>& shifts) {
    TShiftDay day;
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const TShift& s : shifts) {
        const int64_t start = s.start * 60LL;
        const int64_t end = s.end * 60LL;
        if (end > start) {
            spans.emplace_back(start, end);
        } else {
            // Past midnight: the evening's part today, the morning's part of the shift that began yesterday.
            spans.emplace_back(start, 86400);
            // An end of 00:00 makes this span empty; the merge below drops it.
            spans.emplace_back(0, end);
        }
    }
    if (shifts.empty())
        spans.emplace_back(0, 86400);
    // The merge compares only with the last span kept, so starts must ascend.
    std::sort(spans.begin(), spans.end());
    for (const auto& span : spans) {
        if (span.second <= span.first)
            continue;
        if (!day.spans.empty() && span.first <= day.spans.back().second)
            day.spans.back().second = std::max(day.spans.back().second, span.second);
        else
            day.spans.push_back(span);
    }
    for (const auto& [start, end] : day.spans)
        day.perDay += end - start;
    return day;
}

int64_t ShiftSecondsTo(TWallTime t, const TShiftDay& day) {
    if (day.wholeDay())
        return t;
    // Floor division: a clock set before 1970 still counts forward.
    const int64_t inDay = ((t % 86400) + 86400) % 86400;
    // With one shift 08:00-20:00, perDay is 43200. For t = 122400 (10:00 on the second day), inDay
    // is 36000: one day gives 43200, the clamp adds 7200, together 50400.
    int64_t seconds = (t - inDay) / 86400 * day.perDay;
    for (const auto& [start, end] : day.spans)
        seconds += std::clamp<int64_t>(inDay - start, 0, end - start);
    return seconds;
}
