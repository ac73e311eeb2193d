// Serial numbers and stand settings: the range dialog, stand number, board version, board
// information, and writing a typed serial number into the board under test.

#include "SerialRange.h"
#include "SerialWrite.h"
#include "ServiceDialogs.h"
#include "ServiceTexts.h"
#include "StandSettings.h"
#include "TypedNumber.h"
#include "UMain.h"
#include "USerNum.h"

#include <QLabel>
#include <QLineEdit>

namespace {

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
    dialog.LabelQ->setText(QString::number(ShownSerialCount(stored)));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TSerialRange wanted =
        SerialRangeFromTexts(typed(dialog.EditCurYear), typed(dialog.EditCurNum), typed(dialog.EditLastYear),
                             typed(dialog.EditLastNum), dialog.LabelQ->text().toStdString());
    // The station shows nothing after these writes, whatever they gave.
    (void)WriteSerialRange(StandPort, stored, wanted);
}

void TMainOrvelForm::mStendNumClick() {
    QString text = QString::number(StandNumber);
    if (!InputQuery(this, QString::fromUtf8(StandNumberQueryCaption), QString::fromUtf8(StandNumberQueryPrompt), text))
        return;
    const std::optional<uint8_t> number = StandNumberFromText(text.toStdString());
    if (!number)
        return;
    switch (SetStandNumber(StandPort, *number)) {
    case StandNumberResult::WriteFailed:
        SetStatusText(2, QString::fromUtf8(TextStandNumberWriteFailed));
        return;
    case StandNumberResult::RestartFailed:
        SetStatusText(2, QString::fromUtf8(TextStandRestartFailed));
        return;
    case StandNumberResult::Done:
        SetStatusText(2, QString::fromUtf8(TextStandNumberWritten));
        // The next tick asks the stand who it is and shows the new number.
        StandIdentified = false;
        return;
    }
}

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
    const uint8_t wanted = BoardVersionFromText(text.toStdString());
    if (wanted == 0)
        return;
    if (WriteBoardVersion(StandPort, wanted))
        ShowNoticeBox(this, QString::fromUtf8(CaptionSuccess), QString::fromUtf8(TextBoardVersionWritten));
    else
        ShowErrorBox(this, QString::fromUtf8(TextEpromWriteFailed));
}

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
    const int32_t year = TypedInt32(typed(EditYear));
    EditYear->setText(QString::number(year));
    const int32_t num = TypedInt32(typed(EditNum));
    EditNum->setText(QString::number(num));

    TSerialWriteState write{SerialWriteState, SerialWriteStart};
    if (!StartSerialWrite(StandPort, SerialFromTyped(year, num), write, TickCount))
        return;
    SerialWriteState = write.state;
    SerialWriteStart = write.start;
    SetSerialLamp(lampColour(SerialLamp::Yellow));
}

void TMainOrvelForm::PollSerialWriteResult() {
    TSerialWriteState write{SerialWriteState, SerialWriteStart};
    const TSerialPoll poll = PollSerialWrite(StandPort, write, TickCount);
    SerialWriteState = write.state;
    if (poll.lamp)
        SetSerialLamp(lampColour(*poll.lamp));
}
