// What the status bar tells the operator: texts whole where the bar has room, else cut where a word
// ends with their count kept; a port whose device went away named as such; no identity of a stand
// on a port no longer used.

#include "console/StatusPanel.h"
#include "console/UInpText.h"
#include "tests/common/ModalDialogs.h"
#include "tests/common/SimulatedStand.h"
#include "tests/console/StandFixture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <functional>

namespace {

TEST(ShortenAtWordEnd, CutsWhereAWordEndsAndKeepsTheCount) {
    const struct {
        const char* text;
        qsizetype room; // characters that fit
        const char* shown;
    } cases[] = {
        {"Журнал недоступен, записей в очереди: 12", 100, "Журнал недоступен, записей в очереди: 12"},
        {"Журнал недоступен, записей в очереди: 12", 40, "Журнал недоступен, записей в очереди: 12"},
        {"Журнал недоступен, записей в очереди: 12", 39, "Журнал недоступен, записей в…: 12"},
        {"Журнал недоступен, записей в очереди: 12", 25, "Журнал недоступен…: 12"},
        {"Журнал недоступен, записей в очереди: 12", 21, "Журнал…: 12"},
        {"Журнал недоступен, записей в очереди: 12", 5, "…: 12"},
        {"Журнал и резервный файл недоступны, записи только в памяти: 3", 30, "Журнал и резервный файл…: 3"},
        {"Этикетка не напечатана: 18-00144 — нет принтера", 40, "Этикетка не напечатана: 18-00144 — нет…"},
        {"Этикетка не напечатана: 18-00144 — нет принтера", 35, "Этикетка не напечатана: 18-00144…"},
        {"Нет связи со стендом, повторное подключение...", 30, "Нет связи со стендом…"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString shown =
            ShortenAtWordEnd(text, [&](const QString& candidate) { return candidate.size() <= c.room; });
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.text << " in " << c.room;
    }
}

// A framed panel sets its text in by half an "x": a text that fits the contents but not what is
// left of them after that indent would be drawn cut at its end, so it is shortened instead.
TEST(StatusPanel, TextWithinTheIndentOfTheEdgeIsShortened) {
    QWidget bar;
    auto* panel = new TStatusPanel(10, &bar);
    const QString text = QStringLiteral("Журнал недоступен, записей в очереди: 12");
    bar.show();
    const QFontMetrics metrics(panel->font());
    const int indent = metrics.horizontalAdvance(u'x') / 2;
    ASSERT_GT(panel->frameWidth(), 0);
    ASSERT_GT(indent, 1) << "the font leaves no indent to test";
    const int frame = panel->width() - panel->contentsRect().width();
    const int whole = metrics.horizontalAdvance(text) + indent + 2 * panel->margin();
    for (const auto& [contents, shortened] : {std::pair{whole + 20, false}, std::pair{whole, false},
                                              std::pair{whole - 1, true}, std::pair{whole - indent + 1, true}}) {
        panel->resize(contents + frame, 20);
        panel->SetFullText(text);
        QApplication::processEvents();
        ASSERT_EQ(panel->contentsRect().width(), contents);
        EXPECT_EQ(panel->text() != text, shortened) << contents << " px of contents: " << panel->text().toStdString();
        EXPECT_EQ(panel->FullText(), text);
        if (shortened) {
            EXPECT_TRUE(panel->text().endsWith(QStringLiteral("…: 12"))) << panel->text().toStdString();
        }
    }
}

class StatusBar : public StandFixture {
protected:
    // The station as the operator sees it, at its designed size.
    RecordingStation& shown() {
        RecordingStation& station = start();
        station.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&station));
        return station;
    }

    static const QLabel* panel(const TMainOrvelForm& station, int i) {
        return station.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i));
    }
    static int p1Width(const TMainOrvelForm& station, const QString& text) {
        return panel(station, 1)->fontMetrics().horizontalAdvance(text);
    }
};

