#include "diagnostics/DiagnosticsLog.h"
#include "labelprinter/CommandLine.h"
#include "labelprinter/LabelValues.h"
#include "labelprinter/SystemSettingsFolder.h"
#include "labelprinter/Unit1.h"
#include "labelprinter/WindowLog.h"
#include "qttext/QtTranslations.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!AsksForHelp(arguments))
        RouteDiagnosticsToLog(SystemSettingsFolder().toStdString(), "EtiqorR.diagnostics.log");
    if (AsksForHelp(arguments)) {
        UseParentConsole();
        std::fputs(UsageText, stdout);
        return 0;
    }

    // With no display at all (a label written to a file from a shell or a service) the label is drawn
    // offscreen, and nothing is shown: a box nobody can see would wait for ever.
    const bool noDisplay = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
                           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (noDisplay)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool hidden = noDisplay || qEnvironmentVariable("ETIQOR_HIDDEN") == QLatin1String("1");

    // Qt gets the program's name only: the serial is typed by the operator, and "-platform x" or
    // "-platformpluginpath DIR" in it must not become options of Qt's.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("EtiqorR"));
    QApplication::setApplicationDisplayName(QStringLiteral("Отчет о поверке"));
    InstallQtTranslations(application);
    TWindowLog::InstallFromEnvironment(&application);

    TReportForm ReportForm(FindSettingsFile(QApplication::applicationDirPath(), SystemSettingsFolder()), arguments,
                           qEnvironmentVariable("ETIQOR_OUTPUT"));
    ReportForm.SetHidden(hidden);
    const bool printed = ReportForm.FormCreate();
    // The station asks for the window to stay hidden: it shows the reason of a failure itself.
    if (!hidden) {
        ReportForm.show();
        QApplication::exec();
    }
    return printed ? 0 : 1;
}
