/*
 * Checks which skin folder and style sheet are chosen from the program folder, the folder in the
 * settings and the configured name, and what that choice does to the running application.
 * ChooseSkin is tested for the decision alone, LoadSkinSettings for the style sheet and palette
 * that reach the application. The tests after that measure the built-in skin, from its palette and
 * from pixels of rendered widgets. All of them share one application object, so the two that
 * render widgets put its style sheet and palette back at the end.
 */
#include "tests/console/DialogsTestApp.h"

#include "console/Skins.h"
#include "qttext/Cp1251.h"
#include "settings/Fastini.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A failed assertion returns from this helper only: the test is marked as failed, but the caller
// goes on. The file is flushed and closed when the QFile goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A program folder and a separate skin folder from the settings, each with its own style sheet.
class SkinFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program.isValid() && settings.isValid());
        // Each sheet has a colour of its own, so the text found on the application tells which
        // folder it came from: #010203 for this Ocean, #0A0B0C for the one beside the program.
        writeFile(settings.filePath("Ocean.qss"), "QWidget { color: #010203; }");
        writeFile(settings.filePath("Only here.qss"), "QWidget { color: #040506; }");
    }
    // Kept out of SetUp because the mere presence of Skins turns the choice away from the settings
    // folder. Call it once per test at most, since mkdir fails on a folder that exists.
    void makeSkinsBesideProgram() {
        ASSERT_TRUE(QDir(program.path()).mkdir("Skins"));
        writeFile(QDir(program.path()).filePath("Skins/Ocean.qss"), "QWidget { color: #0A0B0C; }");
    }
    QString skins() const { return QDir(program.path()).filePath("Skins"); }

    QTemporaryDir program;
    QTemporaryDir settings;
};

TEST_F(SkinFolders, ChoiceOfFolderAndSheet) {
    const QString builtIn = BuiltInSkinName();
    EXPECT_EQ(builtIn.toUtf8(), QByteArray("Material Dark (\xD0\xB2\xD0\xBD\xD1\x83\xD1\x82\xD1\x80\xD0\xB5\xD0\xBD"
                                           "\xD0\xBD\xD0\xB8\xD0\xB9)"));
    struct {
        const char* name;
        bool skinsBesideProgram;
        // The row with "../" leads back to the Ocean.qss that does exist in the settings folder,
        // so its empty sheet shows that the name was refused, not that the file was missing.
        QString settingsName;
        bool expectSkinsFolder; // else the folder from the settings
        QString sheet;          // file name in the chosen folder, empty for the built-in skin
    } cases[] = {
        {"built-in", false, builtIn, false, ""},
        {"sheet in the settings folder", false, "Ocean", false, "Ocean.qss"},
        {"missing sheet", false, "Forest", false, ""},
        {"empty name", false, "", false, ""},
        {"name leaving the folder", false, "../" + QDir(settings.path()).dirName() + "/Ocean", false, ""},
        {"Skins folder wins", true, "Ocean", true, "Ocean.qss"},
        {"Skins folder wins, sheet only in the settings folder", true, "Only here", true, ""},
        {"Skins folder, built-in", true, builtIn, true, ""},
    };
    // Order matters: the Skins folder stays once it is made, so the rows without it must come
    // first. The exists() check lets the later rows share it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.skinsBesideProgram && !QDir(skins()).exists())
            makeSkinsBesideProgram();
        const TSkinChoice choice = ChooseSkin(program.path(), settings.path(), c.settingsName);
        const QString folder = c.expectSkinsFolder ? skins() : settings.path();
        // Canonical paths compare equal even when the temporary folder is reached through a link.
        EXPECT_EQ(QDir(choice.Dir).canonicalPath(), QDir(folder).canonicalPath());
        // The name comes back as configured even when no sheet was found for it, as with Forest.
        EXPECT_EQ(choice.Name, c.settingsName);
        EXPECT_EQ(choice.StyleSheetFile, c.sheet.isEmpty() ? QString() : QDir(folder).absoluteFilePath(c.sheet));
    }
}

TEST_F(SkinFolders, NoFolderAtAll) {
    const TSkinChoice choice = ChooseSkin(program.path(), QString(), QStringLiteral("Ocean"));
    EXPECT_EQ(choice.Dir, QString());
    EXPECT_EQ(choice.StyleSheetFile, QString());
}

