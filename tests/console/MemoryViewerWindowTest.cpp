// F6, F7 and F8 on the main window against the simulated stand.

#include "tests/console/ServiceStation.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>

#include <numeric>
#include <optional>

namespace {

// Drives the memory dump list against the simulated stand. A test loads the stand's EPROM or FLASH
// with bytes that count upwards, so a misplaced byte shows at once, then triggers a read by key or
// by click handler. It compares the list's lines, the address where the next FLASH step will
// start, and how many requests the stand answered. Each line covers sixteen bytes and each FLASH
// step thirty-two, so a step adds two lines and moves the address on by 32. FLASH lines gather
// below what is already listed, while an EPROM dump starts the list afresh.
std::vector<uint8_t> ramp(uint8_t first, std::size_t count) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

QStringList listLines(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// Keeps only the address before the first colon, so "F0: F0 F1 ..." gives "F0".
QStringList labels(const QListWidget* list) {
    QStringList out;
    for (const QString& line : listLines(list))
        out << line.section(u':', 0, 0);
    return out;
}

class MemoryViewerWindow : public ServiceStation {
protected:
    QListWidget* list() { return station->findChild<QListWidget*>(QStringLiteral("ListBox1")); }

    // F7 with the text typed into the FLASH query (nullptr: cancel); what the query offered.
    QString pressF7(const char* typed, bool byKey = false) {
        QString offered;
        whenModal<QInputDialog>([&](QInputDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("FLASH"));
            EXPECT_EQ(dialog->labelText(), QStringLiteral("Задайте адрес"));
            offered = dialog->textValue();
            if (!typed) {
                dialog->reject();
                return;
            }
            auto* edit = dialog->findChild<QLineEdit*>();
            edit->clear();
            QTest::keyClicks(edit, QString::fromLatin1(typed));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        if (byKey)
            QTest::keyClick(station.get(), Qt::Key_F7);
        else
            station->mReadFLASHClick();
        return offered;
    }
};

TEST_F(MemoryViewerWindow, TheKeysReachTheHiddenMenu) {
    station->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(station.get()));
    station->activateWindow();
    // Qt delivers a shortcut only to the active window, so the keys below would be lost without
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(station.get()));
    // isHidden() asks whether the list itself was hidden. Unlike isVisible(), it also gives a
    // useful answer in tests that never show the main window.
    ASSERT_TRUE(list()->isHidden());

    setEprom(0, ramp(0, 256));
    QTest::keyClick(station.get(), Qt::Key_F6);
    EXPECT_FALSE(list()->isHidden());
    EXPECT_EQ(labels(list()), QString::fromLatin1("00 10 20 30 40 50 60 70 80 90 A0 B0 C0 D0 E0 F0").split(u' '));
    EXPECT_EQ(list()->item(15)->text(), QStringLiteral("F0: F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF "));

    // F8 before any F7 starts at 0, below the EPROM lines.
    setFlash(0, ramp(0x40, 32));
    QTest::keyClick(station.get(), Qt::Key_F8);
    ASSERT_EQ(list()->count(), 18);
    EXPECT_EQ(list()->item(16)->text(), QStringLiteral("0000: 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F "));
    EXPECT_EQ(list()->item(17)->text(), QStringLiteral("0010: 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F "));
    EXPECT_EQ(station->FlashViewAddress, 32);

    // F7 offers where the viewer stands, then F8 goes on from the address typed.
    setFlash(0x8000, ramp(0x80, 64));
    EXPECT_EQ(pressF7("32768", true), QStringLiteral("32"));
    // The query took the activation with it, so the window needs it back before F8 can arrive.
    station->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(station.get()));
    QTest::keyClick(station.get(), Qt::Key_F8);
    ASSERT_EQ(list()->count(), 22);
    // The first 18 lines are 16 of EPROM and 2 from the first F8. F7 at 32768, which is 0x8000,
    // adds two more, and this F8 adds the last two from 0x8020.
    EXPECT_EQ(labels(list()).mid(18), QString::fromLatin1("8000 8010 8020 8030").split(u' '));
    EXPECT_EQ(list()->item(20)->text(), QStringLiteral("8020: A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF "));

    // An EPROM dump clears the FLASH lines.
    station->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(station.get()));
    QTest::keyClick(station.get(), Qt::Key_F6);
    EXPECT_EQ(list()->count(), 16);
}

