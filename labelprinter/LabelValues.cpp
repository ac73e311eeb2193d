#include "LabelValues.h"

#include "IniLookup.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

QString SettingsPathIn(const QString& executableFolder) {
    return QDir(executableFolder).filePath(QStringLiteral("Etiqor.ini"));
}

QString ResolveLabelVariable(const QString& name, const QString& commandLineSerial, const QString& settingsPath) {
    if (name == QLatin1String("SN") && !commandLineSerial.isEmpty()) {
        return commandLineSerial;
    }
    const std::optional<std::string> bytes =
        ReadIniValue(QFile::encodeName(settingsPath).toStdString(), "DATA", name.toStdString());
    if (!bytes || bytes->empty()) {
        return {};
    }
    QStringDecoder fromWindows1251("windows-1251");
    return fromWindows1251(QByteArrayView(bytes->data(), static_cast<qsizetype>(bytes->size())));
}
