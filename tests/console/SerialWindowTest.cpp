// Serial numbers and stand settings on the main window against the simulated stand.

#include "console/Shape.h"
#include "console/USerNum.h"
#include "tests/console/ServiceStation.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace {

// What a message box showed, copied out while it was open, so that it can be compared after the
// box is gone. Tests hold it in an optional, where empty means that no box appeared.
struct Box {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Notes the next message box and closes it with OK.
void catchBox(std::optional<Box>& seen) {
    // Has to be armed before the click that opens the box, because that click blocks until the box
    // is closed. The callback writes through a reference, so seen must outlive the box.
    whenModal<QMessageBox>([&seen](QMessageBox* box) {
        seen = Box{box->windowTitle(), box->text(), box->icon()};
        box->button(QMessageBox::Ok)->click();
    });
}

// Answers the next input query with typed (nullptr: cancel); notes what it offered.
void answerQuery(const char* typed, QString& caption, QString& prompt, QString& offered) {
    // The pointer typed is captured by value and the three outputs by reference. An empty string
    // is still an answer and is accepted as such; nullptr alone cancels.
    whenModal<QInputDialog>([=, &caption, &prompt, &offered](QInputDialog* dialog) {
        caption = dialog->windowTitle();
        prompt = dialog->labelText();
        offered = dialog->textValue();
        if (typed) {
            dialog->setTextValue(QString::fromUtf8(typed));
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
}

// Looks at the stand through the simulator's model rather than through the station's port. The
// tests read the EPROM before they compare the number of exchanges, so these reads must not add to
// that number.
class SerialWindow : public ServiceStation {
protected:
    std::vector<uint8_t> eprom(uint32_t address, uint32_t count) { return sim.ReadEprom(address, count); }
    uint32_t restarts() {
        return sim.WithModel([](StandModel& m) { return m.Restarts(); });
    }
    QColor lamp() { return station->findChild<TShape*>(QStringLiteral("ShapeSN"))->Brush(); }
};

TEST_F(SerialWindow, RangeDialogShowsTheStoredRangeAndWritesOnlyWhatChanged) {
    struct Case {
        const char* name;
        uint32_t storedCount;
        // Runs on the open dialog after its first contents were noted and before the button is
        // pressed.
        std::function<void(TFSerNum*)> edit; // then OK, unless cancel
        bool cancel;
        std::vector<uint8_t> after; // EPROM 146..156
        // The expected totals grow by three for each changed group of fields: 1 for the read
        // alone, 1 + 3 = 4 when the count is cleared, 1 + 3 + 3 = 7 when both the current and the
        // last serial change.
        uint64_t exchanges;         // the read included
        const char* refusal;        // a part of the error box's text; nullptr: no box
    };
    // Three groups of three bytes: the count, the current serial and the last serial. Numbers are
    // stored low byte first, and a serial's year follows its number. The 0xEE bytes between the
    // groups belong to no field, so a write that runs over the end of its group shows up as a
    // changed 0xEE.
    const std::vector<uint8_t> untouched = {100, 0, 0, 0xEE, 1, 0, 18, 0xEE, 100, 0, 18};
    const Case cases[] = {
        {"OK without changes", 100, [](TFSerNum*) {}, false, untouched, 1, nullptr},
        {"current and last changed",
         100,
         [](TFSerNum* d) {
             // Both values are the largest their fields allow. The number 65535 is above the last
             // number, 100, yet the range is in order because the year is compared first: 18 comes
             // before 255.
             d->EditCurNum->setText(QStringLiteral("65535"));
             d->EditLastYear->setText(QStringLiteral("255"));
         },
         false,
         {100, 0, 0, 0xEE, 0xFF, 0xFF, 18, 0xEE, 100, 0, 255},
         7,
         nullptr},
        {"current typed as 70000 is refused", 100, [](TFSerNum* d) { d->EditCurNum->setText(QStringLiteral("70000")); },
         false, untouched, 1, "Начальный серийный номер: допустимы значения от 0 до 65535, введено «70000»."},
        {"last year typed as 300 is refused, the valid change before it not written either", 100,
         [](TFSerNum* d) {
             // The good value is in an earlier field than the bad one, so this row fails if fields
             // are written one by one as they are checked. All of them have to be checked before
             // the first write.
             d->EditCurNum->setText(QStringLiteral("5"));
             d->EditLastYear->setText(QStringLiteral("300"));
         },
         false, untouched, 1, "Год последнего серийного номера: допустимы значения от 0 до 255, введено «300»."},
        {"a serial typed whole into the number field is refused", 100,
         [](TFSerNum* d) { d->EditCurNum->setText(QStringLiteral("18-99999")); }, false, untouched, 1,
         "Начальный серийный номер: допустимы значения от 0 до 65535, введено «18-99999»."},
        {"a current serial past the last is refused", 100,
         [](TFSerNum* d) { d->EditCurNum->setText(QStringLiteral("200")); }, false, untouched, 1,
         "Начальный серийный номер 18-00200 больше последнего 18-00100."},
        {"cleared then cancelled", 100, [](TFSerNum* d) { d->ButtonZeroQ->click(); }, true, untouched, 1, nullptr},
        {"cleared then OK",
         100,
         [](TFSerNum* d) { d->ButtonZeroQ->click(); },
         false,
         {0, 0, 0, 0xEE, 1, 0, 18, 0xEE, 100, 0, 18},
         4,
         nullptr},
        // the whole 24-bit count is shown, so an untouched dialog leaves it as it is
        {"a count above 16 bits is kept",
         70000,
         [](TFSerNum*) {},
         false,
         {0x70, 0x11, 0x01, 0xEE, 1, 0, 18, 0xEE, 100, 0, 18},
         1,
         nullptr},
        {"the largest count is kept",
         16777215,
         [](TFSerNum*) {},
         false,
         {0xFF, 0xFF, 0xFF, 0xEE, 1, 0, 18, 0xEE, 100, 0, 18},
         1,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Splits the count into three bytes, low byte first: 70000 is 0x011170 and is stored as
        // 0x70, 0x11, 0x01. Setting the whole block again for each row keeps the rows independent
        // of one another.
        setEprom(EpromSerialCount, {static_cast<uint8_t>(c.storedCount), static_cast<uint8_t>(c.storedCount >> 8),
                                    static_cast<uint8_t>(c.storedCount >> 16), 0xEE, 1, 0, 18, 0xEE, 100, 0, 18});
        // Taken after the EPROM was set up, so the difference covers the menu command alone.
        const uint64_t before = answers();
        QStringList shown;
        whenModal([&](QWidget* modal) {
            auto* dialog = dynamic_cast<TFSerNum*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Серийные номера"));
            // Noted before the row's edit, so it holds what the dialog read from the stand.
            shown << dialog->EditCurYear->text() << dialog->EditCurNum->text() << dialog->EditLastYear->text()
                  << dialog->EditLastNum->text() << dialog->LabelQ->text();
            EXPECT_GE(dialog->LabelQ->width(), dialog->LabelQ->sizeHint().width()) << "the whole count is seen";
            c.edit(dialog);
            // Taken after the edit and before the button, as the reference for what a refusal must
            // leave in the fields. It includes LabelQ, so the displayed count may not change
            // either.
            const QStringList typed = {dialog->EditCurYear->text(), dialog->EditCurNum->text(),
                                       dialog->EditLastYear->text(), dialog->EditLastNum->text(),
                                       dialog->LabelQ->text()};
            (c.cancel ? dialog->ButtonCancel : dialog->ButtonOK)->click();
            if (c.refusal) {
                // Refused: the dialog stays open with what was typed, for the operator to mend.
                EXPECT_TRUE(dialog->isVisible());
                EXPECT_EQ(
                    QStringList({dialog->EditCurYear->text(), dialog->EditCurNum->text(), dialog->EditLastYear->text(),
                                 dialog->EditLastNum->text(), dialog->LabelQ->text()}),
                    typed);
                // A refused OK leaves the dialog open, and mSerNumClick would not return until
                // something closes it.
                dialog->ButtonCancel->click();
            }
        });
        std::optional<Box> box;
        if (c.refusal)
            catchBox(box);
        // Blocks until the dialog is closed, so both callbacks must be waiting by now. The one for
        // the box is armed just for rows that expect a refusal.
        station->mSerNumClick();
        // The serials are the same in all rows; the count alone varies.
        EXPECT_EQ(shown, QStringList({"18", "1", "18", "100", QString::number(c.storedCount)}));
        EXPECT_EQ(eprom(EpromSerialCount, 11), c.after);
        EXPECT_EQ(answers() - before, c.exchanges);
        // Stops the test on a mismatch, so a row that expects no box also fails when one was
        // caught.
        ASSERT_EQ(box.has_value(), c.refusal != nullptr);
        if (box) {
            EXPECT_EQ(box->caption, QStringLiteral("Ошибка"));
            EXPECT_EQ(box->icon, QMessageBox::Critical);
            EXPECT_EQ(box->text, QString::fromUtf8(c.refusal) + QStringLiteral("\nНичего не записано."));
        }
    }
}

// OK says what it did: panel 2 when the stand took every byte; an error box naming what was not
// written when it did not. A stand that falls silent after the read is written once, not once a byte.
TEST_F(SerialWindow, RangeWritesSayWhatTheyDid) {
    struct Case {
        const char* name;
        const char* current; // typed into EditCurNum
        const char* last;    // typed into EditLastNum
        bool silent;         // the stand answers nothing once the dialog is open
        const char* panel;
        const char* box; // nullptr: none
        std::vector<uint8_t> after;
    };
    const Case cases[] = {
        {"written",
         "5",
         "200",
         false,
         "Серийные номера записаны...",
         nullptr,
         {100, 0, 0, 0xEE, 5, 0, 18, 0xEE, 200, 0, 18}},
        {"nothing changed",
         "1",
         "100",
         false,
         "Серийные номера не изменились: нечего записывать...",
         nullptr,
         {100, 0, 0, 0xEE, 1, 0, 18, 0xEE, 100, 0, 18}},
        // the stand applies the first write it does not answer: no write follows it
        {"the stand falls silent",
         "5",
         "200",
         true,
         "Не удалось записать в EPROM...",
         "Не удалось записать в EPROM...\nНе записано: начальный серийный номер 18-00005; последний серийный номер "
         "18-00200.\nНичего не записано.",
         {100, 0, 0, 0xEE, 5, 0, 18, 0xEE, 100, 0, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.InjectFault(SimFault::None);
        setEprom(EpromSerialCount, {100, 0, 0, 0xEE, 1, 0, 18, 0xEE, 100, 0, 18});
        station->SetStatusText(2, QStringLiteral("Стенд №7 ПО v3"));
        whenModal([&](QWidget* modal) {
            auto* dialog = dynamic_cast<TFSerNum*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->EditCurNum->setText(QString::fromLatin1(c.current));
            dialog->EditLastNum->setText(QString::fromLatin1(c.last));
            if (c.silent)
                sim.InjectFault(SimFault::Silent, 0);
            dialog->ButtonOK->click();
        });
        std::optional<Box> box;
        bool dialogGone = false;
        if (c.box) {
            whenModal<QMessageBox>([&](QMessageBox* b) {
                const auto* dialog = station->findChild<TFSerNum*>();
                dialogGone = dialog != nullptr && !dialog->isVisible();
                box = Box{b->windowTitle(), b->text(), b->icon()};
                b->button(QMessageBox::Ok)->click();
            });
        }
        station->mSerNumClick();
        EXPECT_EQ(station->StatusText(2), QString::fromUtf8(c.panel));
        ASSERT_EQ(box.has_value(), c.box != nullptr);
        if (box) {
            EXPECT_EQ(box->caption, QStringLiteral("Ошибка"));
            EXPECT_EQ(box->icon, QMessageBox::Critical);
            EXPECT_EQ(box->text, QString::fromUtf8(c.box));
            EXPECT_TRUE(dialogGone) << "the dialog closes before the stand is written";
        }
        EXPECT_EQ(eprom(EpromSerialCount, 11), c.after);
    }
}

// "Выделено" follows the serial fields as they are typed: every serial from the current to the last.
TEST_F(SerialWindow, RangeDialogRecountsAsTheFieldsChange) {
    // Used without exec(): the fields and the button are driven directly, so no callback is
    // needed.
    TFSerNum dialog(station.get());
    dialog.EditCurYear->setText(QStringLiteral("18"));
    dialog.EditCurNum->setText(QStringLiteral("1"));
    dialog.EditLastYear->setText(QStringLiteral("18"));
    dialog.EditLastNum->setText(QStringLiteral("100"));
    // Set from code after the serial fields, and it has to stay. Qt emits textEdited for a user's
    // typing but not for setText, while textChanged comes with both, so a recount tied to
    // textChanged would also run when the dialog is being filled.
    dialog.LabelQ->setText(QStringLiteral("70000"));
    EXPECT_EQ(dialog.LabelQ->text(), QStringLiteral("70000")) << "the stand's own count stays until a field is typed";
    const auto type = [](QLineEdit* edit, const char* text) {
        // With the old text selected the first key replaces it; otherwise the digits would be
        // added to what the field already holds.
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    };
    struct Step {
        QLineEdit* edit;
        const char* typed;
        const char* count;
    };
    // The steps build on each other, so their order matters. Both ends count: 1 to 250 gives 250,
    // then 51 to 250 gives 200. A last year of 19 adds 65,536 and gives 65736. A current year of
    // 20 lies past the last and gives dashes; 19 brings back 200. Text that is not a number gives
    // dashes again, and 250 to 250 is a single serial.
    const Step steps[] = {
        {dialog.EditLastNum, "250", "250"},   {dialog.EditCurNum, "51", "200"},
        {dialog.EditLastYear, "19", "65736"}, // 19-00250 is 65,536 serials on from 18-00250
        {dialog.EditCurYear, "20", "-----"},  {dialog.EditCurYear, "19", "200"},
        {dialog.EditCurNum, "5x", "-----"},   {dialog.EditCurNum, "250", "1"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        type(s.edit, s.typed);
        EXPECT_EQ(dialog.LabelQ->text(), QString::fromLatin1(s.count));
    }
    dialog.ButtonOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The recounted 1 is handed over along with the serials, not the 70000 set at the start. In
    // the braces a serial's number comes before its year.
    EXPECT_EQ(dialog.Wanted().range, (TSerialRange{1, {250, 19}, {250, 19}}));
}

TEST_F(SerialWindow, RangeDialogDialogsLabels) {
    TFSerNum dialog(station.get());
    QStringList texts;
    for (const QLabel* l : dialog.findChildren<QLabel*>())
        texts << l->text();
    // Looks for the wanted rows among the labels instead of comparing whole lists, because LabelQ
    // is a label as well.
    for (const char* row : {"Начальный серийный номер", "Последний серийный номер", "Выделено серийных номеров:"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(row))) << row;
    // A new dialog shows dashes until somebody gives it a count.
    EXPECT_EQ(dialog.LabelQ->text(), QStringLiteral("-----"));
    EXPECT_EQ(dialog.ButtonZeroQ->text(), QStringLiteral("Обнулить"));
    EXPECT_EQ(dialog.ButtonOK->text(), QStringLiteral("OK"));
    // Being the default button, it is what Enter presses in the dialog.
    EXPECT_TRUE(dialog.ButtonOK->isDefault());
    EXPECT_EQ(dialog.ButtonCancel->text(), QStringLiteral("Отмена"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(SerialWindow, RangeUnreadableShowsTheError) {
    // The read at the start of the command gets no answer, so the error box is the one window to
    // expect and no callback for the range dialog is armed.
    sim.InjectFault(SimFault::Drop);
    std::optional<Box> box;
    catchBox(box);
    station->mSerNumClick();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(box->text, QStringLiteral("Не удалось прочитать из тестирующего устройства..."));
    EXPECT_EQ(box->icon, QMessageBox::Critical);
}

TEST_F(SerialWindow, StandNumberTexts) {
    setEprom(EpromStandNumber, {7});
    ASSERT_TRUE(station->QueryIdent());
    station->SetStatusText(2, QStringLiteral("Стенд №7 ПО v3"));
    struct Case {
        const char* typed;
        uint8_t stored;
        uint32_t restarts;
        const char* panel;
        bool identified;
        bool refused; // an error box naming the range 1..254
    };
    const Case cases[] = {
        {"0", 1, 0, "Стенд №7 ПО v3", true, true},      {"255", 1, 0, "Стенд №7 ПО v3", true, true},
        {"300", 1, 0, "Стенд №7 ПО v3", true, true},    {"abc", 1, 0, "Стенд №7 ПО v3", true, true},
        {"12abc", 1, 0, "Стенд №7 ПО v3", true, true},  {"1 2", 1, 0, "Стенд №7 ПО v3", true, true},
        {nullptr, 1, 0, "Стенд №7 ПО v3", true, false}, {"12", 12, 1, "Номера стенда записан...", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "cancel");
        setEprom(EpromStandNumber, {1});
        QString caption, prompt, offered;
        answerQuery(c.typed, caption, prompt, offered);
        std::optional<Box> box;
        if (c.refused)
            catchBox(box);
        const uint64_t before = answers();
        station->mStendNumClick();
        ASSERT_EQ(box.has_value(), c.refused);
        if (box) {
            EXPECT_EQ(box->caption, QStringLiteral("Ошибка"));
            EXPECT_EQ(box->icon, QMessageBox::Critical);
            EXPECT_EQ(box->text, QStringLiteral("Номер стенда: допустимы значения от 1 до 254, введено «%1».\n"
                                                "Ничего не записано.")
                                     .arg(QString::fromUtf8(c.typed)));
            EXPECT_EQ(answers(), before) << "nothing sent";
        }
        EXPECT_EQ(caption, QStringLiteral("Номер стенда"));
        EXPECT_EQ(prompt, QStringLiteral("Задайте номер стенда 1..254"));
        EXPECT_EQ(offered, QStringLiteral("7"));
        EXPECT_EQ(eprom(EpromStandNumber, 1), std::vector<uint8_t>{c.stored});
        EXPECT_EQ(restarts(), c.restarts);
        EXPECT_EQ(station->StatusText(2), QString::fromUtf8(c.panel));
        EXPECT_EQ(station->Station().Identity().identified, c.identified);
    }
    // The next tick asks for the identity again and shows the new number.
    station->Timer1Timer();
    EXPECT_EQ(station->StatusText(2), QStringLiteral("Стенд №12 ПО v3"));
}

TEST_F(SerialWindow, StandNumberWriteFailureGoesToTheStatusBar) {
    QString caption, prompt, offered;
    // Armed before the command, so it spoils the answer to the write. The query itself needs no
    // exchange, as it offers the number the station already has.
    sim.InjectFault(SimFault::BadChecksum);
    answerQuery("20", caption, prompt, offered);
    station->mStendNumClick();
    EXPECT_EQ(station->StatusText(2), QStringLiteral("Ошибка записи номера стенда..."));
    // The restart belongs to a successful write; after a failed one the stand keeps running as it
    // was.
    EXPECT_EQ(restarts(), 0u);
}

TEST_F(SerialWindow, BoardVersionTexts) {
    struct Case {
        const char* typed;
        uint8_t stored;
        // Empty when no box may appear, as after a cancelled query. Successful writes do have a
        // box, unlike those of the stand number.
        std::optional<Box> box;
    };
    // Builds the refusal expected for a given input; the box must quote the text exactly as it was
    // typed.
    const auto refused = [](const char* typed) {
        return Box{"Ошибка",
                   QStringLiteral("Версия платы счётчика газа: допустимы значения от 1 до 255, введено «%1».\n"
                                  "Ничего не записано.")
                       .arg(QString::fromUtf8(typed)),
                   QMessageBox::Critical};
    };
    // The empty string and nullptr are different rows: an empty answer that was accepted is
    // refused with a box, while cancelling ends the command without one. In both cases the stored
    // 5 stays.
    const Case cases[] = {
        {"0", 5, refused("0")},
        {"256", 5, refused("256")},
        {"257", 5, refused("257")}, // once cut to 1
        {"300", 5, refused("300")}, // once cut to 44
        {"x", 5, refused("x")},
        {"7b", 5, refused("7b")}, // once written as 7
        {"", 5, refused("")},
        {nullptr, 5, std::nullopt},
        {"255", 255, Box{"Успешно", "Версия платы счётчика газа записана...", QMessageBox::NoIcon}},
        {"1", 1, Box{"Успешно", "Версия платы счётчика газа записана...", QMessageBox::NoIcon}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "cancel");
        // Set again for each row, so the offered value and the unchanged value are 5 whatever an
        // earlier row wrote.
        setEprom(EpromBoardVersion, {5});
        QString caption, prompt, offered;
        std::optional<Box> box;
        answerQuery(c.typed, caption, prompt, offered);
        if (c.box)
            catchBox(box);
        const uint64_t before = answers();
        station->mPlataversionClick();
        EXPECT_EQ(caption, QStringLiteral("Задайте"));
        EXPECT_EQ(prompt, QStringLiteral("Версия платы счётчика газа..."));
        EXPECT_EQ(offered, QStringLiteral("5"));
        EXPECT_EQ(eprom(EpromBoardVersion, 1), std::vector<uint8_t>{c.stored});
        // Success has a box too, so the icon tells a refusal apart. The one exchange allowed is
        // the read that supplies the offered 5.
        if (c.box && c.box->icon == QMessageBox::Critical) {
            EXPECT_EQ(answers(), before + 1) << "only the read before the question";
        }
        ASSERT_EQ(box.has_value(), c.box.has_value());
        if (box) {
            EXPECT_EQ(box->caption, c.box->caption);
            EXPECT_EQ(box->text, c.box->text);
            EXPECT_EQ(box->icon, c.box->icon);
        }
    }
}

TEST_F(SerialWindow, BoardVersionFailures) {
    std::optional<Box> box;
    // First failure: the read gets no answer, so the question is never asked and the box appears
    // at once.
    sim.InjectFault(SimFault::Drop);
    catchBox(box);
    station->mPlataversionClick();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, QStringLiteral("Не удаётся прочитать EPROM стенда..."));
    EXPECT_EQ(box->caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(box->icon, QMessageBox::Critical);

    // The read was answered; the stand falls silent while the question is open.
    box.reset();
    whenModal<QInputDialog>([&](QInputDialog* dialog) {
        // Injected from inside the query, when the read is already done, so the next exchange it
        // can hit is the write. Injected before the click, it would hit the read as in the first
        // half.
        sim.InjectFault(SimFault::Drop);
        dialog->setTextValue(QStringLiteral("9"));
        dialog->accept();
    });
    catchBox(box);
    station->mPlataversionClick();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(box->text, QStringLiteral("Не удалось записать в EPROM..."));
    EXPECT_EQ(box->icon, QMessageBox::Critical);
}

TEST_F(SerialWindow, BoardInformation) {
    struct Case {
        const char* board; // simulator line; nullptr: channel closed
        std::optional<Box> box;
    };
    // The row that closes the channel must be last, because nothing in the loop opens it again for
    // the rows with a board.
    const Case cases[] = {
        {"board valid 17-12345 7", Box{"Информация", "Номер: 17-12345 задан на стенде номер 7", QMessageBox::NoIcon}},
        {"board invalid 17-12345 7", Box{"Информация", "Прочитано...Нет данных...", QMessageBox::NoIcon}},
        {"board none", Box{"Внимание", "Переведите стенд в выбор режима и повторите...", QMessageBox::NoIcon}},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board ? c.board : "closed");
        std::optional<Box> box;
        if (c.board) {
            ASSERT_EQ(sim.Control(c.board), "ok");
            catchBox(box);
        } else {
            station->StandPort.Close();
        }
        const uint64_t before = answers();
        station->mIDClick();
        ASSERT_EQ(box.has_value(), c.box.has_value());
        if (box) {
            EXPECT_EQ(box->caption, c.box->caption);
            EXPECT_EQ(box->text, c.box->text);
            EXPECT_EQ(box->icon, c.box->icon);
        } else {
            // On a closed channel the command ends silently, with neither a box nor an exchange.
            EXPECT_EQ(answers(), before);
        }
    }
}

TEST_F(SerialWindow, WriteButtonReadsTheEditsAndFollowsTheResultWithTheLamp) {
    uint32_t now = 1000;
    station->Station().SetTickClock([&now] { return now; });
    ASSERT_EQ(sim.Control("serial-results 1"), "ok");
    station->EditYear->setText(QStringLiteral(" 9 "));
    station->EditNum->setText(QStringLiteral("00123"));
    station->ButtonWriteSNClick();
    EXPECT_EQ(station->EditYear->text(), QStringLiteral("9"));
    EXPECT_EQ(station->EditNum->text(), QStringLiteral("123"));
    EXPECT_EQ(sim.WithModel([](StandModel& m) { return m.LastSerialWritten(); }), (TSerialNumber{123, 9}));
    EXPECT_EQ(station->Station().SerialWrite().state, 1);
    EXPECT_EQ(station->Station().SerialWrite().start, 1000u);
    EXPECT_EQ(lamp(), QColor(255, 255, 0));

    // The tick polls: results 1 and 1, then past 2,000 ms the lamp turns red and polling stops.
    struct Tick {
        uint32_t at;
        int state;
        QColor lamp;
    };
    const Tick ticks[] = {{2000, 1, {255, 255, 0}}, {3000, 1, {255, 255, 0}}, {3001, 0, {255, 0, 0}}};
    for (const Tick& t : ticks) {
        now = t.at;
        station->Timer1Timer();
        EXPECT_EQ(station->Station().SerialWrite().state, t.state) << t.at;
        EXPECT_EQ(lamp(), t.lamp) << t.at;
    }
    const uint64_t after = answers();
    now = 4000;
    station->Timer1Timer();
    EXPECT_EQ(answers() - after, 1u) << "only the status poll";
}

TEST_F(SerialWindow, FinalResultsAndTheClosedChannel) {
    struct Case {
        const char* results;
        bool closeFirst;
        int state;
        QColor lamp;
    };
    const Case cases[] = {
        {"serial-results 2", false, 2, {0, 255, 0}},
        {"serial-results 3", false, 3, {255, 0, 0}},
        // a finished write that did not succeed is never left yellow ("still writing")
        {"serial-results 0", false, 0, {255, 0, 0}},
        {"serial-results 9", false, 9, {255, 0, 0}},
        {"serial-results 1", true, 0, {255, 0, 0}},
    };
    station->Station().SetTickClock([] { return 100u; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.results);
        if (!station->StandPort.IsOpen())
            station->OpenStandPort(0);
        ASSERT_EQ(sim.Control(c.results), "ok");
        station->ButtonWriteSNClick();
        ASSERT_EQ(station->Station().SerialWrite().state, 1);
        if (c.closeFirst)
            station->StandPort.Close();
        station->Timer1Timer();
        EXPECT_EQ(station->Station().SerialWrite().state, c.state);
        EXPECT_EQ(lamp(), c.lamp);
    }
}

// A serial that does not fit is refused before anything is sent: the error box names the part and
// its range, the edits keep what was typed, the lamp stays silver and the stand takes nothing.
TEST_F(SerialWindow, WriteButtonRefusesASerialOutOfRange) {
    struct Case {
        const char* year;
        const char* number;
        const char* text;
    };
    const Case cases[] = {
        {"18", "99999", "Серийный номер: допустимы значения от 0 до 65535, введено «99999»."},
        {"18", "65536", "Серийный номер: допустимы значения от 0 до 65535, введено «65536»."},
        {"18", "-1", "Серийный номер: допустимы значения от 0 до 65535, введено «-1»."},
        {"300", "00001", "Год серийного номера: допустимы значения от 0 до 255, введено «300»."},
        {"256", "99999", "Год серийного номера: допустимы значения от 0 до 255, введено «256»."},
        // Only the whole text is a number: its leading digits alone were once written.
        {"18", "18-99999", "Серийный номер: допустимы значения от 0 до 65535, введено «18-99999»."},
        {"18", "abc", "Серийный номер: допустимы значения от 0 до 65535, введено «abc»."},
        {"18", "12abc", "Серийный номер: допустимы значения от 0 до 65535, введено «12abc»."},
        {"18", "1 2", "Серийный номер: допустимы значения от 0 до 65535, введено «1 2»."},
        {"18", "0x10", "Серийный номер: допустимы значения от 0 до 65535, введено «0x10»."},
        {"18", "", "Серийный номер: допустимы значения от 0 до 65535, введено «»."},
        {"x9", "00123", "Год серийного номера: допустимы значения от 0 до 255, введено «x9»."},
    };
    station->Station().SetTickClock([] { return 100u; });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.year) + "-" + c.number);
        station->EditYear->setText(QString::fromUtf8(c.year));
        station->EditNum->setText(QString::fromUtf8(c.number));
        const uint64_t before = answers();
        std::optional<Box> box;
        catchBox(box);
        station->ButtonWriteSNClick();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(box->icon, QMessageBox::Critical);
        EXPECT_EQ(box->text, QString::fromUtf8(c.text) + QStringLiteral("\nНичего не записано."));
        EXPECT_EQ(answers(), before) << "nothing sent";
        EXPECT_EQ(station->EditYear->text(), QString::fromUtf8(c.year));
        EXPECT_EQ(station->EditNum->text(), QString::fromUtf8(c.number));
        EXPECT_EQ(lamp(), QColor(192, 192, 192));
        EXPECT_EQ(station->Station().SerialWrite().state, 0);
    }
    EXPECT_FALSE(sim.WithModel([](StandModel& m) { return m.LastSerialWritten(); }).has_value());
}

TEST_F(SerialWindow, ARefusedWriteLeavesTheLampSilverAndThePendingWrite) {
    // A write the stand took at tick 7, still pending.
    station->Station().SetTickClock([] { return 7u; });
    ASSERT_TRUE(station->Station().StartSerialWrite(TSerialNumber{42, 18}));
    station->Station().SetTickClock([] { return 50u; });
    sim.InjectFault(SimFault::BadChecksum);
    station->ButtonWriteSNClick();
    EXPECT_EQ(lamp(), QColor(192, 192, 192));
    EXPECT_EQ(station->Station().SerialWrite().state, 1);
    EXPECT_EQ(station->Station().SerialWrite().start, 7u);

    station->StandPort.Close();
    station->EditNum->setText(QStringLiteral("00042"));
    station->ButtonWriteSNClick();
    EXPECT_EQ(lamp(), QColor(192, 192, 192));
    EXPECT_EQ(station->EditNum->text(), QStringLiteral("00042")) << "a closed channel stops before the edits";
}

} // namespace
