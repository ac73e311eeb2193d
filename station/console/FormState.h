#pragma once

#include "FormGeometry.h"

class QWidget;

// A window's outer geometry as the settings store keeps it, and back.
[[nodiscard]] TWindowGeometry GeometryOf(const QWidget* window);
void ApplyGeometry(QWidget* window, const TWindowGeometry& geometry);
// The bounding rectangle of all screens.
[[nodiscard]] TDesktopRect DesktopRect();

// Geometry through AppIniFile under the window's object name; Restore then keeps the window's
// corner on the desktop.
void SaveFormState(QWidget* window);
void RestoreFormState(QWidget* window);
void LoadFormGeometry(QWidget* window);
void SaveFormGeometry(QWidget* window);
