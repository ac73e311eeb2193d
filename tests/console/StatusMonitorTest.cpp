// The once-a-second tick against the simulated stand: what the window shows and what it hands on.

#include "console/Shape.h"
#include "tests/console/StandFixture.h"

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Reads the colour from the label's palette, not from drawn pixels, so it works while the window
// is not shown. For the same reason it says nothing about greying: a disabled label is checked by
// comparing pictures in ALostStandIsShownAsLostUntilItAnswers.
QColor textColour(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

// Gives the brushes in the order of station.Shapes, which is the order of the answer's bits:
// testBits fills indices 0 to 7 and testBits2 goes on from 8. Bit 1 of testBits2 is thus index 9.
// The comparisons below check the number of indicators as well as their colours.
std::vector<QColor> indicatorColours(const RecordingStation& station) {
    std::vector<QColor> colours;
    for (const TShape* shape : station.Shapes)
        colours.push_back(shape->Brush());
    return colours;
}

const std::vector<QColor> allSilver(10, ColourNoResult);

} // namespace

// The difference in AnswersSent around a tick is the number of exchanges that the stand answered
// in it. The first tick needs two, since an unidentified station asks for the identity before the
// status; the tick after that adds one, giving 3 in all.
TEST_F(StandFixture, FirstTickIdentifiesThenPolls) {
    RecordingStation& station = start();
    EXPECT_EQ(station.StatusText(0), QStringLiteral("COM1: OK"));
    TStandStatus s = status(255);
    // The board serial is shown as year, dash and number padded to five digits: 18 and 123 become
    // "18-00123".
    s.serialNumber = 123;
    s.serialYear = 18;
    s.currentUa = 1520;
    m_sim.QueueStatus(s);
    const uint64_t before = m_sim.AnswersSent();
    station.Timer1Timer();
    EXPECT_EQ(m_sim.AnswersSent() - before, 2u) << "cmdIdent, then cmdStatus";
    EXPECT_TRUE(station.Station().Identity().identified);
    EXPECT_EQ(station.StatusText(2), QStringLiteral("Стенд №7 ПО v3"));
    EXPECT_EQ(station.StatusText(1), QString());
    EXPECT_EQ(station.LabelState->text(), QStringLiteral("Нет действий"));
    EXPECT_EQ(station.LabelSerNum->text(), QStringLiteral("18-00123"));
    EXPECT_EQ(station.LabelI->text(), QStringLiteral("1520"));
    EXPECT_EQ(station.LabelUnit->text(), QStringLiteral("[mkA]"));
    EXPECT_TRUE(station.calls.empty());

    // Nothing is queued for this tick, yet the stand still answers it, so the count moves from 2
    // to 3.
    station.Timer1Timer();
    EXPECT_EQ(m_sim.AnswersSent() - before, 3u) << "once identified, one exchange a tick";
}

