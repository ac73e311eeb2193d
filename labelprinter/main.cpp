#include "LabelValues.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("EtiqorR"));
    QApplication::setApplicationDisplayName(QStringLiteral("Отчет о поверке"));

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    TReportForm ReportForm(SettingsPathIn(QApplication::applicationDirPath()), arguments,
                           qEnvironmentVariable("ETIQOR_OUTPUT"));
    ReportForm.FormCreate();
    ReportForm.show();
    QApplication::exec();
    return 0;
}
