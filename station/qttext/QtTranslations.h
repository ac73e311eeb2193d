#pragma once

class QCoreApplication;
class QTranslator;

// Qt's own texts (dialog buttons, the file dialog, edit menus) in Russian, from the translations
// Qt installs beside itself (on Windows: beside the program). Returns the installed translator,
// owned by app, or null when Qt's Russian file is missing: the texts then stay in English and
// nothing else changes.
QTranslator* InstallQtTranslations(QCoreApplication& app);
