#pragma once

#include <cstdint>
#include <vector>

// A window's outer top-left corner and outer size in desktop pixels, frame included. The window
// code copies a real window into this and back; the store and the desktop check work on it alone.
struct TWindowGeometry {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

// Right and Bottom lie one past the last pixel.
struct TDesktopRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    friend bool operator==(const TDesktopRect&, const TDesktopRect&) = default;
};

// The bounding rectangle of all monitors, each given as its own rectangle in the system's order.
[[nodiscard]] TDesktopRect GetDesktopRect(const std::vector<TDesktopRect>& monitors);

// Puts a window whose top-left corner lies off the desktop back at 0 on that axis (0, not the
// desktop's edge: the primary monitor's corner). Size is never changed.
void KeepFormOnDesktop(TWindowGeometry& window, const TDesktopRect& desktop);
