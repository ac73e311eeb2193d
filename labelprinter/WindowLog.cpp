/*
 * Watches the show events of the whole application, writes a line for each window or message box
 * and then has it closed. InstallFromEnvironment makes the application the filter's parent, so
 * both live equally long. The filter returns false throughout, so no event is held back.
 */
#include "labelprinter/WindowLog.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QWidget>

TWindowLog::TWindowLog(QString path, QObject* parent) : QObject(parent), m_path(std::move(path)) {}

void TWindowLog::InstallFromEnvironment(QObject* application) {
    const QString path = qEnvironmentVariable("ETIQOR_WINDOW_LOG");
    if (!path.isEmpty()) {
        application->installEventFilter(new TWindowLog(path, application));
    }
}

bool TWindowLog::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() != QEvent::Show || widget == nullptr || !widget->isWindow()) {
        return false;
    }
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box == nullptr) {
        Append(QStringLiteral("window %1 \"%2\"").arg(widget->objectName(), widget->windowTitle()));
        // The window is still being shown here, so the close waits for the next turn of the event
        // loop.
        QTimer::singleShot(0, widget, &QWidget::close);
        return false;
    }
    QStringList buttons;
    for (QAbstractButton* button : box->buttons()) {
        buttons << button->text();
    }
    Append(QStringLiteral("box \"%1\" \"%2\" [%3]").arg(box->windowTitle(), box->text(), buttons.join(u'|')));
    QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
    return false;
}

void TWindowLog::Append(const QString& line) const {
    // The file is opened anew for each line, so earlier lines are kept if the program ends
    // abruptly.
    QFile file(m_path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write((line + u'\n').toUtf8());
    }
}
