// A take running when its window closes or the program is asked to end: closing the
// window, Ctrl+Q and SIGTERM each stop the take through its own stop, bring it into
// the project and only then close; nothing stays behind in the take folder. A person
// who closed also waits for the take's blocks; after a signal the next open makes
// them at once. The program's own windows on the test ALSA device, transcribed by a
// local recogniser stand-in.
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/QuiltraApp.h"
#include "app/TakeClosingDialog.h"
#include "editor/ProjectViewModel.h"
#include "model/QuiltraDocument.h"
#include "app/HomeWindow.h"
#include "platform/AppPaths.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileWriter.h"
#include "platform/Defaults.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingModeView.h"
#include "recording/TakePlan.h"
#include "transcription/TranscriptionService.h"
#include "support/AudioDeviceFixtures.h"
#include "support/FakeSpeechEndpoint.h"
#include "support/Futures.h"
#include "support/PacedInput.h"
#include "support/TestMain.h"
#include "ui/AlertDialog.h"
#include "ui/GuideFlags.h"
#include "ui/WhatsNew.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>

namespace
{

void shoot(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Longer than any healthy close, take import or transcription of these two-second takes
// on a loaded machine; reaching it means the program hangs.
constexpr int kHangMs = 120000;

AlertDialog* takeAlert(QWidget* window)
{
    for (AlertDialog* alert : window->findChildren<AlertDialog*>(QStringLiteral("takeRunning")))
        if (alert->isVisible())
            return alert;
    return nullptr;
}

// Blocks made from what was said, not just the silence around it.
bool hasSpeech(const PodProject& project)
{
    for (const TranscriptBlock& block : project.blocks)
        if (block.kind == BlockKind::Speech && !block.text.isEmpty())
            return true;
    return false;
}

// What the closing window shows while it waits.
TakeClosingDialog* closingProgress(QWidget* window)
{
    for (TakeClosingDialog* dialog : window->findChildren<TakeClosingDialog*>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

QPushButton* button(AlertDialog* alert, const QString& title)
{
    for (QPushButton* b : alert->buttons())
        if (b->text() == title)
            return b;
    return nullptr;
}

} // namespace

class TestTakeOnClose : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<FakeSpeechEndpoint> m_recogniser;
    std::unique_ptr<QuiltraApp> m_app;
    int m_exits = 0;

    // A saved, empty project in a window whose take has recorded two seconds.
    DocumentWindow* recordingWindow(const QString& name)
    {
        const QString package = m_dir.filePath(name + QStringLiteral(".quiltra"));
        QuiltraDocument().save(package);
        DocumentWindow* window = m_app->documents().openPackage(package);
        window->resize(1000, 700);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return nullptr;
        // The local recogniser answered its probe, so a take can be transcribed.
        if (!QTest::qWaitFor(
                [&] {
                    return window->editor().transcription().speechEndpoint()->server().has_value();
                },
                kHangMs))
            return nullptr;
        auto* screen = window->findChild<RecordingModeView*>();
        if (!screen || !QTest::qWaitFor([&] { return screen->wizard() != nullptr; }))
            return nullptr;
        screen->wizard()->close();
        if (!QTest::qWaitFor([&] { return screen->wizard() == nullptr; }))
            return nullptr;
        RecordingEngine& recorder = *window->editor().recordingEngine();
        recorder.setInputOpener(testsupport::pacedOpener());
        recorder.stopInput();
        recorder.startInput();
        screen->toggleRecording();
        if (!recorder.isRecording())
            return nullptr;
        if (!QTest::qWaitFor(
                [&] { return recorder.recordedFrames() >= 2 * recorder.inputSampleRate(); },
                kHangMs))
            return nullptr;
        // The wizard had the focus; keys go to the window again.
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString raw = m_dir.filePath(QStringLiteral("mic4.raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 30.0));
        fixtures::useTestAudioDevices(raw);
        m_recogniser = std::make_unique<FakeSpeechEndpoint>();
        m_app = std::make_unique<QuiltraApp>();
        m_recogniser->configure(m_app->defaults());
        m_app->setUsageHooks([] {}, [] {});
        m_app->setExitHook([this] { ++m_exits; });
        m_app->watchTerminationSignals();
    }

    void cleanupTestCase()
    {
        m_app.reset();
        m_recogniser.reset();
    }

    void init()
    {
        QDir(TakePlan::takeFolder()).removeRecursively();
        m_exits = 0;
    }

    void takeIsSavedBeforeTheWindowGoes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("person");
        QTest::addColumn<bool>("quits");
        QTest::newRow("window closed") << "close" << true << false;
        QTest::newRow("Ctrl+Q") << "quit" << true << true;
        QTest::newRow("SIGTERM") << "sigterm" << false << true;
    }
    void takeIsSavedBeforeTheWindowGoes()
    {
        QFETCH(QString, how);
        QFETCH(bool, person);
        QFETCH(bool, quits);
        DocumentWindow* window = recordingWindow(how);
        QVERIFY(window);
        const QString package = window->packagePath();
        QPointer<DocumentWindow> alive(window);
        QSignalSpy closed(window, &DocumentWindow::closed);

        if (how == QLatin1String("close"))
            window->close();
        else if (how == QLatin1String("quit")) {
            QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        } else
            ::kill(::getpid(), SIGTERM);
        bool sawTranscription = false;
        if (person) {
            QTRY_VERIFY(takeAlert(window));
            AlertDialog* alert = takeAlert(window);
            shoot(alert, QStringLiteral("take-close-confirmation"));
            QVERIFY(button(alert, QStringLiteral("キャンセル")));
            QPushButton* save = button(alert, QStringLiteral("保存して閉じる"));
            QVERIFY(save);
            QVERIFY(window->isVisible());
            save->click();
            // The take is saved, then transcribed, while the window shows how far it is.
            bool sawSaving = false;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    TakeClosingDialog* progress = alive ? closingProgress(alive) : nullptr;
                    if (!progress || !progress->isVisible())
                        return closed.count() > 0;
                    if (!progress->isTranscribing() && !sawSaving) {
                        sawSaving = true;
                        shoot(progress, QStringLiteral("take-close-saving"));
                    }
                    if (progress->isTranscribing() && !sawTranscription) {
                        sawTranscription = true;
                        shoot(window, QStringLiteral("take-close-transcribing"));
                        shoot(progress, QStringLiteral("take-close-transcribing-progress"));
                    }
                    return closed.count() > 0;
                },
                kHangMs));
        } else {
            // No wait beyond the take's own files.
            QVERIFY(closed.count() > 0 || closed.wait(kHangMs));
        }
        QCOMPARE(person, sawTranscription);
        QTRY_VERIFY(!alive);
        QTRY_COMPARE(m_exits, quits ? 1 : 0);

        // The take is in the project on disk, and nothing waits in the take folder.
        const std::unique_ptr<QuiltraDocument> saved = QuiltraDocument::open(package);
        QCOMPARE(saved->project().tracks.size(), 1);
        QCOMPARE(saved->project().tracks.first().name, QStringLiteral("収録 1"));
        const QString audio
            = package + QStringLiteral("/Audio/") + saved->project().tracks.first().fileName;
        QVERIFY(QFileInfo(audio).size() > 48000 * 4 * 3);
        QCOMPARE(QDir(TakePlan::takeFolder()).entryList(QDir::Files), QStringList());
        // A person waited for the blocks; after a signal the track is there without them.
        QCOMPARE(hasSpeech(saved->project()), person);

        // Reopened, the window is the editor, and the take's blocks are there or made at
        // once.
        DocumentWindow* again = m_app->documents().openPackage(package);
        QVERIFY(again);
        QVERIFY(!again->editor().showsRecordingScreen());
        if (!person)
            QVERIFY(
                QTest::qWaitFor([&] { return hasSpeech(again->document().project()); }, kHangMs));
        QVERIFY(hasSpeech(again->document().project()));
        again->discard();
        QTRY_VERIFY(m_app->documents().windows().isEmpty());
    }

