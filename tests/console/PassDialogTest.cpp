#include "tests/console/DialogsTestApp.h"
#include "tests/console/EditActions.h"

#include "console/UPass.h"
#include "core/ServicePassword.h"
#include "settings/Fastini.h"

#include <QLineEdit>

#include <string>
#include <vector>

namespace {

using Action = EditAction;

struct PassCase {
    // Also becomes the test's name through the lambda at the end of the suite, so it must be
    // unique and hold nothing but ASCII letters, digits and underscores, as GoogleTest demands.
    const char* name;
    QString password;
    std::vector<Action> actions;
    bool accepted;
    // Characters typed when the dialog closed by itself; -1 when the last action (a key that
    // cancels, or the close box) must close it, and nothing before.
    int closedAfterTyped;
};

std::string hashOf(const QString& password) {
    return MakeServicePasswordHash(password.toStdString());
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PassCase; without it a failure would print the struct's raw bytes.
void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.name;
}

class PassDialogCases : public ::testing::TestWithParam<PassCase> {};

TEST_P(PassDialogCases, OkOnlyForExactlyThePassword) {
    const PassCase& c = GetParam();
    QWidget owner;
    owner.resize(800, 600);
    owner.show();

    int typed = 0;
    int closedAfter = -1;
    // These two start at the failing values, so a callback that never runs or gives up early
    // cannot pass for a success.
    bool openBeforeLast = false;
    bool openAfterAll = true;
    WhenModal([&](QWidget* dialog) {
        EXPECT_EQ(dialog->objectName(), QStringLiteral("FormPass"));
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        ASSERT_NE(edit, nullptr);
        // Stops as soon as the dialog is gone, so openBeforeLast stays false when an earlier
        // action closed it.
        for (size_t i = 0; i < c.actions.size() && dialog->isVisible(); ++i) {
            const Action& a = c.actions[i];
            if (i + 1 == c.actions.size())
                openBeforeLast = dialog->isVisible();
            if (a.kind != Action::Kind::Type) {
                applyEditAction(dialog, edit, a);
                continue;
            }
            // Typed one character at a time, to see after which one the dialog closed.
            for (const QChar ch : a.text) {
                TypeText(edit, QString(ch));
                // Counts keystrokes, not the length of the text: in CorrectedTypo ten characters,
                // a Backspace that is not counted and one more character give 11.
                ++typed;
                if (!dialog->isVisible()) {
                    closedAfter = typed;
                    break;
                }
            }
        }
        openAfterAll = dialog->isVisible();
        // AskServicePassword returns only when the dialog closes, so a dialog left open is
        // cancelled here. The failure is still reported, because openAfterAll was noted first.
        if (openAfterAll)
            QTest::keyClick(edit, Qt::Key_Escape);
    });
    EXPECT_EQ(AskServicePassword(&owner, hashOf(c.password)), c.accepted);
    EXPECT_EQ(closedAfter, c.closedAfterTyped);
    if (c.closedAfterTyped < 0) {
        EXPECT_TRUE(openBeforeLast) << "the dialog closed before the last action";
    }
    EXPECT_FALSE(openAfterAll) << "the last action did not close the dialog";
    EXPECT_TRUE(owner.findChildren<QDialog*>().isEmpty()) << "the dialog outlived the call";
}

const QString Pw = QStringLiteral("Orvel-2018");
// Ten characters but 16 bytes in the UTF-8 that hashOf passes on, so closing after the tenth
// keystroke shows that the dialog counts characters, not bytes.
const QString CyrillicPw = QStringLiteral("Пароль-123");

INSTANTIATE_TEST_SUITE_P(
    FormPass, PassDialogCases,
    ::testing::Values(
        PassCase{"TenRightCloseOnTheTenth", Pw, {type("Orvel-2018")}, true, 10},
        PassCase{"CyrillicPassword", CyrillicPw, {type("Пароль-123")}, true, 10},
        PassCase{"CorrectedTypo", Pw, {type("Orvel-201X"), key(Qt::Key_Backspace), type("8")}, true, 11},
        PassCase{"NineRightThenEnter", Pw, {type("Orvel-201"), key(Qt::Key_Return)}, false, -1},
        PassCase{"NineRightThenKeypadEnter", Pw, {type("Orvel-201"), key(Qt::Key_Enter)}, false, -1},
        PassCase{"NineRightThenEsc", Pw, {type("Orvel-201"), key(Qt::Key_Escape)}, false, -1},
        PassCase{"EnterOnEmpty", Pw, {key(Qt::Key_Return)}, false, -1},
        PassCase{"CaseCounts", Pw, {type("orvel-2018"), key(Qt::Key_Escape)}, false, -1},
        PassCase{
            "ElevenWithTheFirstTenRight", Pw, {type("X"), home(), paste("Orvel-2018"), key(Qt::Key_Return)}, false, -1},
        PassCase{"ElevenPastedAtOnce", Pw, {paste("Orvel-2018 "), key(Qt::Key_Escape)}, false, -1},
        PassCase{"ElevenTypedNeverHitsTen", Pw, {type("XOrvel-2018"), key(Qt::Key_Escape)}, false, -1},
        PassCase{"CyrillicLookalikeLatin", CyrillicPw, {type("Пapoль-123"), key(Qt::Key_Escape)}, false, -1},
        PassCase{"CloseBoxCancels", Pw, {type("Orvel"), closeBox()}, false, -1}),
    [](const ::testing::TestParamInfo<PassCase>& param) { return std::string(param.param.name); });

class FormPassLook : public ::testing::TestWithParam<bool> {};

TEST_P(FormPassLook, LayoutAndMask) {
    // Declared first and so destroyed last, after the owner and the form that were made while it
    // was in force.
    const BuiltInSkinApplied skin(GetParam());
    QWidget owner;
    owner.setGeometry(100, 80, 1000, 700);
    owner.show();
    TFormPass form(&owner, hashOf(Pw));
    WhenModal([&owner](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Пароль"));
        EXPECT_EQ(dialog->size(), QSize(432, 102));
        EXPECT_EQ(dialog->font().pixelSize(), 16);
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
        // The horizontal and vertical offsets are added together: 25 across and 15 down still
        // pass, which leaves room for window frames.
        EXPECT_LE((dialog->frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 40);
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(dialog->findChildren<QWidget*>().size(), 1) << "only the edit box, no button or prompt";
        EXPECT_EQ(edit->geometry(), QRect(60, 36, 289, 27));
        EXPECT_EQ(dialog->focusWidget(), edit);
        TypeText(edit, QStringLiteral("Orvжl"));
        EXPECT_EQ(edit->displayText(), QStringLiteral("*****"));
        const QImage image = edit->grab().toImage();
        // Samples near the right edge at mid-height, well clear of the five asterisks at the left.
        EXPECT_GT(image.pixelColor(image.width() - 4, image.height() / 2).lightness(), 240) << "white field";
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    EXPECT_EQ(form.exec(), QDialog::Rejected);
}

INSTANTIATE_TEST_SUITE_P(FormPass, FormPassLook, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Skinned" : "Plain");
                         });

TEST(FormPass, MalformedStoredHashNeverOpens) {
    WhenModal([](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        ASSERT_NE(edit, nullptr);
        TypeText(edit, QStringLiteral("Orvel-2018"));
        EXPECT_TRUE(dialog->isVisible());
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    // The plain password stands where its hash belongs, so typing that very text must not match.
    EXPECT_FALSE(AskServicePassword(nullptr, "Orvel-2018"));
}

TEST(FormPass, InitialPasswordOpensItsHash) {
    WhenModal([](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        ASSERT_NE(edit, nullptr);
        TypeText(edit, QStringLiteral("Orvel-2018"));
    });
    EXPECT_TRUE(AskServicePassword(nullptr, std::string(InitialServicePasswordHash)));
}

} // namespace
