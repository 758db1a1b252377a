// Process entry: one running program per user; a later start hands its requests
// (--start-recording, --open-library, package paths) to the running one and exits.
#include "app/QuiltraApp.h"
#include "app/SingleInstance.h"
#include "app/WebEngineSetup.h"
#include "hosting/AppleWebSignInCoordinator.h"
#include "platform/ProcessMemory.h"
#include "ui/WhatsNew.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // Answered before anything needs a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(SingleInstance::helpText().toLocal8Bit().constData(), stdout);
            return 0;
        }
    }

    keepFreedMemory();
    prepareWebEngineForUser();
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
    switch (instance.claimOrForward(requests)) {
    case SingleInstance::Outcome::forwarded:
        return 0;
    case SingleInstance::Outcome::failed:
        std::fputs("orvanta-studio: 起動中のプログラムに接続できませんでした。\n", stderr);
        return 1;
    case SingleInstance::Outcome::running:
        break;
    }

    QuiltraApp quiltra;
    QObject::connect(&instance, &SingleInstance::requestReceived, &quiltra, &QuiltraApp::handleRequest);
    // A program left without a window gives way to the start that found it so.
    instance.setHasWindow([] {
        const QList<QWidget*> windows = QApplication::topLevelWidgets();
        return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* w) {
            return w->isVisible() && !(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip);
        });
    });
    QObject::connect(&instance, &SingleInstance::abandoned, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    for (const QString& request : requests)
        quiltra.handleRequest(request);
    // A desktop logging out stops and saves a running take before the program ends.
    quiltra.watchTerminationSignals();
    quiltra.start();
    return app.exec();
}
