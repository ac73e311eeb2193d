// The memory viewer: EPROM and FLASH dumps into ListBox1.

#include "console/ServiceDialogs.h"
#include "console/UMain.h"
#include "service/FlashAddress.h"
#include "service/MemoryView.h"
#include "service/ServiceTexts.h"

#include <QListWidget>

namespace {

// Light text on a dark field, a fixed-pitch font 11 pixels high, rows 14 pixels high.
void showMemoryList(QListWidget* list) {
    if (list->property("memoryLook").toBool()) {
        list->setVisible(true);
        return;
    }
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(11);
    list->setFont(font);
    QPalette p = list->palette();
    p.setColor(QPalette::Base, QColor(38, 49, 56));
    p.setColor(QPalette::Text, QColor(230, 238, 255));
    list->setPalette(p);
    // The skin's style sheet would otherwise win over the palette and the font.
    list->setStyleSheet(QStringLiteral("QListWidget { background-color: rgb(38, 49, 56); color: rgb(230, 238, 255);"
                                       " font-family: \"Courier New\"; font-size: 11px; }"
                                       "QListWidget::item { height: 14px; padding: 0px; margin: 0px; }"));
    list->setUniformItemSizes(true);
    // The font once more after the style sheet has polished the list: otherwise the font the
    // window hands to all its controls can win over it.
    list->ensurePolished();
    list->setFont(font);
    list->setProperty("memoryLook", true);
    list->setVisible(true);
}

void addLine(QListWidget* list, const std::string& line) {
    list->addItem(QString::fromStdString(line));
}

} // namespace

void TMainOrvelForm::mReadEPROMClick() {
    showMemoryList(ListBox1);
    ListBox1->clear();
    (void)DumpEprom(StandPort, [this](const std::string& line) { addLine(ListBox1, line); });
}

void TMainOrvelForm::mReadFLASHClick() {
    QString text = QString::number(FlashViewAddress);
    if (!InputQuery(this, QString::fromUtf8(FlashQueryCaption), QString::fromUtf8(FlashQueryPrompt), text))
        return;
    // Read as tervixctl reads it; anything else is refused, never taken for another address.
    const TFlashAddress address = ReadFlashAddress(text.toStdString());
    if (!address.Ok()) {
        ShowRefusedFlashAddressBox(this, text);
        return;
    }
    FlashViewAddress = static_cast<int32_t>(address.value);
    mNextFLASHClick();
}

void TMainOrvelForm::mNextFLASHClick() {
    std::array<std::string, 2> lines;
    if (!FlashViewStep(StandPort, FlashViewAddress, lines))
        return;
    for (const std::string& line : lines)
        addLine(ListBox1, line);
    showMemoryList(ListBox1);
}
