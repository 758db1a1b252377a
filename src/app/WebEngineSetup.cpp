#include "app/WebEngineSetup.h"

#include <QByteArray>
#include <QCoreApplication>

#include <unistd.h>

void prepareWebEngineForUser()
{
    // Web views share their GL context with the application's windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() != 0)
        return;
    const QByteArray noSandbox("--no-sandbox");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.split(' ').contains(noSandbox))
        return;
    if (!flags.isEmpty())
        flags.append(' ');
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + noSandbox);
}
