#pragma once

// One QApplication for the test program, made before the first test, and helpers for modal dialogs.

#include "console/Skins.h"
#include "tests/common/ModalDialogs.h"

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

class DialogsTestApp : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "console_dialogs_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
};

inline ::testing::Environment* const dialogsTestAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new DialogsTestApp);

// Runs `act` on the modal dialog once it is shown. A dialog still open two seconds after `act` is
// closed, so that a fault fails the test instead of hanging it. Call before the call that shows
// the dialog.
inline void WhenModal(std::function<void(QWidget*)> act) {
    whenModal([act = std::move(act)](QWidget* dialog) {
        QPointer<QWidget> guard(dialog);
        act(dialog);
        QTimer::singleShot(2000, qApp, [guard] {
            if (guard && guard->isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                guard->close();
            }
        });
    });
}

// Types text character by character as key presses (keyClicks cannot send Cyrillic).
inline void TypeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// The built-in skin on the application for one test, as the station applies it at start-up.
class BuiltInSkinApplied {
public:
    explicit BuiltInSkinApplied(bool apply = true) {
        if (apply)
            LoadSkinSettings(*qApp, QString(), QString(), BuiltInSkinName());
    }
    ~BuiltInSkinApplied() {
        qApp->setStyleSheet(QString());
        qApp->setPalette(qApp->style()->standardPalette());
    }
    BuiltInSkinApplied(const BuiltInSkinApplied&) = delete;
    BuiltInSkinApplied& operator=(const BuiltInSkinApplied&) = delete;
};
