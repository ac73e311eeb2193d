#include "labelprinter/SystemSettingsFolder.h"

#ifdef _WIN32

#include <QDir>

#include <shlobj.h>
#include <windows.h>

QString SystemSettingsFolder() {
    // A root-relative "/etc/tervix" would be C:\etc\tervix there, a folder any user may create.
    PWSTR folder = nullptr;
    QString path;
    if (::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder) == S_OK)
        path = QDir::fromNativeSeparators(QString::fromWCharArray(folder)) + QStringLiteral("/Tervix");
    ::CoTaskMemFree(folder);
    return path;
}

#else

QString SystemSettingsFolder() {
    return QStringLiteral("/etc/tervix");
}

#endif
