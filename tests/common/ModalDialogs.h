#pragma once

// Answering the modal windows that a test's action opens, from inside their own event loops.
// An answer runs once its window has been shown and its loop turns: a filter sees the window's
// Show event and queues the answer behind it. Nothing waits a guessed time for a window to
// appear, and nothing acts on one before it is up.

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <utility>

namespace modal_detail {

inline bool isShownModalWindow(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    const auto* widget = static_cast<QWidget*>(watched);
    return widget->isWindow() && widget->isModal();
}

} // namespace modal_detail

// Every modal window shown while it lives is handed to answer, once per showing.
class TModalAnswers : public QObject {
public:
    explicit TModalAnswers(std::function<void(QWidget*)> answer) : m_answer(std::move(answer)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (modal_detail::isShownModalWindow(watched, event)) {
            QPointer<QWidget> window(static_cast<QWidget*>(watched));
            QMetaObject::invokeMethod(
                this,
                [this, window] {
                    if (window && window->isVisible())
                        m_answer(window);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void(QWidget*)> m_answer;
};

// Runs act on the next modal window of type T that the running test shows. Call it before the
// call that shows the window. One that never comes is given up after ten seconds, or when another
// test shows a window, so that it answers nothing it was not meant for.
template <class T = QWidget> void whenModal(std::type_identity_t<std::function<void(T*)>> act) {
    class Once : public QObject {
    public:
        explicit Once(std::function<void(T*)> act)
            : m_act(std::move(act)), m_test(::testing::UnitTest::GetInstance()->current_test_info()) {
            qApp->installEventFilter(this);
            // Only a give-up for a fault: the answer itself waits for its window.
            QTimer::singleShot(10000, this, [this] { deleteLater(); });
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (m_done || !modal_detail::isShownModalWindow(watched, event))
                return false;
            if (::testing::UnitTest::GetInstance()->current_test_info() != m_test) {
                m_done = true;
                deleteLater();
                return false;
            }
            T* window = qobject_cast<T*>(watched);
            if (window == nullptr)
                return false;
            m_done = true;
            QPointer<T> shown(window);
            QMetaObject::invokeMethod(
                this,
                [this, shown] {
                    if (shown && shown->isVisible())
                        m_act(shown);
                    deleteLater();
                },
                Qt::QueuedConnection);
            return false;
        }

    private:
        std::function<void(T*)> m_act;
        const ::testing::TestInfo* m_test;
        bool m_done = false;
    };
    new Once(std::move(act));
}

// Types a file's name into a file dialog as an operator does: goes to folder and types name (a
// path relative to folder, or a bare name) into the name field. What is typed counts only once
// the dialog has been activated and has given the field the focus: before that, a file the list
// has selected (the one suggested, once the folder's listing arrives) wins over the typed name,
// and QFileDialog::selectFile leaves the field as it is once it has the focus.
inline void typeFileName(QFileDialog* dialog, const QString& folder, const QString& name) {
    dialog->setDirectory(folder);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr) << "the dialog has no name field: not Qt's own dialog";
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }, 10000)) << "the name field never had the focus";
    field->setText(name);
}

// ... and accepts it, through QFileDialog's own accept, as its button does: that checks the name
// and adds the default suffix.
inline void chooseFile(QFileDialog* dialog, const QString& folder, const QString& name) {
    typeFileName(dialog, folder, name);
    static_cast<QDialog*>(dialog)->accept();
}
