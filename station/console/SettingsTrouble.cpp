#include "console/SettingsTrouble.h"

#include <QLabel>
#include <QStatusBar>

#include <cstring>
#include <iostream>

std::optional<TSettingsNotRead> SettingsNotRead(const TFastIniFile& ini) {
    if (ini.LoadError() == 0)
        return std::nullopt;
    const std::string& path = ini.FileName();
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string reason = std::strerror(static_cast<int>(ini.LoadError()));
    TSettingsNotRead said;
    if (ini.LoadFoundLink()) {
        said.status = "Настройки не прочитаны: " + name + " — символическая ссылка";
        said.detail = path + " — символическая ссылка, по ссылкам настройки не читаются.\n";
        said.console = "Tervix: settings not read: " + path + " is a symbolic link (links are not followed)";
    } else if (ini.LoadFoundNoFile()) {
        said.status = "Настройки не прочитаны: " + name + " — не обычный файл";
        said.detail = path + " — не обычный файл (канал, устройство или папка), такие настройки не читаются.\n";
        said.console = "Tervix: settings not read: " + path + " is no regular file (a FIFO, a device or a folder)";
    } else {
        said.status = "Настройки не прочитаны: " + name + " недоступен";
        said.detail = path + ": " + reason + ".\n";
        said.console = "Tervix: settings not read: " + path + ": " + reason;
    }
    said.detail += "Работа с настройками по умолчанию; при закрытии файл не перезаписывается.";
    said.console += "; running with the defaults, and the file is left as it is at close";
    return said;
}

void ShowSettingsNotRead(const TFastIniFile& ini, QStatusBar& bar) {
    const std::optional<TSettingsNotRead> said = SettingsNotRead(ini);
    if (!said)
        return;
    std::cerr << said->console << std::endl;
    // The bar is the label's parent and deletes it. A permanent widget is not covered by temporary
    // status messages.
    auto* panel = new QLabel(QString::fromStdString(said->status), &bar);
    panel->setObjectName(QStringLiteral("StatusPanelSettings"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setToolTip(QString::fromStdString(said->detail));
    bar.addPermanentWidget(panel);
}