// One application goes through all the steps, so each also shows that nothing is left of the one
// before: the missing Forest must replace Ocean's sheet by the built-in one, and Ocean must then
// come from the new Skins folder.
TEST_F(SkinFolders, AppliedToTheApplication) {
    auto& app = *qApp;
    TSkinChoice choice = LoadSkinSettings(app, program.path(), settings.path(), QStringLiteral("Ocean"));
    EXPECT_EQ(app.styleSheet(), QStringLiteral("QWidget { color: #010203; }"));
    EXPECT_FALSE(choice.StyleSheetFile.isEmpty());

    choice = LoadSkinSettings(app, program.path(), settings.path(), QStringLiteral("Forest"));
    EXPECT_EQ(app.styleSheet(), BuiltInStyleSheet());
    EXPECT_EQ(app.palette().color(QPalette::Window), BuiltInPalette().color(QPalette::Window));
    EXPECT_EQ(choice.Name, QStringLiteral("Forest")) << "the configured name is kept for the next start";

    makeSkinsBesideProgram();
    choice = LoadSkinSettings(app, program.path(), settings.path(), QStringLiteral("Ocean"));
    EXPECT_EQ(app.styleSheet(), QStringLiteral("QWidget { color: #0A0B0C; }"));

    choice = LoadSkinSettings(app, program.path(), settings.path(), BuiltInSkinName());
    EXPECT_EQ(app.styleSheet(), BuiltInStyleSheet());
    EXPECT_TRUE(choice.StyleSheetFile.isEmpty());
}

// The main window keeps the settings as Windows-1251 bytes: the choice must come back unchanged.
TEST_F(SkinFolders, NamesReadBackFromTheSettings) {
    makeSkinsBesideProgram();
    const std::string path = QDir(settings.path()).filePath("Tervix.ini").toStdString();
    {
        // On this first pass the file does not exist yet, so the defaults are used. The block ends
        // before the second object is made, which therefore reads what was saved to disk.
        TFastIniFile ini(path);
        const TSkinChoice choice =
            ChooseSkin(program.path(), FromCp1251(ini.ReadString("Skin", "SkinDir", "")),
                       FromCp1251(ini.ReadString("Skin", "SkinName", ToCp1251(BuiltInSkinName()))));
        ini.WriteString("Skin", "SkinName", ToCp1251(choice.Name));
        ini.WriteString("Skin", "SkinDir", ToCp1251(choice.Dir));
        ASSERT_TRUE(ini.Save());
    }
    TFastIniFile ini(path);
    EXPECT_EQ(FromCp1251(ini.ReadString("Skin", "SkinName", "")), BuiltInSkinName());
    EXPECT_EQ(QDir(FromCp1251(ini.ReadString("Skin", "SkinDir", ""))).canonicalPath(), QDir(skins()).canonicalPath());
    // Compares the stored bytes without conversion. Windows-1251 takes one byte for a Cyrillic
    // letter and UTF-8 two, so a name saved as UTF-8 would fail here.
    EXPECT_EQ(ini.ReadString("Skin", "SkinName", ""),
              std::string("Material Dark (\xE2\xED\xF3\xF2\xF0\xE5\xED\xED\xE8\xE9)"));
}

// Relative luminance as WCAG defines it: each sRGB channel, from 0 to 1, is made linear and then
// weighted. The weights add up to 1, so black gives 0 and white 1.
double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Runs from 1 for equal colours to 21 for black and white: (1 + 0.05) / (0 + 0.05). Taking the
// larger luminance as the numerator makes the order of the arguments irrelevant.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(BuiltInSkin, DarkAndReadable) {
    const QPalette p = BuiltInPalette();
    // QColor's lightness runs from 0 to 255.
    EXPECT_LT(p.color(QPalette::Window).lightness(), 60);
    EXPECT_LT(p.color(QPalette::Base).lightness(), 60);
    EXPECT_GT(p.color(QPalette::WindowText).lightness(), 200);
    // Each text colour is paired with the surface it is drawn on; 7 is the ratio WCAG asks for at
    // its enhanced level for normal text.
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::WindowText, QPalette::Window},
        {QPalette::Text, QPalette::Base},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::HighlightedText, QPalette::Highlight}};
    for (const auto& [fore, back] : pairs)
        EXPECT_GE(contrast(p.color(fore), p.color(back)), 7.0) << fore << " on " << back;
}

