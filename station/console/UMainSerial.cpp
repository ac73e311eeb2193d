// Serial numbers and stand settings: the range dialog, stand number, board version, board
// information, and writing a typed serial number into the board under test.

#include "console/ServiceDialogs.h"
#include "console/UMain.h"
#include "console/USerNum.h"
#include "service/SerialRange.h"
#include "service/SerialWrite.h"
#include "service/ServiceTexts.h"
#include "service/StandSettings.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// LampRgb decides the colour of each lamp state; this turns its three channels into the QColor
// that SetSerialLamp takes.
QColor lampColour(SerialLamp lamp) {
    const TLampRgb rgb = LampRgb(lamp);
    return {rgb.red, rgb.green, rgb.blue};
}

std::string typed(const QLineEdit* edit) {
    return edit->text().toStdString();
}

} // namespace

void TMainOrvelForm::mSerNumClick() {
    TSerialRange stored;
    if (!ReadSerialRange(StandPort, stored)) {
        ShowErrorBox(this, QString::fromUtf8(TextSerialRangeReadFailed));
        return;
    }
    TFSerNum dialog(this);
    dialog.EditCurYear->setText(QString::number(stored.current.year));
    dialog.EditCurNum->setText(QString::number(stored.current.number));
    dialog.EditLastYear->setText(QString::number(stored.last.year));
    dialog.EditLastNum->setText(QString::number(stored.last.number));
    // The whole stored count: an untouched count reads back as itself and is never written.
    dialog.LabelQ->setText(QString::number(stored.count));
    // The dialog stays open until its texts make a range the stand can hold, or it is cancelled.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TSerialRange wanted = dialog.Wanted().range;
    // The dialog is gone: the window shows so before the stand is written, which may take a time-out.
    repaint();
    const TSerialRangeWrite written = WriteSerialRange(StandPort, stored, wanted);
    if (!written.Ok()) {
        SetStatusText(2, QString::fromUtf8(TextEpromWriteFailed));
        ShowErrorBox(this, QString::fromUtf8(TextEpromWriteFailed) + u'\n' +
                               QString::fromStdString(SerialRangeWriteFailureText(wanted, written)));
        return;
    }
    SetStatusText(2, QString::fromUtf8(written.bytesWritten == 0 ? TextSerialRangeUnchanged : TextSerialRangeWritten));
}

void TMainOrvelForm::mStendNumClick() {
    QString text = QString::number(m_station.Identity().number);
    if (!InputQuery(this, QString::fromUtf8(StandNumberQueryCaption), QString::fromUtf8(StandNumberQueryPrompt), text))
        return;
    const TTypedNumber number = StandNumberFromText(text.toStdString());
    if (!number.Fits()) {
        ShowRefusedNumberBox(this, QString::fromUtf8(StandNumberQueryCaption), text, number);
        return;
    }
    switch (SetStandNumber(StandPort, static_cast<uint8_t>(number.value))) {
    case StandNumberResult::WriteFailed:
        SetStatusText(2, QString::fromUtf8(TextStandNumberWriteFailed));
        return;
    case StandNumberResult::RestartFailed:
        SetStatusText(2, QString::fromUtf8(TextStandRestartFailed));
        return;
    case StandNumberResult::Done:
        SetStatusText(2, QString::fromUtf8(TextStandNumberWritten));
        // The next tick asks the stand who it is and shows the new number.
        m_station.StandNumberChanged();
        return;
    }
}

// The present version is read first, both to offer it in the query box and to stop early when the
// EPROM does not answer. Cancelling the box or typing a number that does not fit leaves the board
// unwritten.
void TMainOrvelForm::mPlataversionClick() {
    uint8_t version = 0;
    if (!ReadBoardVersion(StandPort, version)) {
        ShowErrorBox(this, QString::fromUtf8(TextEpromReadFailed));
        return;
    }
    QString text = QString::number(version);
    if (!InputQuery(this, QString::fromUtf8(BoardVersionQueryCaption), QString::fromUtf8(BoardVersionQueryPrompt),
                    text))
        return;
    const TTypedNumber wanted = BoardVersionFromText(text.toStdString());
    if (!wanted.Fits()) {
        ShowRefusedNumberBox(this, QStringLiteral("Версия платы счётчика газа"), text, wanted);
        return;
    }
    // The cast to one byte loses nothing here, since a number that does not fit has returned
    // above.
    if (WriteBoardVersion(StandPort, static_cast<uint8_t>(wanted.value)))
        ShowNoticeBox(this, QString::fromUtf8(CaptionSuccess), QString::fromUtf8(TextBoardVersionWritten));
    else
        ShowErrorBox(this, QString::fromUtf8(TextEpromWriteFailed));
}

// A stand that gives no answer is passed over in silence. The other outcomes take their words from
// BoardInfoText and differ here in the caption alone.
void TMainOrvelForm::mIDClick() {
    const TBoardInfoReport report = ReadBoardInfo(StandPort);
    switch (report.outcome) {
    case BoardInfoOutcome::NoAnswer:
        return;
    case BoardInfoOutcome::NotInModeSelection:
        ShowNoticeBox(this, QString::fromUtf8(CaptionAttention), QString::fromStdString(BoardInfoText(report)));
        return;
    case BoardInfoOutcome::NoValidRecord:
    case BoardInfoOutcome::Valid:
        ShowNoticeBox(this, QString::fromUtf8(CaptionInformation), QString::fromStdString(BoardInfoText(report)));
        return;
    }
}

void TMainOrvelForm::ButtonWriteSNClick() {
    SetSerialLamp(lampColour(SerialLamp::Silver));
    if (!StandPort.IsOpen())
        return;
    const TTypedSerial serial = ReadTypedSerial(typed(EditYear), typed(EditNum));
    if (const TTypedNumber* refused = serial.Refused()) {
        // The edits keep what was typed, for the operator to mend.
        const bool year = refused == &serial.year;
        ShowRefusedNumberBox(this, year ? QStringLiteral("Год серийного номера") : QStringLiteral("Серийный номер"),
                             (year ? EditYear : EditNum)->text(), *refused);
        return;
    }
    EditYear->setText(QString::number(serial.year.value));
    EditNum->setText(QString::number(serial.number.value));

    if (!m_station.StartSerialWrite(serial.Serial()))
        return;
    SetSerialLamp(lampColour(SerialLamp::Yellow));
}

void TMainOrvelForm::PollSerialWriteResult() {
    const TSerialPoll poll = m_station.PollSerialWrite();
    if (poll.lamp)
        SetSerialLamp(lampColour(*poll.lamp));
}
