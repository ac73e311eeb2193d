#include "FormState.h"

#include "Cp1251.h"
#include "Func.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>

TWindowGeometry GeometryOf(const QWidget* window) {
    const QRect outer = window->frameGeometry();
    return {outer.x(), outer.y(), outer.width(), outer.height()};
}

namespace {

void fitOuterSize(QWidget* window, int outerWidth, int outerHeight) {
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    window->resize(std::max(0, outerWidth - (outer.width() - inner.width())),
                   std::max(0, outerHeight - (outer.height() - inner.height())));
}

// The store keeps the outer size, frame included, but a window learns its frame only once shown:
// until then the size is fitted again at the first showing, so a window does not grow by its
// frame at every restart.
class FrameFitter : public QObject {
public:
    FrameFitter(QWidget* window, int outerWidth, int outerHeight)
        : QObject(window), m_outerWidth(outerWidth), m_outerHeight(outerHeight) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* window = static_cast<QWidget*>(watched);
            window->removeEventFilter(this);
            fitOuterSize(window, m_outerWidth, m_outerHeight);
            deleteLater();
        }
        return false;
    }

private:
    int m_outerWidth;
    int m_outerHeight;
};

} // namespace

void ApplyGeometry(QWidget* window, const TWindowGeometry& geometry) {
    window->move(geometry.Left, geometry.Top);
    fitOuterSize(window, geometry.Width, geometry.Height);
    if (!window->isVisible())
        new FrameFitter(window, geometry.Width, geometry.Height);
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

void SaveFormState(QWidget* window) {
    SaveFormGeometry(window);
}

void RestoreFormState(QWidget* window) {
    LoadFormGeometry(window);
    if (!window)
        return;
    TWindowGeometry g = GeometryOf(window);
    KeepFormOnDesktop(g, DesktopRect());
    if (g.Left != window->frameGeometry().x() || g.Top != window->frameGeometry().y())
        window->move(g.Left, g.Top);
}

namespace {

int clampInto(int value, int low, int high) {
    return high < low ? low : std::clamp(value, low, high);
}

} // namespace

QPoint FreePlaceBeside(const QRect& anchor, const QSize& size, const QRect& screen) {
    const int w = size.width();
    const int h = size.height();
    const int lowestTop = screen.bottom() + 1 - h;
    const int rightmostLeft = screen.right() + 1 - w;
    const QPoint candidates[] = {
        {anchor.right() + 1, clampInto(anchor.top(), screen.top(), lowestTop)},
        {clampInto(anchor.left(), screen.left(), rightmostLeft), anchor.bottom() + 1},
        {anchor.left() - w, clampInto(anchor.top(), screen.top(), lowestTop)},
        {clampInto(anchor.left(), screen.left(), rightmostLeft), anchor.top() - h},
    };
    for (const QPoint& at : candidates) {
        const QRect placed(at, size);
        if (screen.contains(placed) && !placed.intersects(anchor))
            return at;
    }
    QPoint best;
    long long leastCovered = -1;
    for (const QPoint& at : candidates) {
        const QPoint kept(clampInto(at.x(), screen.left(), rightmostLeft), clampInto(at.y(), screen.top(), lowestTop));
        const QRect covered = QRect(kept, size).intersected(anchor);
        const long long area = covered.isEmpty() ? 0 : static_cast<long long>(covered.width()) * covered.height();
        if (leastCovered < 0 || area < leastCovered) {
            leastCovered = area;
            best = kept;
        }
    }
    return best;
}