// The text for a silent stand depends on whether it was identified before: "Стенд недоступен..."
// until then, "Error" afterwards. The test goes through silence, recovery, silence and recovery on
// one station, so what a failure keeps and what it clears can be told apart.
TEST_F(StandFixture, SilentStandBeforeAndAfterIdentity) {
    RecordingStation& station = start();
    // With 0 the silence lasts until SimFault::None is injected, however many ticks run in
    // between.
    m_sim.InjectFault(SimFault::Silent, 0);
    station.Timer1Timer();
    EXPECT_EQ(station.StatusText(1), QStringLiteral("Стенд недоступен..."));
    EXPECT_EQ(station.LabelI->text(), QStringLiteral("-"));
    EXPECT_EQ(station.LabelUnit->text(), QString());
    EXPECT_EQ(textColour(station.LabelI), QColor(Qt::black));
    EXPECT_EQ(indicatorColours(station), allSilver);
    EXPECT_FALSE(station.Station().Identity().identified);

    m_sim.InjectFault(SimFault::None);
    // 0xFF passes indicators 0 to 7 and 0x03 passes 8 and 9, so all ten leave silver. The later
    // return to silver is then a real change, and the shown test panel gives the second failure
    // something to keep.
    TStandStatus testing = status(100, 3);
    testing.testBits = 0xFF;
    testing.testBits2 = 0x03;
    m_sim.QueueStatus(testing);
    station.Timer1Timer();
    EXPECT_EQ(station.StatusText(1), QString()) << "recovered on the first good answer";
    EXPECT_EQ(indicatorColours(station), std::vector<QColor>(10, ColourPassed));
    EXPECT_FALSE(station.PanelTest->isHidden());

    m_sim.InjectFault(SimFault::Silent, 0);
    station.Timer1Timer();
    EXPECT_EQ(station.StatusText(1), QStringLiteral("Error"));
    EXPECT_EQ(indicatorColours(station), allSilver);
    EXPECT_EQ(station.LabelState->text(), QStringLiteral("Режим тестирования")) << "kept on failure";
    EXPECT_FALSE(station.PanelTest->isHidden()) << "kept on failure";
    EXPECT_EQ(station.LabelI->text(), QStringLiteral("-"));

    m_sim.InjectFault(SimFault::None);
    m_sim.QueueStatus(status(255));
    station.Timer1Timer();
    EXPECT_EQ(station.StatusText(1), QString());
    EXPECT_TRUE(station.PanelTest->isHidden());
}

// The station is identified first because a failure before that would show the other text. The
// broken answer carries evTestPassed: had the station used it in spite of the checksum, a journal
// record would appear in calls.
TEST_F(StandFixture, BadChecksumIsLinkTrouble) {
    RecordingStation& station = start();
    m_sim.QueueStatus(status(255));
    station.Timer1Timer();
    ASSERT_TRUE(station.Station().Identity().identified);
    m_sim.InjectFault(SimFault::BadChecksum, 1);
    m_sim.QueueStatus(status(100, 1, evTestPassed));
    station.Timer1Timer();
    EXPECT_EQ(station.StatusText(1), QStringLiteral("Error"));
    EXPECT_TRUE(station.calls.empty()) << "no event is acted on from a broken answer";
}

