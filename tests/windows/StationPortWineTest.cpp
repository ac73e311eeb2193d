// The station's "COM порт" list under wine: the COM port that wine lists for standsim (named by
// TERVIX_TEST_LISTED_COM) is offered by its name, chosen from the list, opened, and the stand
// answers on it.

#include "console/PortDialog.h"
#include "tests/common/ModalDialogs.h"
#include "tests/console/StationFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <cstdlib>

// The settings start the station on a port that is not there, the port dialog is driven by keys to
// the port wine lists, and the checks then follow that choice through the dialog's text, the
// opened device, the status texts and the settings saved on closing.
TEST_F(StationFixture, PortListOffersWinesPortToTheStandAndTheStationOpensIt) {
    const char* listed = std::getenv("TERVIX_TEST_LISTED_COM");
    ASSERT_NE(listed, nullptr) << "TERVIX_TEST_LISTED_COM names the COM port wine lists for a running standsim";
    const QString com = QStringLiteral("COM") + QString::fromLatin1(listed);
    // ComPort is stored as one less than the COM number, so 199 starts the station on COM200. The
    // check after closing uses the same offset: COM5 must be saved as ComPort=4.
    writeSettings("[SETUP]\r\nComPort=199\r\n");
    RecordingStation& station = start();
    ASSERT_EQ(station.StatusText(0), QStringLiteral("COM200: Не открыт"));

    QStringList items;
    QString typed;
    // Set up before mCOMClick, because the dialog is modal and the click does not come back until
    // it has been closed.
    whenModal([&](QWidget* dialog) {
        auto* form = dynamic_cast<TFormPort*>(dialog);
        ASSERT_NE(form, nullptr);
        for (int i = 0; i < form->ComboPorts->count(); ++i)
            items << form->ComboPorts->itemText(i);
        EXPECT_EQ(form->ComboPorts->currentIndex(), -1) << "COM200 is not there";
        // The expression must match the whole entry, such as "COM5 (\Device\Serial0)", so COM5 is
        // not found in COM50. Without a match the index is -1, which the assertion below stops
        // before the key loop could run for ever.
        const int wanted = static_cast<int>(items.indexOf(
            QRegularExpression(QRegularExpression::escape(com) + QStringLiteral(R"( \(\\Device\\Serial\d+\))"))));
        ASSERT_GE(wanted, 0) << items.join(u'\n').toStdString();
        form->ComboPorts->setFocus();
        // Nothing is selected at first (index -1), so the first key is Down; each key is expected
        // to move the choice by one entry.
        while (form->ComboPorts->currentIndex() != wanted)
            QTest::keyClick(form->ComboPorts, form->ComboPorts->currentIndex() > wanted ? Qt::Key_Up : Qt::Key_Down);
        typed = form->Edit1->text();
        QTest::keyClick(form->Edit1, Qt::Key_Return);
    });
    station.mCOMClick();
    EXPECT_EQ(typed, com);
    EXPECT_EQ(station.StandPort.DevicePath(), "\\\\.\\" + com.toStdString());
    EXPECT_TRUE(station.StandPort.IsOpen()) << "system error " << station.StandPort.LastError();
    EXPECT_EQ(station.StatusText(0), com + QStringLiteral(": OK"));
    station.Timer1Timer();
    EXPECT_TRUE(station.StatusText(2).startsWith(QStringLiteral("Стенд №"))) << station.StatusText(2).toStdString();
    closeStation();
    EXPECT_NE(settingsBytes().find("ComPort=" + std::to_string(std::atoi(listed) - 1) + "\r\n"), std::string::npos);
}
