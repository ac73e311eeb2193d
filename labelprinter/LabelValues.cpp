/*
 * Finds the settings file and turns a label variable's name into text. Nothing is kept between
 * calls: ResolveLabelVariable is handed the path that FindSettingsFile found and looks the key up
 * again each time.
 */
#include "labelprinter/LabelValues.h"

#include "labelprinter/IniLookup.h"
#include "text/Windows1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString SettingsPathIn(const QString& executableFolder) {
    return QDir(executableFolder).filePath(QStringLiteral("Etiqor.ini"));
}

QString FindSettingsFile(const QString& executableFolder, const QString& systemFolder) {
    for (const QString& folder : {executableFolder, systemFolder}) {
        // An empty folder would be the working folder, wherever the program was started from.
        if (folder.isEmpty())
            continue;
        const QString path = SettingsPathIn(folder);
        // isFile() also turns down a folder that happens to bear the file's name, so the search
        // goes on to the next place.
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QString ResolveLabelVariable(const QString& name, const QString& commandLineSerial, const QString& settingsPath) {
    // An empty serial falls through to the settings file, like any other name.
    if (name == QLatin1String("SN") && !commandLineSerial.isEmpty()) {
        return commandLineSerial;
    }
    const std::optional<TIniValue> value =
        ReadIniValue(QFile::encodeName(settingsPath).toStdString(), "DATA", name.toStdString());
    // A key with an empty value gives the same result as a missing one; the caller cannot tell
    // them apart.
    if (!value || value->text.empty()) {
        return {};
    }
    if (value->encoding == TTextEncoding::Utf8) {
        return QString::fromUtf8(value->text.data(), static_cast<qsizetype>(value->text.size()));
    }
    const std::u16string text = Cp1251ToUtf16(value->text);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
