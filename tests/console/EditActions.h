/*
 * Lets a test describe what an operator does in an edit box as a list of values and play them back
 * later. The small builder functions make the values, and one function turns a value into events
 * or calls on the box or its dialog. Order matters, since the steps share the box's cursor and
 * selection.
 */
#pragma once

// Operator actions in a dialog's edit box, written as tables of cases.

#include "tests/console/DialogsTestApp.h"

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

struct EditAction {
    enum class Kind { Type, Key, SelectAll, Home, Paste, CloseBox } kind;
    QString text;
    // Read for Kind::Key alone; the other kinds leave it at the default.
    Qt::Key key = Qt::Key_unknown;
};

inline EditAction type(const QString& text) {
    return {EditAction::Kind::Type, text};
}
inline EditAction key(Qt::Key k) {
    return {EditAction::Kind::Key, {}, k};
}
inline EditAction selectAll() {
    return {EditAction::Kind::SelectAll, {}};
}
inline EditAction home() {
    return {EditAction::Kind::Home, {}};
}
inline EditAction paste(const QString& text) {
    return {EditAction::Kind::Paste, text};
}
inline EditAction closeBox() {
    return {EditAction::Kind::CloseBox, {}};
}

// Does a on edit, the edit box of dialog, as the operator would.
inline void applyEditAction(QWidget* dialog, QLineEdit* edit, const EditAction& a) {
    switch (a.kind) {
    case EditAction::Kind::Type:
        TypeText(edit, a.text);
        break;
    case EditAction::Kind::Key:
        QTest::keyClick(edit, a.key);
        break;
    case EditAction::Kind::SelectAll:
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        break;
    case EditAction::Kind::Home:
        QTest::keyClick(edit, Qt::Key_Home);
        break;
    case EditAction::Kind::Paste:
        // Inserted directly, without the clipboard: it replaces the selection or goes in at the
        // cursor.
        edit->insert(a.text);
        break;
    case EditAction::Kind::CloseBox:
        dialog->close();
        break;
    }
}
