// Not a test: a new user's take in the real program, closed mid-take. The home window's
// "start recording" request opens a recording project; a take of 20 s runs from the
// file-fed test capture device, the window is closed while it records, the
// confirmation is answered "保存して閉じる", the window shows the take being saved and
// transcribed (by a stand-in for a local recogniser named in the settings, as a user
// who set one up has it) and closes; the project is opened again with the take and
// its blocks. Then a second take starts and the program waits to be killed ("recording"
// on stdout), so the next start can show its rescue. Uses the home folder it is given
// (run under xvfb-run with the test ALSA configuration); screenshots go to argv[1].
#include "app/AppActionRouter.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/HomeWindow.h"
#include "app/QuiltraApp.h"
#include "editor/ProjectViewModel.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "recording/RecordButtonView.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingModeView.h"
#include "transcription/TranscriptionService.h"
#include "app/TakeClosingDialog.h"
#include "support/FakeSpeechEndpoint.h"
#include "support/PacedInput.h"
#include "support/ScreenshotRun.h"
#include "ui/AlertDialog.h"
#include "ui/CoachTourController.h"
#include "ui/GuideFlags.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdio>

namespace
{

using screenshots::say;

void shoot(const char* name)
{
    screenshots::shoot(name, 300);
}

// The newest document window, once its recording screen is up with the wizard put away.
RecordingModeView* recordingScreen(QuiltraApp& app, DocumentWindow** window)
{
    if (!QTest::qWaitFor([&] { return !app.documents().windows().isEmpty(); }, 20000))
        return nullptr;
    *window = app.documents().windows().last();
    (void)QTest::qWaitForWindowExposed(*window);
    auto* screen = (*window)->findChild<RecordingModeView*>();
    if (!screen)
        return nullptr;
    if (QTest::qWaitFor([&] { return screen->wizard() != nullptr; }, 5000))
        screen->wizard()->close();
    (void)QTest::qWaitFor([&] { return screen->wizard() == nullptr; });
    screen->tour().end(false);
    // The test device has no clock; paced, it records as a microphone does.
    RecordingEngine& recorder = *(*window)->editor().recordingEngine();
    recorder.setInputOpener(testsupport::pacedOpener());
    recorder.stopInput();
    recorder.startInput();
    return screen;
}

// What the closing window shows while it waits.
TakeClosingDialog* closingProgress(QWidget* window)
{
    for (TakeClosingDialog* dialog : window->findChildren<TakeClosingDialog*>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

// Starts the take with the record button.
bool startTake(DocumentWindow* window, RecordingModeView* screen)
{
    QTest::mouseClick(screen->recordButton(), Qt::LeftButton);
    return window->editor().recordingEngine()->isRecording();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("orvanta-studio"));
    screenshots::useFolderFrom(argc, argv);
    {
        // A new user who went through the first-start sheets.
        Defaults settings;
        settings.setBool("didOnboard", true);
        guide::recordConsent(settings, false);
    }
    FakeSpeechEndpoint recogniser;
    QuiltraApp app;
    recogniser.configure(app.defaults());
    app.start();
    HomeWindow& home = app.home();
    (void)QTest::qWaitForWindowExposed(&home);
    QTest::qWait(1500);
    if (home.whatsNew())
        home.whatsNew()->close();

    app.handleRequest(QStringLiteral("start-recording"));
    DocumentWindow* window = nullptr;
    RecordingModeView* screen = recordingScreen(app, &window);
    if (!screen || !startTake(window, screen)) {
        say(QStringLiteral("the take did not start"));
        return 1;
    }
    const QString package = window->packagePath();
    RecordingEngine& recorder = *window->editor().recordingEngine();
    (void)QTest::qWaitFor([&] { return recorder.elapsed() >= 10.0; }, 30000);
    shoot("take-running");
    (void)QTest::qWaitFor([&] { return recorder.elapsed() >= 20.0; }, 30000);
    say(QStringLiteral("recorded %1 s").arg(recorder.elapsed(), 0, 'f', 1));

    // Closed mid-take: the confirmation comes first.
    window->close();
    AlertDialog* alert = nullptr;
    (void)QTest::qWaitFor([&] {
        alert = window->findChild<AlertDialog*>(QStringLiteral("takeRunning"));
        return alert && alert->isVisible();
    });
    if (!alert) {
        say(QStringLiteral("no confirmation"));
        return 1;
    }
    shoot("close-confirmation");
    for (QPushButton* b : alert->buttons())
        if (b->text() == QStringLiteral("保存して閉じる"))
            b->click();
    QPointer<DocumentWindow> closing(window);
    bool savingShot = false;
    bool transcribingShot = false;
    (void)QTest::qWaitFor(
        [&] {
            TakeClosingDialog* progress = closing ? closingProgress(closing) : nullptr;
            if (progress && progress->isVisible() && !progress->isTranscribing() && !savingShot) {
                savingShot = true;
                shoot("closing-saving-take");
            }
            if (progress && progress->isVisible() && progress->isTranscribing()
                && !transcribingShot) {
                transcribingShot = true;
                shoot("closing-transcribing-take");
            }
            return !closing;
        },
        300000);
    say(closing ? QStringLiteral("the window stayed open") : QStringLiteral("window closed"));

    // Opened again: the take is there.
    DocumentWindow* again = app.documents().openPackage(package);
    (void)QTest::qWaitForWindowExposed(again);
    QTest::qWait(1500);
    const PodProject& project = again->document().project();
    say(QStringLiteral("reopened: %1 track(s), %2 block(s)")
            .arg(project.tracks.size())
            .arg(project.blocks.size()));
    for (const Track& t : project.tracks)
        say(QStringLiteral("  %1 %2").arg(t.name, t.fileName));
    shoot("reopened-with-take");
    again->close();
    (void)QTest::qWaitFor([&] { return app.documents().windows().isEmpty(); }, 20000);

    // A second take, which ends with the program killed.
    app.handleRequest(QStringLiteral("start-recording"));
    screen = recordingScreen(app, &window);
    if (!screen || !startTake(window, screen)) {
        say(QStringLiteral("the second take did not start"));
        return 1;
    }
    RecordingEngine& second = *window->editor().recordingEngine();
    (void)QTest::qWaitFor([&] { return second.elapsed() >= 6.0; }, 30000);
    shoot("second-take-before-kill");
    say(QStringLiteral("recording"));
    return application.exec();
}
