// The "COM порт" list on the station against the simulated stand on a real pseudo-terminal, and
// the adapter found again under another port. The devices are a folder laid out as /dev is: tty
// links to the simulator's pseudo-terminal and udev's by-id link naming the adapter.

#include "console/PortDialog.h"
#include "tests/common/ModalDialogs.h"
#include "tests/common/SimulatedStand.h"
#include "tests/console/StandFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const std::string Adapter = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

class PortListStation : public StandFixture {
protected:
    void SetUp() override {
        StandFixture::SetUp();
        fs::create_directories(dev / "serial" / "by-id");
        qputenv("TERVIX_DEV_DIR", QByteArray::fromStdString(dev.string()));
    }
    void TearDown() override {
        qunsetenv("TERVIX_DEV_DIR");
        StandFixture::TearDown();
    }

    // The adapter is at ttyUSB<n>, which leads to the simulator.
    void adapterAt(int n) {
        const std::string tty = "ttyUSB" + std::to_string(n);
        fs::remove(dev / "serial" / "by-id" / Adapter);
        linkStand(m_sim, (dev / tty).string());
        fs::create_symlink("../../" + tty, dev / "serial" / "by-id" / Adapter);
    }

    [[nodiscard]] std::string devPath(const std::string& name) const { return (dev / name).string(); }

    fs::path dev = fs::path(dataFile("dev").toStdString());
};

QStringList itemTexts(const QComboBox& combo) {
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    return texts;
}

} // namespace

