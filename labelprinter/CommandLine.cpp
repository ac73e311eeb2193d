#include "CommandLine.h"

QString SerialFromArguments(const QStringList& arguments) {
    static const QString prefix = QStringLiteral("SN=");
    QString serial;
    for (const QString& argument : arguments) {
        if (argument.startsWith(prefix, Qt::CaseSensitive)) {
            serial = argument.mid(prefix.size());
        }
    }
    return serial;
}
