#include "Func.h"
#include "QtDialogHistory.h"
#include "QtTranslations.h"
#include "ServicePassword.h"
#include "StartOptions.h"
#include "TerminationSignals.h"
#include "UMain.h"

#include <QApplication>
#include <QMessageBox>

#include <cstring>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    if (const std::optional<int> code = AnswerInfoOptions(argc, argv, std::cout))
        return *code;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--set-service-password") == 0) {
            // The data folder only lends its group to the file's readers.
            return SetServicePasswordFromStdin(ServicePasswordFile(), GetAppDataDir("Tervix"), std::cin, std::cout,
                                               std::cerr);
        }
    }
    // Qt aborts with a core dump when it finds no display; say it in one line instead.
    if (!DisplayConfigured(argc, argv)) {
        std::cerr << NoDisplayText() << '\n';
        return 1;
    }

    HoldTerminationSignals();
    QApplication app(argc, argv);
    InstallQtTranslations(app);
    const TQtDialogHistory dialogHistory;
    try {
        TMainOrvelForm form;
        // A stop request asks nothing: records that wait for the journal stay in its spool.
        CloseOnTerminationSignals(&form, [&form] { form.CloseUnattended(); });
        form.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Ошибка"), QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