    // A crash left a take behind: the next start moves it to the recovery folder, says so
    // once, and opens it as a new project when asked.
    void startTellsOfTheRescueOnce()
    {
        QDir().mkpath(TakePlan::takeFolder());
        const QString stem = QStringLiteral("rec-2026-03-04T05-06-07Z");
        for (const QString& name :
            QStringList { stem + QStringLiteral(".wav"), stem + QStringLiteral(".safety.wav") }) {
            AudioFileWriter writer(
                QDir(TakePlan::takeFolder()).filePath(name), AudioFileFormat::wav16(48000, 2));
            AudioBuffer tone(2, 48000, 48000);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 48000; ++i)
                    tone.channel(c)[i] = 0.3f * float(std::sin(i * 0.05));
            tone.setFrameLength(48000);
            writer.write(tone);
            writer.close();
        }
        m_app->defaults().setBool(QStringLiteral("didOnboard"), true);
        guide::recordConsent(m_app->defaults(), false);
        markWhatsNewSeen(m_app->defaults());
        m_app->start();
        QVERIFY(QTest::qWaitFor(
            [&] { return m_app->rescueNotice() && m_app->rescueNotice()->isVisible(); }, kHangMs));
        auto* notice = static_cast<AlertDialog*>(m_app->rescueNotice());
        shoot(notice, QStringLiteral("rescue-notice"));
        const QString folder = AppPaths::recoveryFolder();
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(stem + QStringLiteral(".wav"))));
        QCOMPARE(QDir(TakePlan::takeFolder()).entryList(QDir::Files), QStringList());
        QStringList texts;
        for (QLabel* label : notice->findChildren<QLabel*>())
            texts.append(label->text());
        const QString all = texts.join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QStringLiteral("「") + stem + QStringLiteral("」")), qPrintable(all));
        QVERIFY(all.contains(QStringLiteral("保存先: ") + folder));
        QVERIFY(button(notice, QStringLiteral("フォルダを開く")));
        button(notice, QStringLiteral("新しいプロジェクトとして開く"))->click();
        QVERIFY(QTest::qWaitFor([&] { return !m_app->documents().windows().isEmpty(); }, kHangMs));
        DocumentWindow* opened = m_app->documents().windows().first();
        QCOMPARE(opened->document().project().tracks.size(), 1);
        // Nothing is taken from the recovery folder.
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(stem + QStringLiteral(".wav"))));
        opened->discard();
        QTRY_VERIFY(m_app->documents().windows().isEmpty());
        m_app->home().hide();
    }

    // A person who does not wait for the transcription: the window goes with the take
    // saved, and the transcription is the next open's.
    void closingWithoutWaitingForTheBlocks()
    {
        DocumentWindow* window = recordingWindow(QStringLiteral("nowait"));
        QVERIFY(window);
        const QString package = window->packagePath();
        QSignalSpy closed(window, &DocumentWindow::closed);
        window->close();
        QTRY_VERIFY(takeAlert(window));
        button(takeAlert(window), QStringLiteral("保存して閉じる"))->click();
        TakeClosingDialog* progress = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                progress = closingProgress(window);
                return progress && progress->isTranscribing();
            },
            kHangMs));
        auto* noWait = progress->findChild<QPushButton*>();
        QVERIFY(noWait);
        QCOMPARE(noWait->text(), QStringLiteral("待たずに閉じる"));
        noWait->click();
        QVERIFY(closed.count() > 0 || closed.wait(kHangMs));
        const std::unique_ptr<QuiltraDocument> saved = QuiltraDocument::open(package);
        QCOMPARE(saved->project().tracks.size(), 1);
        QCOMPARE(QDir(TakePlan::takeFolder()).entryList(QDir::Files), QStringList());
        QTRY_VERIFY(m_app->documents().windows().isEmpty());
    }

    // "キャンセル" keeps the window and the take running.
    void cancelKeepsRecording()
    {
        DocumentWindow* window = recordingWindow(QStringLiteral("cancel"));
        QVERIFY(window);
        RecordingEngine& recorder = *window->editor().recordingEngine();
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(takeAlert(window));
        button(takeAlert(window), QStringLiteral("キャンセル"))->click();
        QTRY_VERIFY(!takeAlert(window));
        QVERIFY(window->isVisible());
        QVERIFY(recorder.isRecording());
        QCOMPARE(m_exits, 0);
        // The quit was given up: a later window close does not end the program.
        window->close();
        QTRY_VERIFY(takeAlert(window));
        button(takeAlert(window), QStringLiteral("保存して閉じる"))->click();
        QVERIFY(QTest::qWaitFor([&] { return m_app->documents().windows().isEmpty(); }, kHangMs));
        QCOMPARE(m_exits, 0);
    }
};

QUILTRA_TEST_MAIN(TestTakeOnClose)
#include "tst_TakeOnClose.moc"
