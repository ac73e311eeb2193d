#pragma once

#include <QPalette>
#include <QString>

class QApplication;

// The skin compiled into the program; every other name is a style sheet file in the skin folder.
[[nodiscard]] QString BuiltInSkinName();
[[nodiscard]] QString BuiltInStyleSheet();
[[nodiscard]] QPalette BuiltInPalette();

struct TSkinChoice {
    // Written back to the settings: "SkinDir" and "SkinName" of "Skin".
    QString Dir;
    QString Name;
    // The style sheet file applied; empty when the built-in skin is applied.
    QString StyleSheetFile;
};

// A folder "Skins" beside the program wins over the folder from the settings. A name other than
// the built-in one selects "<folder>/<name>.qss" when that file exists; otherwise the built-in skin
// is applied, but the name is kept so that the skin returns once its file is back.
[[nodiscard]] TSkinChoice ChooseSkin(const QString& programDir, const QString& settingsDir,
                                     const QString& settingsName);

// ChooseSkin, then applies the result to the application: palette and style sheet.
TSkinChoice LoadSkinSettings(QApplication& app, const QString& programDir, const QString& settingsDir,
                             const QString& settingsName);
