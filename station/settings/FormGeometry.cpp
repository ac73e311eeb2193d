/*
 * Joins the monitors into one bounding rectangle and brings a window's stray corner back to 0.
 */
#include "FormGeometry.h"

#include <algorithm>

TDesktopRect GetDesktopRect(const std::vector<TDesktopRect>& monitors) {
    TDesktopRect desktop;
    bool first = true;
    for (const TDesktopRect& m : monitors) {
        // The first monitor seeds the bounds; starting from zeros would pull 0 into them.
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
    // With a desktop from 0 to 1920, 1919 stays and 1920 becomes 0.
    if (window.Left >= desktop.Right || window.Left < desktop.Left)
        window.Left = 0;
    if (window.Top >= desktop.Bottom || window.Top < desktop.Top)
        window.Top = 0;
}
