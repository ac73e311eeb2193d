#include "FormState.h"

#include "Cp1251.h"
#include "Func.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

TWindowGeometry GeometryOf(const QWidget* window) {
    const QRect outer = window->frameGeometry();
    return {outer.x(), outer.y(), outer.width(), outer.height()};
}

void ApplyGeometry(QWidget* window, const TWindowGeometry& geometry) {
    // The store keeps the outer size; the frame's share is what the window manager adds around
    // the client area (nothing before the window is first shown).
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const int frameWidth = outer.width() - inner.width();
    const int frameHeight = outer.height() - inner.height();
    window->move(geometry.Left, geometry.Top);
    window->resize(std::max(0, geometry.Width - frameWidth), std::max(0, geometry.Height - frameHeight));
}

TDesktopRect DesktopRect() {
    std::vector<TDesktopRect> monitors;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->geometry();
        monitors.push_back({r.x(), r.y(), r.x() + r.width(), r.y() + r.height()});
    }
    return GetDesktopRect(monitors);
}

void LoadFormGeometry(QWidget* window) {
    if (!window || !AppIniFile)
        return;
    TWindowGeometry g = GeometryOf(window);
    const TWindowGeometry before = g;
    AppIniFile->LoadForm(ToCp1251(window->objectName()), g);
    if (g.Left != before.Left || g.Top != before.Top || g.Width != before.Width || g.Height != before.Height)
        ApplyGeometry(window, g);
}

void SaveFormGeometry(QWidget* window) {
    if (!window || !AppIniFile)
        return;
    AppIniFile->SaveForm(ToCp1251(window->objectName()), GeometryOf(window));
}

void SaveFormState(QWidget* window) { SaveFormGeometry(window); }

void RestoreFormState(QWidget* window) {
    LoadFormGeometry(window);
    if (!window)
        return;
    TWindowGeometry g = GeometryOf(window);
    KeepFormOnDesktop(g, DesktopRect());
    if (g.Left != window->frameGeometry().x() || g.Top != window->frameGeometry().y())
        window->move(g.Left, g.Top);
}
