#pragma once

class QCoreApplication;

// Qt's own texts (the buttons of the error box) in Russian, from the translations Qt is installed with
// (on Windows: beside the program).
// Nothing changes when they are not installed.
void InstallQtTranslations(QCoreApplication& application);
