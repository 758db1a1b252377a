#include "render/ExportNames.h"

#include "platform/AppPaths.h"

QString fittingExportName(QString name)
{
    // The longest tail an export adds is the episode note's " エピソードノート.md"
    // (28 bytes); the whole file name must stay within the file system's 255 bytes.
    return AppPaths::cutToBytes(name, 255 - 32);
}

QString exportBaseName(const QString& projectName)
{
    if (projectName == QStringLiteral("New Project"))
        return QStringLiteral("OrvantaStudio");
    QString base = projectName;
    for (QChar& c : base)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            c = QLatin1Char('-');
    return fittingExportName(base);
}
