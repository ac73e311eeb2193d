#include "Func.h"
#include "ServicePassword.h"
#include "TerminationSignals.h"
#include "UMain.h"

#include <QApplication>
#include <QMessageBox>

#include <cstring>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--set-service-password") == 0) {
            AppDataDir = GetAppDataDir("Tervix");
            TFastIniFile ini(AppDataDir + "Tervix.ini");
            return SetServicePasswordFromStdin(ini, std::cin, std::cout, std::cerr);
        }
    }

    HoldTerminationSignals();
    QApplication app(argc, argv);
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
