/*
 * Runs InputText with its real modal dialog and checks what the operator sees and what the caller
 * gets back. The call does not return until the dialog closes, so each test first hands WhenModal
 * a handler, which works the dialog from inside, notes what it sees in captured locals and ends
 * with an action that closes it. The text argument is both the initial text and the answer:
 * confirming replaces it, cancelling leaves it alone. A table covers keys and typed text; separate
 * tests cover layout, masking under the skin and the button.
 */
#include "tests/console/DialogsTestApp.h"
#include "tests/console/EditActions.h"

#include "console/UInpText.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

namespace {

using Action = EditAction;

struct InputCase {
    const char* name;
    QString initial;
    // A null character means no masking.
    QChar passwordChar;
    std::vector<Action> actions;
    QString shownBeforeLastAction; // what the edit box displays just before the last action
    bool result;
    // Equal to initial in the cases that cancel, whatever was typed before.
    QString text; // the text argument afterwards
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of InputCase.
// Failures then show the case name and not the raw bytes of the struct.
void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class InputTextCases : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputTextCases, KeysAndResult) {
    const InputCase& c = GetParam();
    QWidget owner;
    owner.resize(800, 600);
    owner.show();

    QString shown;
    QString dialogName;
    // Capturing locals by reference works because InputText blocks until the dialog is closed, so
    // they outlive the handler.
    WhenModal([&c, &shown, &dialogName](QWidget* dialog) {
        dialogName = dialog->objectName();
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        // On failure this leaves the handler with the dialog still open; the two-second limit in
        // WhenModal then closes it and lets the test finish.
        ASSERT_NE(edit, nullptr);
        for (size_t i = 0; i < c.actions.size(); ++i) {
            const Action& a = c.actions[i];
            // Read before the last action, since that one closes the dialog. displayText() gives
            // the mask characters where a mask is set, not the real text. A case needs at least
            // one action, or nothing is read and nothing closes the dialog.
            if (i + 1 == c.actions.size())
                shown = edit->displayText();
            applyEditAction(dialog, edit, a);
        }
    });
    // A copy, because InputText writes its answer into the argument and the case is constant.
    QString text = c.initial;
    const bool result =
        InputText(&owner, QStringLiteral("COM порт"), QStringLiteral("Задайте номер порта 1..."), text, c.passwordChar);
    EXPECT_EQ(dialogName, QStringLiteral("FormInpText"));
    EXPECT_EQ(shown, c.shownBeforeLastAction);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // A dialog that was just hidden would still be found among the owner's children.
    EXPECT_TRUE(owner.findChildren<QDialog*>().isEmpty()) << "the dialog outlived the call";
}

const QChar none;

// The initial text starts selected, so typing "12" over "1" gives "12", while pressing End first
// drops the selection: "5" and "12" become "512". MaskedEscKeepsText shows six asterisks for "old"
// plus "new", yet the caller keeps "old". The last argument makes the test names from the case
// names, which therefore must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    InputText, InputTextCases,
    ::testing::Values(
        InputCase{"EscUntouched", "5", none, {key(Qt::Key_Escape)}, "5", false, "5"},
        InputCase{"EscAfterTyping", "5", none, {key(Qt::Key_End), type("12"), key(Qt::Key_Escape)}, "512", false, "5"},
        InputCase{"TypingReplacesTheInitialText", "1", none, {type("12"), key(Qt::Key_Return)}, "12", true, "12"},
        InputCase{
            "EnterGivesTypedText", "1", none, {key(Qt::Key_End), type("2"), key(Qt::Key_Return)}, "12", true, "12"},
        InputCase{"KeypadEnter", "1", none, {key(Qt::Key_End), type("0"), key(Qt::Key_Enter)}, "10", true, "10"},
        InputCase{"EnterUnchanged", "3", none, {key(Qt::Key_Return)}, "3", true, "3"},
        InputCase{
            "EmptiedThenEnter", "3", none, {selectAll(), key(Qt::Key_Backspace), key(Qt::Key_Return)}, "", true, ""},
        InputCase{"CyrillicText", "", none, {type("Порт №2"), key(Qt::Key_Return)}, "Порт №2", true, "Порт №2"},
        InputCase{"PasswordCharMasks", "", u'*', {type("сек1"), key(Qt::Key_Return)}, "****", true, "сек1"},
        InputCase{
            "OtherPasswordChar", "ab", u'#', {key(Qt::Key_End), type("c"), key(Qt::Key_Return)}, "###", true, "abc"},
        InputCase{"MaskedEscKeepsText",
                  "old",
                  u'*',
                  {key(Qt::Key_End), type("new"), key(Qt::Key_Escape)},
                  "******",
                  false,
                  "old"},
        InputCase{"CloseBoxCancels", "7", none, {type("8"), closeBox()}, "8", false, "7"}),
    [](const ::testing::TestParamInfo<InputCase>& param) { return std::string(param.param.name); });