TEST(BuiltInSkin, SheetParsesAndColoursTheWidgets) {
    // Qt takes the handler as a plain function pointer, so the lambda cannot capture; a static
    // list is within its reach. It outlives the test, hence the clear() for a repeated run.
    static QStringList warnings;
    warnings.clear();
    // Qt reports a style sheet it cannot parse as a message, not as a result. The handler stays
    // until the window has been grabbed, because sheets are also applied when widgets are first
    // shown.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { warnings << message; });
    QTemporaryDir none;
    LoadSkinSettings(*qApp, none.path(), QString(), BuiltInSkinName());

    QWidget window;
    window.resize(300, 120);
    auto* serial = new QLineEdit(QStringLiteral("12345"), &window);
    serial->setObjectName(QStringLiteral("EditNum"));
    serial->setGeometry(10, 10, 120, 30);
    auto* white = new QLineEdit(&window);
    white->setStyleSheet(QStringLiteral("QLineEdit { background-color: white; color: black; }"));
    white->setGeometry(150, 10, 120, 30);
    auto* button = new QPushButton(QStringLiteral("Записать"), &window);
    button->setGeometry(10, 60, 120, 40);
    window.show();
    const QImage image = window.grab().toImage();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();

    // The points follow from the geometry above, at one image pixel per unit: (5, 110) lies below
    // and left of the widgets, (125, 25) near the right end of the serial field, past its digits,
    // and (265, 25) likewise in the white field.
    EXPECT_LT(image.pixelColor(5, 110).lightness(), 60) << "window surface";
    EXPECT_LT(image.pixelColor(125, 25).lightness(), 40) << "serial number field";
    EXPECT_GT(image.pixelColor(265, 25).lightness(), 240) << "a dialog's own white field stays white";
    // The scan stays two pixels inside the field's edges, so that a light border is not counted as
    // digits.
    int lightPixels = 0;
    for (int x = 12; x < 128; ++x)
        for (int y = 12; y < 38; ++y)
            lightPixels += image.pixelColor(x, y).lightness() > 180 ? 1 : 0;
    EXPECT_GT(lightPixels, 20) << "light digits on the dark serial field";
    qApp->setStyleSheet(QString());
    qApp->setPalette(qApp->style()->standardPalette());
}

} // namespace

// The Windows style paints a message box's text area white whatever the palette says; the built-in
// skin's light text must not land there. Under the style the stations run with where there is one.
TEST(BuiltInSkin, MessageBoxTextOnItsOwnBackground) {
    QStyle* const previousStyle = qApp->style();
    // The name is copied because setStyle() takes over the new style and may delete the old one,
    // leaving previousStyle dangling.
    const QString previousName = previousStyle->name();
    // create() returns null where this style is not available; the test then runs under the
    // current one.
    if (QStyle* vista = QStyleFactory::create(QStringLiteral("windowsvista")))
        QApplication::setStyle(vista);
    QTemporaryDir none;
    LoadSkinSettings(*qApp, none.path(), QString(), BuiltInSkinName());

    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"), QStringLiteral("Нет ответа от стенда"));
    box.show();
    // The object name QMessageBox itself gives to its text label.
    const QLabel* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(text, nullptr);
    const QImage image = box.grab().toImage();
    // One pixel inside the label's corner, where background is expected and not a letter,
    // converted to the coordinates of the grabbed box.
    const QPoint corner = text->mapTo(&box, QPoint(1, 1));
    const QColor behind = image.pixelColor(corner);
    const QColor ink = text->palette().color(text->foregroundRole());
    EXPECT_GE(contrast(ink, behind), 7.0)
        << "text " << ink.name().toStdString() << " on " << behind.name().toStdString() << " under "
        << qApp->style()->name().toStdString();
    box.close();
    qApp->setStyleSheet(QString());
    // The palette comes last because it is read from the style then in force.
    QApplication::setStyle(previousName);
    qApp->setPalette(qApp->style()->standardPalette());
}
