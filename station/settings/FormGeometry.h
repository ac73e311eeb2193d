#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A window's outer top-left corner and outer size in desktop pixels, frame included. The window
// code copies a real window into this and back; the store and the desktop check work on it alone.
struct TWindowGeometry {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;

    friend bool operator==(const TWindowGeometry&, const TWindowGeometry&) = default;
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

// The screen a window belongs on, given each screen's work area (the part not taken by task bars),
// the primary screen first: the one it covers most, else the primary one. Empty gives 0.
[[nodiscard]] size_t ScreenOfForm(const TWindowGeometry& window, const std::vector<TDesktopRect>& workAreas);

// Brings a window whole onto a work area: a window wider or taller than the area is made as wide
// or as tall as it, then moved the least that puts it inside. One already inside stays as it is.
// On a smaller screen or a larger text size than it was stored on, a window would otherwise keep
// its controls out of reach.
void KeepFormOnScreen(TWindowGeometry& window, const TDesktopRect& workArea);
