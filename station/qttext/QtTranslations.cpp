#include "qttext/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstring>
#include <memory>

namespace {

// Words of Qt's file dialog that Qt's Russian translation lacks (the type column's "Folder" and
// its kin), in the words the rest of that translation uses.
class FileTypeWords : public QTranslator {
public:
    using QTranslator::QTranslator;

    [[nodiscard]] bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override {
        (void)disambiguation;
        (void)n;
        if (context == nullptr || sourceText == nullptr || std::strcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const struct {
            const char* english;
            const char* russian;
        } words[] = {{"Folder", "Папка"},
                     {"Drive", "Диск"},
                     {"Shortcut", "Ярлык"},
                     {"Alias", "Псевдоним"},
                     {"Unknown", "Неизвестный"}};
        for (const auto& w : words)
            if (std::strcmp(sourceText, w.english) == 0)
                return QString::fromUtf8(w.russian);
        return {};
    }
};

QString QtTranslationsFolder() {
#ifdef Q_OS_WIN
    // The Windows installer puts Qt's files beside the program; Qt's own folder is where it was built.
    return QCoreApplication::applicationDirPath();
#else
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
}

} // namespace

QTranslator* InstallQtTranslations(QCoreApplication& app) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_ru"), QtTranslationsFolder()) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    // Installed after Qt's own file, so asked first; what it does not know falls through.
    auto fileTypes = std::make_unique<FileTypeWords>(translator.get());
    if (QCoreApplication::installTranslator(fileTypes.get()))
        fileTypes.release();
    translator->setParent(&app);
    return translator.release();
}
