#include "console/QtDialogHistory.h"

#include <QDir>
#include <QSettings>

TQtDialogHistory::TQtDialogHistory() : m_folder(QDir::tempPath() + QStringLiteral("/Tervix-qt-XXXXXX")) {
    // QTemporaryDir makes the folder readable by its owner alone, under a name no one else chose.
    if (m_folder.isValid())
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.path());
}

QString TQtDialogHistory::Folder() const {
    return m_folder.isValid() ? m_folder.path() : QString();
}
