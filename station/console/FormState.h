#pragma once

#include "settings/FormGeometry.h"

#include <QPoint>

#include <functional>

class QRect;
class QSize;
class QWidget;

// A window's outer geometry as the settings store keeps it, and back.
[[nodiscard]] TWindowGeometry GeometryOf(const QWidget* window);
void ApplyGeometry(QWidget* window, const TWindowGeometry& geometry);
// How long after a window's first showing its frame may still change: a window manager frames a
// window a moment after it is mapped, more slowly on a busy machine.
inline constexpr int FrameSettleMs = 3000;
// Calls `changed` at the window's first showing and whenever its frame turns out different in the
// FrameSettleMs after it; only then are its outer size and place known.
void WhileFraming(QWidget* window, std::function<void()> changed);
// The bounding rectangle of all screens.
[[nodiscard]] TDesktopRect DesktopRect();

// Geometry through AppIniFile under the window's object name; Restore also keeps the window's
// corner on the desktop. Either then brings the window whole onto the work area of its screen,
// whether stored or as designed: a smaller screen or a larger text size leaves nothing out of reach.
void SaveFormState(QWidget* window);
void RestoreFormState(QWidget* window);
void LoadFormGeometry(QWidget* window);
void SaveFormGeometry(QWidget* window);

// Where a window of outer size `size` goes so that it covers nothing of `anchor` (another window's
// outer rectangle) and stays whole on `screen` (the available area of the anchor's screen): to the
// right of the anchor, else below, else to the left, else above, each aligned with the anchor's
// edge as far as the screen allows. When none fits, the place on the screen that covers least of
// the anchor.
[[nodiscard]] QPoint FreePlaceBeside(const QRect& anchor, const QSize& size, const QRect& screen);