// The steps run on one station and build on each other. A state other than 100 hides the test
// panel but leaves its stage text and indicators as they were, so the last three steps expect
// "Состояние 12" and failed indicators from the step before them. Moving or inserting a step
// changes what the following ones must expect.
TEST_F(StandFixture, StatesStagesAndIndicators) {
    RecordingStation& station = start();
    // The stage and indicators are expected even where panelShown is false, since hiding the panel
    // does not reset what it holds.
    struct Step {
        const char* name;
        TStandStatus answer;
        QString state;
        bool panelShown;
        QString stage;
        std::vector<QColor> indicators;
    };
    TStandStatus someBits = status(100, 5);
    someBits.testBits = 0x05;  // GSM modem, button
    someBits.testBits2 = 0x02; // supercapacitor
    // Past stage 0 a clear bit counts as failed, not as missing. 0x05 sets bits 0 and 2, and bit 1
    // of the second byte is 8 + 1 = 9, so indices 0, 2 and 9 are passed and the other seven
    // failed.
    std::vector<QColor> someColours(10, ColourFailed);
    someColours[0] = someColours[2] = someColours[9] = ColourPassed;

    const std::vector<Step> steps = {
        {"test mode at stage 0: silver", status(100, 0), "Режим тестирования", true, "Ожидание подключения счётчика...",
         allSilver},
        {"bits at stage 5", someBits, "Режим тестирования", true, "Запрошена КС адреса...", someColours},
        {"stage 1 begins with a Latin C", status(100, 1), "Режим тестирования", true, "Cчётчик подключился...",
         std::vector<QColor>(10, ColourFailed)},
        {"unnamed stage", status(100, 12), "Режим тестирования", true, "Состояние 12",
         std::vector<QColor>(10, ColourFailed)},
        {"unnamed state keeps the text and hides the panel", status(7), "Режим тестирования", false, "Состояние 12",
         std::vector<QColor>(10, ColourFailed)},
        {"programming", status(0), "Программирование", false, "Состояние 12", std::vector<QColor>(10, ColourFailed)},
        {"current control", status(201), "Режим контроля тока - превышен ток - снято питание", false, "Состояние 12",
         std::vector<QColor>(10, ColourFailed)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        m_sim.QueueStatus(step.answer);
        station.Timer1Timer();
        EXPECT_EQ(station.LabelState->text(), step.state);
        // isHidden tells whether the panel itself was hidden. isVisible would also be false
        // whenever the station's window is not on the screen, whatever the tick had done.
        EXPECT_EQ(!station.PanelTest->isHidden(), step.panelShown);
        EXPECT_EQ(station.LabelStage->text(), step.stage);
        EXPECT_EQ(indicatorColours(station), step.indicators);
    }
}

// The milliampere field wins as soon as it is not zero: 3 is shown and the 2500 beside it ignored.
// Red goes with the unit, not with the size of the number, as 2500 in microamperes is black. The
// second tick shows that red is taken back.
TEST_F(StandFixture, CurrentInMilliamperesIsRed) {
    RecordingStation& station = start();
    TStandStatus s = status(255);
    s.currentMa = 3;
    s.currentUa = 2500;
    m_sim.QueueStatus(s);
    station.Timer1Timer();
    EXPECT_EQ(station.LabelI->text(), QStringLiteral("3"));
    EXPECT_EQ(station.LabelUnit->text(), QStringLiteral("[mA]"));
    EXPECT_EQ(textColour(station.LabelI), QColor(Qt::red));
    EXPECT_EQ(textColour(station.LabelUnit), QColor(Qt::red));

    s.currentMa = 0;
    m_sim.QueueStatus(s);
    station.Timer1Timer();
    EXPECT_EQ(station.LabelI->text(), QStringLiteral("2500"));
    EXPECT_EQ(station.LabelUnit->text(), QStringLiteral("[mkA]"));
    EXPECT_EQ(textColour(station.LabelI), QColor(Qt::black));
    EXPECT_EQ(textColour(station.LabelUnit), QColor(Qt::black));
}

// One answer can carry several flags, and they are handled in a fixed order: programmed,
// programming error, test passed, then the label if automatic printing is on. The number in
// "Ошибка 5" is the state byte of the same answer. evFirstProgramming only changes the wording of
// the programmed record.
TEST_F(StandFixture, EventsBecomeRecordsInOrder) {
    struct Case {
        const char* name;
        uint8_t state;
        uint8_t events;
        bool autoPrint;
        std::vector<QString> calls;
    };
    const std::vector<Case> cases = {
        {"first programming", 99, evProgrammed | evFirstProgramming, false, {"journal Программирование|OK"}},
        {"repeated programming", 99, evProgrammed, false, {"journal Повтор програм.|OK"}},
        {"programming error", 5, evProgramError, false, {"journal Программирование|Ошибка 5"}},
        {"test passed, no automatic printing", 255, evTestPassed, false, {"journal Тестирование|OK"}},
        {"test passed, automatic printing", 255, evTestPassed, true, {"journal Тестирование|OK", "label 18-00123"}},
        {"three events in one answer",
         5,
         evProgrammed | evProgramError | evTestPassed,
         true,
         {"journal Повтор програм.|OK", "journal Программирование|Ошибка 5", "journal Тестирование|OK",
          "label 18-00123"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStation& station = start();
        station.mAutoPrint->setChecked(c.autoPrint);
        TStandStatus s = status(c.state, 0, c.events);
        s.serialNumber = 123;
        s.serialYear = 18;
        // Both current fields are set to tell them apart: the live reading would prefer the 2 mA,
        // while the last tested board must show 1520.
        s.currentUa = 1520;
        s.currentMa = 2;
        m_sim.QueueStatus(s);
        station.Timer1Timer();
        EXPECT_EQ(station.calls, c.calls);
        if (c.events & evTestPassed) {
            EXPECT_EQ(station.LabelLastSerNum->text(), QStringLiteral("18-00123"));
            EXPECT_EQ(station.LabelLastTok->text(), QStringLiteral("1520")) << "always the microampere field";
        } else {
            EXPECT_EQ(station.LabelLastTok->text(), QStringLiteral("----"));
        }
        // Ends this case's station, so the next case begins with an empty call list and "----" as
        // the last current. The reference taken above must not be used past this point.
        m_station.reset();
    }
}

// The flags are acted on per answer, not on a change from the previous one. Two boards that pass
// one after the other give equal answers, and dropping the second would lose a record.
TEST_F(StandFixture, TheSameFlagTwiceGivesTwoRecords) {
    RecordingStation& station = start();
    m_sim.QueueStatus(status(255, 0, evTestPassed));
    m_sim.QueueStatus(status(255, 0, evTestPassed));
    station.Timer1Timer();
    station.Timer1Timer();
    EXPECT_EQ(station.calls, (std::vector<QString>{"journal Тестирование|OK", "journal Тестирование|OK"}));
}

// The write is started before the first tick. That tick polls it ahead of the status and still
// handles the event in the status, so a pending write delays no record.
TEST_F(StandFixture, PendingSerialWriteIsPolledBeforeTheStatus) {
    RecordingStation& station = start();
    m_sim.QueueStatus(status(255, 0, evTestPassed));
    ASSERT_TRUE(station.Station().StartSerialWrite(TSerialNumber{123, 18}));
    station.Timer1Timer();
    EXPECT_EQ(station.calls, (std::vector<QString>{"poll", "journal Тестирование|OK"}));
}

// The button is set before the tick's own poll, so it lags by one answer. With no answer yet it is
// off; the tick that receives 100 turns it on because the one before received 255; the next turns
// it off because of that 100.
TEST_F(StandFixture, WriteButtonFollowsThePreviousAnswer) {
    RecordingStation& station = start();
    m_sim.QueueStatus(status(255));
    station.Timer1Timer(); // identifies: stand software version 3
    EXPECT_FALSE(station.ButtonWriteSN->isEnabled()) << "decided from the answer before this tick's poll";
    m_sim.QueueStatus(status(100, 1));
    station.Timer1Timer();
    EXPECT_TRUE(station.ButtonWriteSN->isEnabled()) << "idle on the previous tick";
    station.Timer1Timer();
    EXPECT_FALSE(station.ButtonWriteSN->isEnabled()) << "testing on the previous tick";

    m_sim.WithModel([](StandModel& model) { return model.softwareVersion = 1; });
    // A tick does not ask an identified stand again, so the changed software version is fetched
    // here by hand.
    ASSERT_TRUE(station.QueryIdent());
    m_sim.QueueStatus(status(255));
    station.Timer1Timer();
    // This second tick decides from the idle answer the first one received, so the state cannot be
    // what keeps the button off.
    station.Timer1Timer();
    EXPECT_FALSE(station.ButtonWriteSN->isEnabled()) << "stand software 1 cannot write serial numbers";
}

// While the progress panel is shown, a tick makes no exchange and switches the write button off.
// The two ticks at the start are needed to have the button on, or its being off would prove
// nothing. The queued event would leave a journal record if the tick polled after all.
TEST_F(StandFixture, ProgressPanelSilencesTheTick) {
    RecordingStation& station = start();
    m_sim.QueueStatus(status(255));
    station.Timer1Timer();
    station.Timer1Timer();
    ASSERT_TRUE(station.ButtonWriteSN->isEnabled());
    station.PanelProgress->setVisible(true);
    const uint64_t before = m_sim.AnswersSent();
    m_sim.QueueStatus(status(255, 0, evTestPassed));
    station.Timer1Timer();
    EXPECT_EQ(m_sim.AnswersSent(), before);
    EXPECT_FALSE(station.ButtonWriteSN->isEnabled());
    EXPECT_TRUE(station.calls.empty());
}

// Reopening a port through OpenStandPort leaves the identity alone, unlike a change made in the
// port dialog through mCOMClick. The stand's number becomes 9 in between, so a second
// identification would show up in the text. The argument counts from zero: 2 is COM3 and 0 is
// COM1.
TEST_F(StandFixture, ChangingThePortKeepsTheIdentity) {
    RecordingStation& station = start();
    m_sim.QueueStatus(status(255));
    station.Timer1Timer();
    ASSERT_EQ(station.StatusText(2), QStringLiteral("Стенд №7 ПО v3"));
    m_sim.WithModel([](StandModel& model) { return model.Eprom()[EpromStandNumber] = 9; });
    station.OpenStandPort(2);
    EXPECT_EQ(station.StatusText(0), QStringLiteral("COM3: Не открыт"));
    station.OpenStandPort(0);
    EXPECT_EQ(station.StatusText(0), QStringLiteral("COM1: OK"));
    m_sim.QueueStatus(status(255));
    station.Timer1Timer();
    EXPECT_EQ(station.StatusText(2), QStringLiteral("Стенд №7 ПО v3")) << "no second identification";
}

// Fills the window with wide values and then checks sizes: labels and buttons at least as large as
// their texts need, and no two sibling controls overlapping.
TEST_F(StandFixture, EveryTextIsWholeInTestMode) {
    RecordingStation& station = start();
    TStandStatus s = status(100, 10);
    s.testBits = 0xFF;
    s.testBits2 = 0x03;
    s.currentMa = 12;
    s.serialNumber = 65535;
    s.serialYear = 99;
    // Without this event the labels for the last board would be measured with their short
    // placeholders instead of a full serial number and current.
    s.events = evTestPassed;
    s.currentUa = 65535;
    m_sim.QueueStatus(s);
    station.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&station));
    station.Timer1Timer();
    // Setting texts may only post layout and paint work. It is carried out here, so the sizes
    // measured below are the final ones.
    QApplication::processEvents();
    ASSERT_EQ(indicatorColours(station), std::vector<QColor>(10, ColourPassed));

    // The longest state text too.
    for (QLabel* label : station.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&station) || label->text().isEmpty())
            continue;
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        EXPECT_GE(label->height(), label->fontMetrics().height()) << label->text().toStdString();
    }
    // No control covers another.
    for (QWidget* parent : station.findChildren<QWidget*>()) {
        std::vector<QWidget*> controls;
        // Only direct children are compared, because geometry() is relative to the parent.
        // Children that are windows are skipped below, as theirs is in screen coordinates.
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisibleTo(&station) && !child->isWindow() &&
                (qobject_cast<QLabel*>(child) || qobject_cast<QPushButton*>(child) || qobject_cast<QLineEdit*>(child) ||
                 qobject_cast<QGroupBox*>(child) || dynamic_cast<TShape*>(child)))
                controls.push_back(child);
        }
        // Each pair is compared once. Controls that merely touch do not intersect: one covering
        // columns 0 to 99 and its neighbour starting at 100 pass.
        for (size_t a = 0; a < controls.size(); ++a)
            for (size_t b = a + 1; b < controls.size(); ++b)
                EXPECT_FALSE(controls[a]->geometry().intersects(controls[b]->geometry()))
                    << controls[a]->objectName().toStdString() << " '"
                    << controls[a]->property("text").toString().toStdString() << "' and "
                    << controls[b]->objectName().toStdString() << " '"
                    << controls[b]->property("text").toString().toStdString() << "'";
    }
    for (QPushButton* button : station.findChildren<QPushButton*>())
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    // No events are processed between this and the check, so the label must already have room for
    // the long text.
    station.LabelState->setText(QStringLiteral("Режим контроля тока - превышен ток - снято питание"));
    EXPECT_GE(station.LabelState->width(), station.LabelState->sizeHint().width());

    // A picture to look at: TERVIX_SCREENSHOT=<file.png> keeps it.
    if (const QByteArray path = qgetenv("TERVIX_SCREENSHOT"); !path.isEmpty()) {
        EXPECT_TRUE(station.grab().save(QString::fromLocal8Bit(path)));
    }
}

