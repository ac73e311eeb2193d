/*
 * Keeps stored window positions usable when the monitors have changed. All edges are half-open, so
 * sizes are plain differences and neighbouring screens share an edge value without overlapping.
 * For fitting a window to one screen, ScreenOfForm picks an index and KeepFormOnScreen takes that
 * screen's work area. Sums and differences of coordinates run in 64 bits, since stored 32-bit
 * values may be arbitrary.
 */
#include "settings/FormGeometry.h"

#include <algorithm>
#include <cstdint>

TDesktopRect GetDesktopRect(const std::vector<TDesktopRect>& monitors) {
    TDesktopRect desktop;
    // The first monitor replaces the zero rectangle instead of being merged with it; otherwise a
    // lone monitor spanning 1920 to 3840 would give a desktop starting at 0.
    bool first = true;
    for (const TDesktopRect& m : monitors) {
        if (first) {
            desktop = m;
            first = false;
            continue;
        }
        desktop.Left = std::min(desktop.Left, m.Left);
        desktop.Top = std::min(desktop.Top, m.Top);
        desktop.Right = std::max(desktop.Right, m.Right);
        desktop.Bottom = std::max(desktop.Bottom, m.Bottom);
    }
    return desktop;
}

void KeepFormOnDesktop(TWindowGeometry& window, const TDesktopRect& desktop) {
    if (window.Left >= desktop.Right || window.Left < desktop.Left)
        window.Left = 0;
    if (window.Top >= desktop.Bottom || window.Top < desktop.Top)
        window.Top = 0;
}

namespace {

// Ranges that miss each other count as 0, not as a negative length: two negatives multiplied in
// ScreenOfForm would look like a covered area.
int64_t overlap(int64_t low1, int64_t high1, int64_t low2, int64_t high2) {
    return std::max<int64_t>(0, std::min(high1, high2) - std::max(low1, low2));
}

// The corner that keeps [start, start + size) inside [low, high), size no larger than the span.
int32_t keepInside(int32_t start, int32_t size, int32_t low, int32_t high) {
    // For a 400 wide window at 1800 in an area 0 to 1920, last is 1520, so it moves there.
    const int64_t last = static_cast<int64_t>(high) - size;
    return static_cast<int32_t>(std::max<int64_t>(low, std::min<int64_t>(start, last)));
}

} // namespace

size_t ScreenOfForm(const TWindowGeometry& window, const std::vector<TDesktopRect>& workAreas) {
    size_t best = 0;
    int64_t bestArea = 0;
    const int64_t left = window.Left;
    const int64_t top = window.Top;
    const int64_t right = left + std::max(0, window.Width);
    const int64_t bottom = top + std::max(0, window.Height);
    for (size_t i = 0; i < workAreas.size(); ++i) {
        const TDesktopRect& a = workAreas[i];
        const int64_t area = overlap(left, right, a.Left, a.Right) * overlap(top, bottom, a.Top, a.Bottom);
        // Strictly greater, so on a tie the earlier screen wins.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

void KeepFormOnScreen(TWindowGeometry& window, const TDesktopRect& workArea) {
    // An inverted area counts as 0 wide, because std::clamp below needs an upper bound not under
    // its lower one.
    const auto span = [](int32_t low, int32_t high) {
        return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(high) - low, 0, INT32_MAX));
    };
    const int32_t areaWidth = span(workArea.Left, workArea.Right);
    const int32_t areaHeight = span(workArea.Top, workArea.Bottom);
    // Sizes shrink before the corner moves: keepInside relies on the size fitting the span.
    window.Width = std::clamp(window.Width, 0, areaWidth);
    window.Height = std::clamp(window.Height, 0, areaHeight);
    window.Left = keepInside(window.Left, window.Width, workArea.Left, workArea.Right);
    window.Top = keepInside(window.Top, window.Height, workArea.Top, workArea.Bottom);
}
