#include "LabelProgram.h"

#include <QFileInfo>
#include <QStandardPaths>

QStringList SplitWindowsCommandLine(const QString& tail) {
    QStringList args;
    QString current;
    bool inQuotes = false;
    bool haveArg = false;
    int backslashes = 0;
    for (const QChar c : tail) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            current += QString(backslashes / 2, u'\\');
            if (backslashes % 2 == 1) {
                current += c;
            } else {
                inQuotes = !inQuotes;
            }
            backslashes = 0;
            haveArg = true;
            continue;
        }
        current += QString(backslashes, u'\\');
        backslashes = 0;
        if ((c == u' ' || c == u'\t') && !inQuotes) {
            if (haveArg || !current.isEmpty())
                args << current;
            current.clear();
            haveArg = false;
            continue;
        }
        current += c;
        haveArg = true;
    }
    current += QString(backslashes, u'\\');
    if (haveArg || !current.isEmpty())
        args << current;
    return args;
}

QString FindLabelProgram(const QString& name, const QString& besideStation) {
    const QFileInfo beside(besideStation + u'/' + name);
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(name);
}
