// The main window's side of label printing: which program, which serial, and starting it.

#include "LabelProgram.h"
#include "UMain.h"

#include <QAction>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>

void TMainOrvelForm::RequestLabelPrint(const QString& serial) {
    const QString name = mRightSide->isChecked() ? QStringLiteral("EtiqorR") : QStringLiteral("Etiqor");
    const QString dir = m_labelProgramDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_labelProgramDir;
    // The program about to start is the one looked for: testing for the other one would let a
    // missing printer program fail silently.
    const QString program = FindLabelProgram(name, dir);
    if (program.isEmpty()) {
        SetStatusText(2, QStringLiteral("Не найдена программа печати %1").arg(name));
        return;
    }
    StartLabelProgram(this, program, SplitWindowsCommandLine(QStringLiteral("SN=") + serial), m_labelWatchMs,
                      [this, name, serial](TLabelRunOutcome outcome) {
                          if (outcome == TLabelRunOutcome::NotStarted)
                              SetStatusText(2, QStringLiteral("Не запущена программа печати %1").arg(name));
                          else
                              SetStatusText(2, QStringLiteral("Этикетка не напечатана: %1").arg(serial));
                      });
}

void TMainOrvelForm::ButtonPrintClick() { RequestLabelPrint(LabelSerNum->text()); }

void TMainOrvelForm::mPrintNumClick() {
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Задайте"));
    dialog.setLabelText(QStringLiteral("Номер платы для этикетки..."));
    dialog.setTextValue(LastPrinted);
    dialog.setObjectName(QStringLiteral("PrintNumDialog"));
    if (auto* edit = dialog.findChild<QLineEdit*>()) {
        edit->setMaxLength(255);
        edit->selectAll();
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    LastPrinted = dialog.textValue();
    RequestLabelPrint(LastPrinted);
}

void TMainOrvelForm::mAutoPrintClick() { mAutoPrint->toggle(); }

void TMainOrvelForm::mRightSideClick() { mRightSide->setChecked(true); }

void TMainOrvelForm::mLeftSideClick() { mLeftSide->setChecked(true); }