TEST_F(PortListStation, TheSimulatorsPortIsListedByNameAndTheOneChosenIsOpened) {
    adapterAt(0);
    RecordingStation& station = start();
    ASSERT_TRUE(station.StandPort.IsOpen()) << "COM1 leads to the simulator";
    const QString current = dataFile("ttyS0") + QStringLiteral(" -> ") + QString::fromStdString(m_sim.SlavePath());
    const QString usb = QString::fromStdString(devPath("ttyUSB0") + " (" + Adapter + ")");

    QStringList listed;
    QString shownChosen;
    QString typedAfterChoice;
    whenModal([&](QWidget* dialog) {
        auto* form = dynamic_cast<TFormPort*>(dialog);
        ASSERT_NE(form, nullptr);
        listed = itemTexts(*form->ComboPorts);
        shownChosen = form->ComboPorts->currentText();
        EXPECT_EQ(form->Edit1->text(), QStringLiteral("1")) << "the port's number, as it always was";
        // The operator goes down the list with the keyboard to the adapter.
        form->ComboPorts->setFocus();
        const int wanted = form->ComboPorts->findText(usb);
        ASSERT_GE(wanted, 0);
        while (form->ComboPorts->currentIndex() != wanted)
            QTest::keyClick(form->ComboPorts, form->ComboPorts->currentIndex() > wanted ? Qt::Key_Up : Qt::Key_Down);
        typedAfterChoice = form->Edit1->text();
        QTest::keyClick(form->Edit1, Qt::Key_Return);
    });
    station.mCOMClick();
    EXPECT_TRUE(listed.contains(current)) << listed.join(u'\n').toStdString();
    EXPECT_TRUE(listed.contains(usb)) << listed.join(u'\n').toStdString();
    EXPECT_EQ(shownChosen, current) << "the port in use is the one shown chosen";
    EXPECT_EQ(typedAfterChoice, QString::fromStdString(devPath("ttyUSB0")));

    EXPECT_EQ(station.StandPort.DevicePath(), devPath("ttyUSB0"));
    EXPECT_TRUE(station.StandPort.IsOpen());
    EXPECT_EQ(station.StatusText(0), QString::fromStdString(devPath("ttyUSB0")) + QStringLiteral(": OK"));
    m_sim.QueueStatus(status(255));
    station.Timer1Timer();
    EXPECT_EQ(station.StatusText(2), QStringLiteral("Стенд №7 ПО v3")) << "the stand answers on the port chosen";

    // Left for the adapter, the port used before is still offered, no longer shown chosen.
    whenModal([&](QWidget* dialog) {
        auto* form = dynamic_cast<TFormPort*>(dialog);
        ASSERT_NE(form, nullptr);
        listed = itemTexts(*form->ComboPorts);
        shownChosen = form->ComboPorts->currentText();
        EXPECT_EQ(form->Edit1->text(), QString::fromStdString(devPath("ttyUSB0")));
        QTest::keyClick(form->Edit1, Qt::Key_Escape);
    });
    station.mCOMClick();
    EXPECT_TRUE(listed.contains(current)) << listed.join(u'\n').toStdString();
    EXPECT_EQ(shownChosen, usb);

    closeStation();
    const std::string ini = settingsBytes();
    EXPECT_NE(ini.find("ComPort=0\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("PortPath=" + devPath("ttyUSB0") + "\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("PortAdapter=" + Adapter + "\r\n"), std::string::npos) << ini;
}

TEST_F(PortListStation, AtStartTheAdapterIsFoundUnderItsNewPort) {
    // Chosen as COM1 on ttyUSB0; plugged in again, it is ttyUSB1.
    adapterAt(1);
    writeSettings("[SETUP]\r\nComPort=0\r\nPortDevice=" + devPath("ttyUSB%d") + "\r\nPortAdapter=" + Adapter + "\r\n");
    RecordingStation& station = start();
    EXPECT_EQ(station.StandPort.portIndex, 1);
    EXPECT_TRUE(station.StandPort.IsOpen());
    EXPECT_EQ(station.StatusText(0), QStringLiteral("COM2: OK. Адаптер порта COM1 теперь на COM2"));
    m_sim.QueueStatus(status(255));
    station.Timer1Timer();
    EXPECT_EQ(station.StatusText(2), QStringLiteral("Стенд №7 ПО v3"));
    closeStation();
    const std::string ini = settingsBytes();
    EXPECT_NE(ini.find("ComPort=1\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("PortAdapter=" + Adapter + "\r\n"), std::string::npos) << ini;
}

TEST_F(PortListStation, AnAdapterPluggedInAgainUnderAnotherPortIsFollowed) {
    adapterAt(0);
    writeSettings("[SETUP]\r\nComPort=0\r\nPortDevice=" + devPath("ttyUSB%d") + "\r\nPortAdapter=" + Adapter + "\r\n");
    RecordingStation& station = start();
    m_sim.QueueStatus(status(255));
    station.Timer1Timer();
    ASSERT_EQ(station.StatusText(0), QStringLiteral("COM1: OK"));
    ASSERT_EQ(station.StatusText(2), QStringLiteral("Стенд №7 ПО v3"));

    unplugStand(m_sim);
    fs::remove(dev / "ttyUSB0");
    fs::remove(dev / "serial" / "by-id" / Adapter);
    station.Timer1Timer();
    EXPECT_FALSE(station.StandPort.IsOpen());
    ASSERT_TRUE(m_sim.CreatePty());
    adapterAt(3);
    ASSERT_TRUE(m_sim.Start());
    station.Timer1Timer();
    EXPECT_EQ(station.StatusText(0), QStringLiteral("COM4: OK. Адаптер порта COM1 теперь на COM4"));
    EXPECT_EQ(station.StandPort.DevicePath(), devPath("ttyUSB3"));
    m_sim.QueueStatus(status(255));
    station.Timer1Timer();
    EXPECT_EQ(station.StatusText(2), QStringLiteral("Стенд №7 ПО v3")) << "identified on the new port";
}

TEST_F(PortListStation, ADeviceTemplateWithoutANumberIsShownAsTheDevice) {
    linkStand(m_sim, devPath("stand"));
    writeSettings("[SETUP]\r\nComPort=2\r\nPortDevice=" + devPath("stand") + "\r\n");
    RecordingStation& station = start();
    ASSERT_TRUE(station.StandPort.IsOpen());
    EXPECT_EQ(station.StatusText(0), QString::fromStdString(devPath("stand")) + QStringLiteral(": OK"));
}

TEST_F(PortListStation, TextThatIsNoPortChangesNothing) {
    RecordingStation& station = start();
    for (const char* typed : {"abc", "COM", "3x"}) {
        SCOPED_TRACE(typed);
        whenModal([&](QWidget* dialog) {
            auto* form = dynamic_cast<TFormPort*>(dialog);
            ASSERT_NE(form, nullptr);
            form->Edit1->setText(QString::fromUtf8(typed));
            QTest::keyClick(form->Edit1, Qt::Key_Return);
        });
        QString refusal;
        whenModal<QMessageBox>([&](QMessageBox* box) {
            refusal = box->text();
            box->accept();
        });
        station.mCOMClick();
        EXPECT_EQ(refusal, QStringLiteral("COM порт: «%1» — не порт. Выберите порт из списка или введите его номер "
                                          "(3 или COM3), путь к устройству (/dev/ttyUSB0).\nПорт не изменён.")
                               .arg(QString::fromUtf8(typed)));
        EXPECT_TRUE(station.StandPort.IsOpen());
        EXPECT_EQ(station.StatusText(0), QStringLiteral("COM1: OK"));
    }
}