TEST(FormInpText, LayoutAndTexts) {
    QWidget owner;
    // A known place and size, against which the dialog's centring is measured.
    owner.setGeometry(100, 80, 1000, 700);
    owner.show();

    // The other expectations sit in the handler, so without this flag the test could pass when no
    // dialog was shown.
    bool checked = false;
    WhenModal([&checked, &owner](QWidget* dialog) {
        checked = true;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("COM порт"));
        EXPECT_EQ(dialog->size(), QSize(447, 221));
        EXPECT_EQ(dialog->font().pixelSize(), 16);
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(dialog->windowIcon().isNull());
        // Centred on the owner within 40 pixels, horizontal and vertical distance added together,
        // which leaves room for window frames.
        EXPECT_LE((dialog->frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 40);

        auto* panel1 = dialog->findChild<QFrame*>(QStringLiteral("sPanel1"));
        auto* panel2 = dialog->findChild<QFrame*>(QStringLiteral("sPanel2"));
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("Label1"));
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("sBitBtn"));
        // Checked together before the first use, since a missing child would be a null pointer
        // below.
        ASSERT_TRUE(panel1 && panel2 && label && edit && button);
        EXPECT_EQ(panel1->geometry(), QRect(0, 0, 447, 130));
        // The panels stack without a gap: 130 + 91 gives the dialog height of 221.
        EXPECT_EQ(panel2->geometry(), QRect(0, 130, 447, 91));
        EXPECT_EQ(label->parentWidget(), panel1);
        EXPECT_EQ(label->pos(), QPoint(12, 28));
        EXPECT_EQ(label->text(), QStringLiteral("Задайте номер порта 1..."));
        EXPECT_GE(label->width(), label->sizeHint().width()) << "the prompt is cut";
        EXPECT_EQ(edit->parentWidget(), panel1);
        EXPECT_EQ(edit->geometry(), QRect(12, 76, 417, 31));
        EXPECT_EQ(edit->font().pixelSize(), 19);
        EXPECT_EQ(edit->text(), QStringLiteral("3"));
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(dialog->focusWidget(), edit);
        EXPECT_EQ(edit->selectedText(), QStringLiteral("3")) << "the initial text starts selected";
        EXPECT_EQ(button->parentWidget(), panel2);
        EXPECT_EQ(button->geometry(), QRect(122, 14, 217, 63));
        EXPECT_EQ(button->text().toUtf8(), QByteArray("    \xD0\x9E\xD0\x9A"));
        EXPECT_EQ(button->font().pixelSize(), 21);
        EXPECT_TRUE(button->isDefault());
        EXPECT_EQ(button->iconSize(), QSize(48, 48));
        // value(0) gives an invalid size for an icon without images, so that case fails the
        // comparison and does not read past the list.
        EXPECT_EQ(button->icon().availableSizes().value(0), QSize(48, 48));

        // A white field with black text, whatever the skin.
        const QImage image = edit->grab().toImage();
        // A point near the right edge at half height, away from the short selected text on the
        // left, whose highlight would give another colour.
        const QColor field = image.pixelColor(image.width() - 4, image.height() / 2);
        EXPECT_GT(field.lightness(), 240);
        // Closes the dialog as cancelled, which is why the call below must return false.
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    QString text = QStringLiteral("3");
    EXPECT_FALSE(
        InputText(&owner, QStringLiteral("COM порт"), QStringLiteral("Задайте номер порта 1..."), text, QChar()));
    EXPECT_TRUE(checked);
}

// The skin is on the application before any dialog exists; the mask must still be the one asked for.
TEST(FormInpText, MaskUnderTheSkin) {
    // Held in a named variable so that the skin lasts for the whole loop; its destructor clears
    // the style sheet and resets the palette for the tests that follow.
    const BuiltInSkinApplied skin;
    // Three different characters, so a single one fixed by the skin could not satisfy every pass.
    for (const QChar mask : {QChar(u'*'), QChar(u'#'), QChar(u'x')}) {
        SCOPED_TRACE(QString(mask).toStdString());
        QString shown;
        WhenModal([&shown](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"));
            ASSERT_NE(edit, nullptr);
            TypeText(edit, QStringLiteral("сек1"));
            shown = edit->displayText();
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QString text;
        EXPECT_TRUE(InputText(nullptr, QStringLiteral("X"), QStringLiteral("Y"), text, mask));
        // Four typed characters show as four masks, while the caller receives the plain text.
        EXPECT_EQ(shown, QString(4, mask));
        EXPECT_EQ(text, QStringLiteral("сек1"));
    }
}

TEST(FormInpText, ButtonClickConfirms) {
    WhenModal([](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("sBitBtn"));
        ASSERT_TRUE(edit && button);
        // Without End the typed digit would replace the selected "1", and the answer would be "4"
        // and not "14".
        QTest::keyClick(edit, Qt::Key_End);
        TypeText(edit, QStringLiteral("4"));
        QTest::mouseClick(button, Qt::LeftButton);
    });
    QString text = QStringLiteral("1");
    EXPECT_TRUE(InputText(nullptr, QStringLiteral("X"), QStringLiteral("Y"), text, QChar()));
    EXPECT_EQ(text, QStringLiteral("14"));
}

TEST(FormInpText, EscWithFocusOnButtonCancels) {
    WhenModal([](QWidget* dialog) {
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("sBitBtn"));
        ASSERT_NE(button, nullptr);
        // Focus is moved off the edit box, so Escape has to work through the button as well: the
        // button leaves the key unhandled and it passes up to the dialog.
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Escape);
    });
    QString text = QStringLiteral("1");
    // The owner may be null; the dialog then opens without a parent window.
    EXPECT_FALSE(InputText(nullptr, QStringLiteral("X"), QStringLiteral("Y"), text, QChar()));
    EXPECT_EQ(text, QStringLiteral("1"));
}

} // namespace
