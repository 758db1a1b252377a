// Process entry: one running program per user; a later start hands its requests
// (--start-recording, --open-library) to the running one and exits.
#include "app/QuiltraApp.h"
#include "app/SingleInstance.h"
#include "hosting/AppleWebSignInCoordinator.h"
#include "ui/WhatsNew.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv)
{
    // The web engine ignores schemes registered after it started.
    AppleWebSignInCoordinator::registerCallbackScheme();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvanta-studio"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta Studio"));
    QApplication::setApplicationVersion(shortVersionString());
    QApplication::setOrganizationDomain(QStringLiteral("velkmoor.com"));
    QApplication::setDesktopFileName(QStringLiteral("orvanta-studio"));

    // The interface is Japanese: Qt's own dialogs (file panels, buttons) follow.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    const QStringList requests = SingleInstance::requestsFromArguments(QApplication::arguments());
    SingleInstance instance;
    if (instance.forwardToRunning(requests))
        return 0;
    instance.listen();

    QuiltraApp quiltra;
    QObject::connect(&instance, &SingleInstance::requestReceived, &quiltra, &QuiltraApp::handleRequest);
    for (const QString& request : requests)
        quiltra.handleRequest(request);
    quiltra.start();
    return app.exec();
}
