#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {

QString QtTranslationsFolder() {
#ifdef Q_OS_WIN
    // The Windows installer puts Qt's files beside the program; Qt's own folder is where it was built.
    return QCoreApplication::applicationDirPath();
#else
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
}

} // namespace

void InstallQtTranslations(QCoreApplication& application) {
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QStringLiteral("qtbase_ru"), QtTranslationsFolder())) {
        translator->setParent(&application);
        QCoreApplication::installTranslator(translator.release());
    }
}
