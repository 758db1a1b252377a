#include "render/ExportNames.h"

QString exportBaseName(const QString& projectName)
{
    if (projectName == QStringLiteral("New Project"))
        return QStringLiteral("OrvantaStudio");
    QString base = projectName;
    for (QChar& c : base)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            c = QLatin1Char('-');
    return base;
}
