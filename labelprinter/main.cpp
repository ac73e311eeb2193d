#include "CommandLine.h"
#include "LabelValues.h"
#include "QtTranslations.h"
#include "Unit1.h"
#include "WindowLog.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (AsksForHelp(arguments)) {
        std::fputs(UsageText, stdout);
        return 0;
    }

    // Qt gets the program's name only: the serial is typed by the operator, and "-platform x" or
    // "-platformpluginpath DIR" in it must not become options of Qt's.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("EtiqorR"));
    QApplication::setApplicationDisplayName(QStringLiteral("Отчет о поверке"));
    InstallQtTranslations(application);
    TWindowLog::InstallFromEnvironment(&application);

    TReportForm ReportForm(SettingsPathIn(QApplication::applicationDirPath()), arguments,
                           qEnvironmentVariable("ETIQOR_OUTPUT"));
    const bool printed = ReportForm.FormCreate();
    // The station asks for the window to stay hidden; the error box shows all the same.
    if (qEnvironmentVariable("ETIQOR_HIDDEN") != QLatin1String("1")) {
        ReportForm.show();
        QApplication::exec();
    }
    return printed ? 0 : 1;
}