TEST_F(StatusBar, PanelsWidenToTheirTextsAndShortenOnlyWhenTheBarIsFull) {
    RecordingStation& station = shown();
    const QString journal = QStringLiteral("Журнал недоступен, записей в очереди: 12");
    const QString label = QStringLiteral("Этикетка не напечатана: 18-00144 — нет принтера");
    station.SetStatusText(1, journal);
    station.SetStatusText(2, label);
    QApplication::processEvents();
    for (const auto& [i, text] : {std::pair{1, journal}, std::pair{2, label}}) {
        const QLabel* p = panel(station, i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->text(), text) << "panel " << i << " is whole at the designed width";
        EXPECT_LE(p->fontMetrics().horizontalAdvance(p->text()), p->contentsRect().width()) << "panel " << i;
        EXPECT_EQ(p->toolTip(), text);
    }
    EXPECT_GE(panel(station, 0)->width(), 150);
    EXPECT_GE(panel(station, 1)->width(), 200);

    // More text than the whole bar holds: the panel takes what the bar has, the text is cut at a word
    // end, the count stays, and the whole text is still what the station holds.
    QString endless = QStringLiteral("Журнал недоступен:");
    while (p1Width(station, endless) < 3 * station.width())
        endless += QStringLiteral(" файл занят другой программой,");
    endless += QStringLiteral(" записей в очереди: 12");
    station.SetStatusText(1, endless);
    QApplication::processEvents();
    const QLabel* p1 = panel(station, 1);
    EXPECT_LE(p1->geometry().right(), station.statusBar()->width());
    EXPECT_GE(p1->width(), 200);
    EXPECT_TRUE(p1->text().endsWith(QStringLiteral("…: 12"))) << p1->text().toStdString();
    EXPECT_TRUE(endless.startsWith(p1->text().chopped(5))) << p1->text().toStdString();
    EXPECT_LE(p1->fontMetrics().horizontalAdvance(p1->text()), p1->contentsRect().width());
    EXPECT_EQ(station.StatusText(1), endless);
    EXPECT_EQ(p1->toolTip(), endless);

    station.SetStatusText(1, journal);
    QApplication::processEvents();
    EXPECT_EQ(p1->text(), journal) << "whole again once it fits";
}

TEST_F(StatusBar, APortWhoseDeviceIsGoneIsNamedAndErrorIsAFailedExchange) {
    RecordingStation& station = start();
    m_sim.QueueStatus(status(255));
    station.Timer1Timer();
    ASSERT_EQ(station.StatusText(2), QStringLiteral("Стенд №7 ПО v3"));

    // The stand is silent on an open port: an exchange failed.
    m_sim.InjectFault(SimFault::Silent, 0);
    station.Timer1Timer();
    EXPECT_TRUE(station.StandPort.IsOpen());
    EXPECT_EQ(station.StatusText(1), QStringLiteral("Error"));
    m_sim.InjectFault(SimFault::None);

    // The adapter is pulled out: no exchange, the port is gone until it is back.
    unplugStand(m_sim);
    for (int i = 0; i < 2; ++i) {
        station.Timer1Timer();
        EXPECT_FALSE(station.StandPort.IsOpen());
        EXPECT_EQ(station.StatusText(1), QStringLiteral("Нет связи со стендом, повторное подключение..."));
    }
}

TEST_F(StatusBar, ChangingThePortInItsDialogForgetsTheOldStand) {
    RecordingStation& station = start();
    m_sim.QueueStatus(status(255));
    station.Timer1Timer();
    ASSERT_EQ(station.StatusText(2), QStringLiteral("Стенд №7 ПО v3"));

    whenModal([](QWidget* dialog) {
        auto* form = dynamic_cast<TFormInpText*>(dialog);
        ASSERT_NE(form, nullptr);
        form->Edit1->setText(QStringLiteral("3"));
        QTest::keyClick(form->Edit1, Qt::Key_Return);
    });
    station.mCOMClick();
    EXPECT_EQ(station.StatusText(0), QStringLiteral("COM3: Не открыт"));
    EXPECT_EQ(station.StatusText(2), QString()) << "the stand on COM1 is not the one on COM3";
    EXPECT_FALSE(station.Station().Identity().identified);
    station.Timer1Timer();
    EXPECT_EQ(station.StatusText(1), QStringLiteral("Стенд недоступен..."));
    EXPECT_FALSE(station.ButtonWriteSN->isEnabled());

    // Back on the stand's port, now stand 9: identified anew.
    m_sim.WithModel([](StandModel& model) { return model.Eprom()[EpromStandNumber] = 9; });
    whenModal([](QWidget* dialog) {
        auto* form = dynamic_cast<TFormInpText*>(dialog);
        ASSERT_NE(form, nullptr);
        form->Edit1->setText(QStringLiteral("1"));
        QTest::keyClick(form->Edit1, Qt::Key_Return);
    });
    station.mCOMClick();
    m_sim.QueueStatus(status(255));
    station.Timer1Timer();
    EXPECT_EQ(station.StatusText(2), QStringLiteral("Стенд №9 ПО v3"));
}

} // namespace
