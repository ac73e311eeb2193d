#include "console/Skins.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyle>

namespace {

// Material dark: surfaces in steps of grey rather than black, light text, one teal accent.
constexpr QRgb Background = 0x121212;
// These values carry no alpha byte; that is harmless because QColor built from a QRgb ignores
// alpha and is opaque.
constexpr QRgb Surface = 0x1E1E1E;
constexpr QRgb Raised = 0x2C2C2C;
constexpr QRgb Text = 0xE6E6E6;
constexpr QRgb DimText = 0x8A8A8A;
constexpr QRgb Accent = 0x26A69A;

} // namespace

// ChooseSkin compares the settings value with this exact text, so changing it turns a saved choice
// of the built-in skin into the name of a file to look for.
QString BuiltInSkinName() {
    return QStringLiteral(u"Material Dark (внутренний)");
}

QPalette BuiltInPalette() {
    QPalette p;
    const QColor background(Background), surface(Surface), raised(Raised), text(Text), dim(DimText), accent(Accent);
    p.setColor(QPalette::Window, surface);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::AlternateBase, raised);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, dim);
    p.setColor(QPalette::Button, raised);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::ToolTipBase, raised);
    p.setColor(QPalette::ToolTipText, text);
    // The bevel shades are derived from the raised surface: lighter(130) multiplies its brightness
    // by 1.3, taking a grey of 44 to about 57.
    p.setColor(QPalette::Light, raised.lighter(130));
    p.setColor(QPalette::Midlight, raised.lighter(115));
    p.setColor(QPalette::Mid, raised);
    p.setColor(QPalette::Dark, background);
    p.setColor(QPalette::Shadow, Qt::black);
    // Setting a role without a group sets it for every group, disabled included, so this loop has
    // to come after the general colours or they would overwrite the dimmed text.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dim);
    return p;
}

