#include "console/FormState.h"

#include "qttext/Cp1251.h"
#include "settings/Func.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <functional>

TWindowGeometry GeometryOf(const QWidget* window) {
    const QRect outer = window->frameGeometry();
    return {outer.x(), outer.y(), outer.width(), outer.height()};
}

namespace {

// QRect's right and bottom edges are inclusive, but that cancels out in the difference: an outer x
// of 100 and width 810 around an inner x of 105 and width 800 gives 909 - 904 = 5 on the right.
QMargins frameMargins(const QWidget* window) {
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void fitOuterSize(QWidget* window, int outerWidth, int outerHeight) {
    const QMargins frame = frameMargins(window);
    window->resize(std::max(0, outerWidth - frame.left() - frame.right()),
                   std::max(0, outerHeight - frame.top() - frame.bottom()));
}

// Calls back whenever the window's frame is found to differ from what it was, from its first showing
// until FrameSettleMs later. A window manager frames a window only after it is shown (openbox reparents
// it a moment later), and the toolkit learns the frame from the configure events that follow.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, std::function<void()> changed)
        : QObject(window), m_window(window), m_changed(std::move(changed)) {
        window->installEventFilter(this);
        // A window already on screen sends no Show event to start the wait, so it starts here.
        if (window->isVisible())
            startSettling();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            if (!m_settling)
                startSettling();
            // Each Show seen here reports, changed frame or not; a second Show during the wait
            // does not restart the timer.
            check(true);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_settling)
                check(false);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void startSettling() {
        m_settling = true;
        auto* done = new QTimer(this);
        done->setSingleShot(true);
        // After one last look the watch removes itself, so that later resizing by the user is left
        // alone.
        connect(done, &QTimer::timeout, this, [this] {
            check(false);
            m_window->removeEventFilter(this);
            deleteLater();
        });
        done->start(FrameSettleMs);
    }

    void check(bool always) {
        const QMargins frame = frameMargins(m_window);
        if (!always && m_seen && frame == m_frame)
            return;
        // Stored before the callback runs: the callback may resize the window, and the Resize
        // event that leads back here must find the frame already known, or the calls would nest.
        m_seen = true;
        m_frame = frame;
        m_changed();
    }

    QWidget* m_window;
    std::function<void()> m_changed;
    QMargins m_frame;
    bool m_seen = false;
    bool m_settling = false;
};

} // namespace

// The window is the watch's parent, so the watch is freed with it if the window goes before the
// wait is over.
void WhileFraming(QWidget* window, std::function<void()> changed) {
    new FrameWatch(window, std::move(changed));
}

// The store keeps the outer size, frame included; the toolkit sizes the inside. Until the window
// manager has framed the window its frame is unknown, so the outer size is fitted again each time
// the frame turns out different: a window neither grows nor shrinks by its frame at a restart.
void ApplyGeometry(QWidget* window, const TWindowGeometry& geometry) {
    window->move(geometry.Left, geometry.Top);
    fitOuterSize(window, geometry.Width, geometry.Height);
    if (!window->isVisible()) {
        WhileFraming(window, [window, geometry] { fitOuterSize(window, geometry.Width, geometry.Height); });
    }
}

TDesktopRect DesktopRect() {
    std::vector<TDesktopRect> monitors;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->geometry();
        // Right and bottom are one past the last pixel: x 0 and width 1920 give 1920, where
        // QRect::right() would give 1919.
        monitors.push_back({r.x(), r.y(), r.x() + r.width(), r.y() + r.height()});
    }
    return GetDesktopRect(monitors);
}

namespace {

// The work areas of the screens, the primary one first.
std::vector<TDesktopRect> workAreas() {
    std::vector<TDesktopRect> areas;
    QList<QScreen*> screens = QGuiApplication::screens();
    if (QScreen* primary = QGuiApplication::primaryScreen(); primary != nullptr && screens.removeOne(primary))
        screens.prepend(primary);
    for (const QScreen* screen : screens) {
        const QRect r = screen->availableGeometry();
        // At a scale such as 150 % the toolkit's pixels are rounded to the screen's on the way to
        // the system and back, which can put an edge one pixel further out than asked.
        const double ratio = screen->devicePixelRatio();
        const int rounding = ratio == std::floor(ratio) ? 0 : 1;
        areas.push_back({r.x(), r.y(), r.x() + r.width() - rounding, r.y() + r.height() - rounding});
    }
    return areas;
}

// The stored geometry, then the window brought whole onto its screen. A window cannot become
// smaller than its controls allow: what it came out as is placed on the screen again.
void restoreGeometry(QWidget* window, bool keepCornerOnDesktop) {
    if (!window)
        return;
    TWindowGeometry g = GeometryOf(window);
    const TWindowGeometry before = g;
    if (AppIniFile)
        AppIniFile->LoadForm(ToCp1251(window->objectName()), g);
    if (keepCornerOnDesktop)
        KeepFormOnDesktop(g, DesktopRect());
    const std::vector<TDesktopRect> areas = workAreas();
    if (areas.empty()) {
        if (!(g == before))
            ApplyGeometry(window, g);
        return;
    }
    const TDesktopRect area = areas[ScreenOfForm(g, areas)];
    KeepFormOnScreen(g, area);
    if (!(g == before))
        ApplyGeometry(window, g);
    TWindowGeometry real = GeometryOf(window);
    if (real.Width != g.Width || real.Height != g.Height) {
        KeepFormOnScreen(real, area);
        window->move(real.Left, real.Top);
    }
}

} // namespace

void LoadFormGeometry(QWidget* window) {
    restoreGeometry(window, false);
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
    restoreGeometry(window, true);
}

namespace {

int clampInto(int value, int low, int high) {
    // std::clamp is undefined when low exceeds high, as happens for a window larger than the
    // screen; the left or top edge then wins.
    return high < low ? low : std::clamp(value, low, high);
}

} // namespace

QPoint FreePlaceBeside(const QRect& anchor, const QSize& size, const QRect& screen) {
    const int w = size.width();
    const int h = size.height();
    // The + 1 undoes QRect's inclusive edge: on a screen from 0 to 1079 a window 300 high can
    // start at 780 at the lowest.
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
        // -1 marks that no candidate has been measured yet. Strictly less keeps the earlier one on
        // a tie, so right goes before below, left and above.
        if (leastCovered < 0 || area < leastCovered) {
            leastCovered = area;
            best = kept;
        }
    }
    return best;
}
