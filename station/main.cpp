#include "console/QtDialogHistory.h"
#include "console/TerminationSignals.h"
#include "console/UMain.h"
#include "core/ServicePassword.h"
#include "core/StartOptions.h"
#include "diagnostics/DiagnosticsLog.h"
#include "qttext/QtTranslations.h"
#include "settings/Func.h"

#include <QApplication>
#include <QMessageBox>

#include <cstring>
#include <exception>
#include <iostream>

namespace {

// The options that answer on the command line and end: they use the console of a command prompt
// the station was typed in; the window's diagnostics never go there.
bool answersOnCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"--help", "-h", "--version", "--set-service-password"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (answersOnCommandLine(argc, argv))
        UseParentConsole();
    else
        RouteDiagnosticsToLog(GetAppDataDir("Tervix"), "Tervix.diagnostics.log");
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
        // Logoff and shutdown: Windows asks first (WM_QUERYENDSESSION), which Qt answers yes without
        // closing a window, so no question box holds the logoff up; then it announces the end
        // (WM_ENDSESSION), during which Qt says it is about to quit, and ends the process as soon as
        // that message is answered. The close happens there, in full, before the answer.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, [&form] { form.CloseForLogoff(); });
        form.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Ошибка"), QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