// A stand that stops answering is shown as lost, on both paths, until its next good answer: the
// status bar says so, and what the window last knew (state, board serial, test panel) is greyed, the
// indicators silver, the current "-", and no serial number can be written.
TEST_F(StandFixture, ALostStandIsShownAsLostUntilItAnswers) {
    // last serves twice: as the answer before the silence, when identifiedFirst is set, and as the
    // first good answer after it in all three cases.
    struct Case {
        const char* name;
        bool identifiedFirst;
        TStandStatus last; // the last good answer before the stand falls silent
        const char* trouble;
    };
    TStandStatus testing = status(100, 3);
    testing.testBits = 0xFF;
    testing.testBits2 = 0x03;
    testing.serialNumber = 123;
    testing.serialYear = 18;
    TStandStatus idle = status(255);
    idle.serialNumber = 124;
    idle.serialYear = 18;
    const Case cases[] = {
        {"never identified", false, idle, "Стенд недоступен..."},
        {"lost in test mode", true, testing, "Error"},
        {"lost while idle", true, idle, "Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStation& station = start();
        m_sim.InjectFault(SimFault::None);
        if (c.identifiedFirst) {
            m_sim.QueueStatus(c.last);
            station.Timer1Timer();
            // The button follows the answer of the tick before, so it takes a second tick for the
            // idle case to enable it.
            station.Timer1Timer();
            ASSERT_TRUE(station.Station().Identity().identified);
            ASSERT_TRUE(station.LabelState->isEnabled());
            ASSERT_EQ(station.ButtonWriteSN->isEnabled(), c.last.state == 255);
        }
        // Taken before the silence, to compare with the same label afterwards. The text stays
        // equal, so a difference in the picture comes from the greying.
        const QImage answering = station.LabelState->grab().toImage();
        const QString stateText = station.LabelState->text();

        m_sim.InjectFault(SimFault::Silent, 0);
        // The second silent tick shows that the lost state holds and is not just a reaction to the
        // first failure.
        for (int tick = 0; tick < 2; ++tick) {
            station.Timer1Timer();
            EXPECT_EQ(station.StatusText(1), QString::fromUtf8(c.trouble));
            EXPECT_FALSE(station.LabelState->isEnabled());
            EXPECT_FALSE(station.LabelSerNum->isEnabled());
            EXPECT_FALSE(station.PanelTest->isEnabled());
            // On the first silent tick the answer before may still be an idle one, which by itself
            // would enable the button. The failed exchange has to overrule it.
            EXPECT_FALSE(station.ButtonWriteSN->isEnabled()) << "tick " << tick;
            EXPECT_EQ(indicatorColours(station), allSilver);
            EXPECT_EQ(station.LabelI->text(), QStringLiteral("-"));
        }
        EXPECT_EQ(station.LabelState->text(), stateText) << "the last state is kept, greyed";
        EXPECT_NE(station.LabelState->grab().toImage(), answering) << "greyed on the screen too";
        EXPECT_TRUE(station.calls.empty());

        m_sim.InjectFault(SimFault::None);
        m_sim.QueueStatus(c.last);
        station.Timer1Timer();
        EXPECT_EQ(station.StatusText(1), QString());
        EXPECT_TRUE(station.LabelState->isEnabled());
        EXPECT_TRUE(station.LabelSerNum->isEnabled());
        EXPECT_TRUE(station.PanelTest->isEnabled());
        if (c.last.state == 100) {
            EXPECT_EQ(indicatorColours(station), std::vector<QColor>(10, ColourPassed));
        }
        // As always, the button follows the answer of the tick before.
        EXPECT_FALSE(station.ButtonWriteSN->isEnabled());
        // Now the tick before did get an answer, so state 255 enables the button and state 100
        // keeps it off.
        station.Timer1Timer();
        EXPECT_EQ(station.ButtonWriteSN->isEnabled(), c.last.state == 255);
        m_station.reset();
    }
}