TEST_F(MemoryViewerWindow, FlashQueryTexts) {
    setFlash(0, ramp(0x10, 32));
    setFlash(0x20, ramp(0x30, 32));
    setFlash(0xFFE0, ramp(0xE0, 32));
    struct Case {
        const char* typed;
        QStringList labels; // of the lines this F7 adds
        int32_t after;
        const char* refused; // what the error box quotes; nullptr: no box
    };
    const QString refusal = QStringLiteral("Адрес FLASH: десятичное число или шестнадцатеричное с 0x, от 0 до 65535 "
                                           "(0xFFFF), введено «%1».\nНичего не прочитано.");
    const Case cases[] = {
        // read as tervixctl reads an address: decimal or 0x hexadecimal, the whole text
        {"0x20", {"0020", "0030"}, 0x40, nullptr},
        {"0x8000", {"8000", "8010"}, 0x8020, nullptr},
        {"65504", {"FFE0", "FFF0"}, 65536, nullptr},
        {" 0xffe0 ", {"FFE0", "FFF0"}, 65536, nullptr},
        {"-5", {}, 65536, "-5"},
        {"65536", {}, 65536, "65536"},
        {"0x10000", {}, 65536, "0x10000"},
        {"32 blocks", {}, 65536, "32 blocks"},
        {"abc", {}, 65536, "abc"},
        {"", {}, 65536, ""},
        {nullptr, {}, 65536, nullptr}, // cancelled: nothing read, nothing changed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "cancel");
        const int before = list()->count();
        const uint64_t asked = answers();
        std::optional<QString> box;
        if (c.refused) {
            whenModal<QMessageBox>([&box](QMessageBox* b) {
                EXPECT_EQ(b->windowTitle(), QStringLiteral("Ошибка"));
                EXPECT_EQ(b->icon(), QMessageBox::Critical);
                box = b->text();
                b->button(QMessageBox::Ok)->click();
            });
        }
        pressF7(c.typed);
        EXPECT_EQ(labels(list()).mid(before), c.labels);
        EXPECT_EQ(station->FlashViewAddress, c.after);
        EXPECT_EQ(answers() - asked, c.typed && !c.refused ? 1u : 0u);
        if (c.refused)
            EXPECT_EQ(box, refusal.arg(QString::fromLatin1(c.refused))) << box.value_or(QString()).toStdString();
        else
            EXPECT_FALSE(box);
    }
    // Past FFFF the request wraps while the labels keep counting.
    station->mNextFLASHClick();
    EXPECT_EQ(list()->item(list()->count() - 2)->text(),
              QStringLiteral("10000: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F "));
    EXPECT_EQ(list()->item(list()->count() - 1)->text().left(7), QStringLiteral("10010: "));
    EXPECT_EQ(station->FlashViewAddress, 65536 + 32);
}

TEST_F(MemoryViewerWindow, EpromDumpStopsWhereTheStandFallsSilent) {
    // The stand falls silent once the block at 64 has been shown, so the read at 96 fails.
    QObject::connect(list()->model(), &QAbstractItemModel::rowsInserted, list(), [this] {
        // Six lines are three blocks of 32 bytes, read at 0, 32 and 64. The signal is delivered
        // while the third block is being added, so the fault is in place before the next request.
        if (list()->count() == 6)
            sim.InjectFault(SimFault::Silent, 0);
    });
    station->mReadEPROMClick();
    EXPECT_EQ(labels(list()), QString::fromLatin1("00 10 20 30 40 50").split(u' '));
    EXPECT_FALSE(list()->isHidden());
    // The read that failed is not counted, as the stand never answered it.
    EXPECT_EQ(answers(), 3u);
}

TEST_F(MemoryViewerWindow, ClosedChannelGivesAnEmptyListAndAFlashStepDoesNothing) {
    station->StandPort.Close();
    station->mNextFLASHClick();
    EXPECT_TRUE(list()->isHidden());
    EXPECT_EQ(station->FlashViewAddress, 0);
    station->mReadEPROMClick();
    EXPECT_FALSE(list()->isHidden());
    EXPECT_EQ(list()->count(), 0);
}

TEST_F(MemoryViewerWindow, TheListsLook) {
    station->resize(1082, 472);
    station->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(station.get()));
    station->mNextFLASHClick();
    QListWidget* l = list();
    ASSERT_EQ(l->count(), 2);
    // Style sheet fonts take effect when a widget is polished, so the font is read only after
    // that.
    l->ensurePolished();
    EXPECT_EQ(l->font().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(l->font().pixelSize(), 11);
    EXPECT_EQ(l->visualItemRect(l->item(1)).height(), 14);
    const QImage image = l->viewport()->grab().toImage();
    // Below the last line only the field shows.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 3), QColor(38, 49, 56));
    // Some pixel of the first line carries the text colour.
    bool textSeen = false;
    // Stops at the first exact match. Smoothed glyph edges blend with the background, so one pixel
    // of the full colour has to be enough.
    for (int x = 0; x < image.width() && !textSeen; ++x)
        for (int y = 0; y < 14 && !textSeen; ++y)
            textSeen = image.pixelColor(x, y) == QColor(230, 238, 255);
    EXPECT_TRUE(textSeen);
}

} // namespace