QString BuiltInStyleSheet() {
    // Colours of plain widgets and labels come from the palette, not from here, so that a window can
    // still colour a label through its palette (a style sheet rule would override it). Font sizes
    // stay with the windows: the station sets its own 12-point font. Windows' own style paints a
    // message box's text area white, whatever the palette: the sheet gives it the window's surface.
    return QStringLiteral(uR"(
QFrame[frameShape="6"], QFrame[frameShape="1"] { border: 1px solid #333333; border-radius: 4px; }
QLabel { background: transparent; }
QMessageBox { background-color: #1E1E1E; }
QGroupBox { border: 1px solid #3A3A3A; border-radius: 4px; margin-top: 1.2em; padding-top: 4px; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; color: #80CBC4; }
QPushButton { background-color: #2C2C2C; color: #E6E6E6; border: none; border-radius: 4px; padding: 6px 14px; }
QPushButton:hover { background-color: #383838; }
QPushButton:pressed { background-color: #26A69A; color: #000000; }
QPushButton:default { border: 1px solid #26A69A; }
QPushButton:disabled { color: #6A6A6A; background-color: #252525; }
QLineEdit, QSpinBox, QComboBox { background-color: #121212; color: #F0F0F0; border: none;
    border-bottom: 2px solid #4A4A4A; border-radius: 2px; padding: 2px 4px; }
QLineEdit:focus, QSpinBox:focus, QComboBox:focus { border-bottom: 2px solid #26A69A; }
QLineEdit#EditYear, QLineEdit#EditNum { background-color: #101010; color: #F5F5F5; }
QListWidget, QListView, QTableView, QTableWidget, QTreeView, QPlainTextEdit, QTextEdit {
    background-color: #121212; color: #E6E6E6; border: 1px solid #333333; gridline-color: #333333;
    alternate-background-color: #1A1A1A; }
QHeaderView::section { background-color: #2C2C2C; color: #E6E6E6; border: none;
    border-right: 1px solid #3A3A3A; border-bottom: 1px solid #3A3A3A; padding: 3px 6px; }
QMenuBar { background-color: #1E1E1E; color: #E6E6E6; }
QMenuBar::item { background: transparent; padding: 4px 10px; }
QMenuBar::item:selected { background-color: #2C2C2C; }
QMenu { background-color: #2C2C2C; color: #E6E6E6; border: 1px solid #3A3A3A; }
QMenu::item { padding: 5px 28px 5px 24px; }
QMenu::item:selected { background-color: #26A69A; color: #000000; }
QMenu::item:disabled { color: #6A6A6A; }
QMenu::separator { height: 1px; background: #3A3A3A; margin: 4px 8px; }
QStatusBar { background-color: #181818; color: #E6E6E6; border-top: 1px solid #333333; }
QStatusBar::item { border: none; border-right: 1px solid #333333; }
QProgressBar { background-color: #121212; border: 1px solid #333333; border-radius: 3px; text-align: center; color: #E6E6E6; }
QProgressBar::chunk { background-color: #26A69A; border-radius: 2px; }
QScrollBar:vertical { background: #181818; width: 12px; margin: 0; }
QScrollBar:horizontal { background: #181818; height: 12px; margin: 0; }
QScrollBar::handle { background: #4A4A4A; border-radius: 5px; min-height: 24px; min-width: 24px; }
QScrollBar::handle:hover { background: #26A69A; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QCheckBox, QRadioButton { background: transparent; }
QToolTip { background-color: #2C2C2C; color: #E6E6E6; border: 1px solid #26A69A; }
)");
}

// Changes nothing in the application. An empty StyleSheetFile in the result means the built-in
// skin, while Name keeps the settings value even when no file matches it.
TSkinChoice ChooseSkin(const QString& programDir, const QString& settingsDir, const QString& settingsName) {
    TSkinChoice choice;
    const QFileInfo besideProgram(QDir(programDir).filePath(QStringLiteral("Skins")));
    // A Skins folder beside the program wins over the settings folder, which is taken as given.
    // The empty check matters because an empty programDir would make the path relative to the
    // current directory.
    choice.Dir = !programDir.isEmpty() && besideProgram.isDir() ? besideProgram.absoluteFilePath() : settingsDir;
    choice.Name = settingsName;

    // A skin name is a file name inside the skin folder, never a way out of it.
    const bool plainName = !settingsName.isEmpty() && !settingsName.contains(u'/') && !settingsName.contains(u'\\') &&
                           settingsName != QStringLiteral("..") && settingsName != QStringLiteral(".");
    // The built-in name is never looked up on disk, even if a file of that name exists. For the
    // name "Blue" and the folder /opt/app/Skins, the file tried is /opt/app/Skins/Blue.qss; a name
    // such as "../Blue" is not tried at all.
    if (settingsName != BuiltInSkinName() && plainName && !choice.Dir.isEmpty()) {
        const QFileInfo sheet(QDir(choice.Dir).filePath(settingsName + QStringLiteral(".qss")));
        if (sheet.isFile())
            choice.StyleSheetFile = sheet.absoluteFilePath();
    }
    return choice;
}

// Returns the choice as it was really applied, so a caller can tell from StyleSheetFile whether a
// file or the built-in skin is in use.
TSkinChoice LoadSkinSettings(QApplication& app, const QString& programDir, const QString& settingsDir,
                             const QString& settingsName) {
    TSkinChoice choice = ChooseSkin(programDir, settingsDir, settingsName);
    if (!choice.StyleSheetFile.isEmpty()) {
        QFile file(choice.StyleSheetFile);
        if (file.open(QIODevice::ReadOnly)) {
            // The standard palette replaces whatever was set before; without this, the dark
            // built-in colours would show through wherever the file's rules set none.
            app.setPalette(app.style()->standardPalette());
            app.setStyleSheet(QString::fromUtf8(file.readAll()));
            return choice;
        }
        // The file was there but did not open, so its path is dropped and the result reports the
        // built-in skin applied below.
        choice.StyleSheetFile.clear();
    }
    app.setPalette(BuiltInPalette());
    app.setStyleSheet(BuiltInStyleSheet());
    return choice;
}
