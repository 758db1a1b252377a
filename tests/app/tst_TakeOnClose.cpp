// A take running when its window closes or the program is asked to end: closing the
// window, Ctrl+Q and SIGTERM each stop the take through its own stop, bring it into
// the project and only then close; nothing stays behind in the take folder. The
// program's own windows on the test ALSA device.
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/QuiltraApp.h"
#include "editor/ProjectViewModel.h"
#include "model/QuiltraDocument.h"
#include "app/HomeWindow.h"
#include "platform/AppPaths.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileWriter.h"
#include "platform/Defaults.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingModeView.h"
#include "recording/TakeFileWriter.h"
#include "recording/TakePlan.h"
#include "support/AudioDeviceFixtures.h"
#include "support/TestMain.h"
#include "ui/AlertDialog.h"
#include "ui/GuideFlags.h"
#include "ui/WhatsNew.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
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

// The take's real files, holding at most their first two seconds: the test device has
// no clock and would fill them as fast as the disk takes it.
class FirstSecondsWriter final : public TakeFileWriter
{
public:
    FirstSecondsWriter(std::unique_ptr<TakeFileWriter> file, qint64 frames)
        : m_file(std::move(file))
        , m_left(frames)
    {
    }
    void write(const float* const* channels, qint64 frames) override
    {
        const qint64 n = std::min(frames, m_left);
        if (n > 0)
            m_file->write(channels, n);
        m_left -= n;
    }
    void updateHeader() override { m_file->updateHeader(); }
    void close() override { m_file->close(); }

private:
    std::unique_ptr<TakeFileWriter> m_file;
    qint64 m_left = 0;
};

TakeFileWriter::Factory firstSeconds()
{
    const TakeFileWriter::Factory files = TakeFileWriter::fileFactory();
    return [files](const QString& path,
               const AudioFileFormat& format) -> std::unique_ptr<TakeFileWriter> {
        return std::make_unique<FirstSecondsWriter>(
            files(path, format), qint64(2 * format.sampleRate));
    };
}

AlertDialog* takeAlert(QWidget* window)
{
    for (AlertDialog* alert : window->findChildren<AlertDialog*>(QStringLiteral("takeRunning")))
        if (alert->isVisible())
            return alert;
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
    std::unique_ptr<QuiltraApp> m_app;
    int m_exits = 0;

    // A saved, empty project in a window whose take has run about a second.
    DocumentWindow* recordingWindow(const QString& name)
    {
        const QString package = m_dir.filePath(name + QStringLiteral(".quiltra"));
        QuiltraDocument().save(package);
        DocumentWindow* window = m_app->documents().openPackage(package);
        window->resize(1000, 700);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return nullptr;
        auto* screen = window->findChild<RecordingModeView*>();
        if (!screen || !QTest::qWaitFor([&] { return screen->wizard() != nullptr; }))
            return nullptr;
        screen->wizard()->close();
        if (!QTest::qWaitFor([&] { return screen->wizard() == nullptr; }))
            return nullptr;
        RecordingEngine& recorder = *window->editor().recordingEngine();
        recorder.setWriterFactory(firstSeconds());
        screen->toggleRecording();
        if (!recorder.isRecording())
            return nullptr;
        if (!QTest::qWaitFor([&] { return recorder.elapsed() >= 1.0; }, 30000))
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
        m_app = std::make_unique<QuiltraApp>();
        m_app->setUsageHooks([] {}, [] {});
        m_app->setExitHook([this] { ++m_exits; });
        m_app->watchTerminationSignals();
    }

    void cleanupTestCase() { m_app.reset(); }

    void init()
    {
        QDir(TakePlan::takeFolder()).removeRecursively();
        m_exits = 0;
    }

    void takeIsSavedBeforeTheWindowGoes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("quits");
        QTest::newRow("window closed") << "close" << true << false;
        QTest::newRow("Ctrl+Q") << "quit" << true << true;
        QTest::newRow("SIGTERM") << "sigterm" << false << true;
    }
    void takeIsSavedBeforeTheWindowGoes()
    {
        QFETCH(QString, how);
        QFETCH(bool, asks);
        QFETCH(bool, quits);
        DocumentWindow* window = recordingWindow(how);
        QVERIFY(window);
        const QString package = window->packagePath();
        QPointer<DocumentWindow> alive(window);

        if (how == QLatin1String("close"))
            window->close();
        else if (how == QLatin1String("quit")) {
            QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        } else
            ::kill(::getpid(), SIGTERM);
        if (asks) {
            QTRY_VERIFY(takeAlert(window));
            AlertDialog* alert = takeAlert(window);
            shoot(alert, QStringLiteral("take-close-confirmation"));
            QVERIFY(button(alert, QStringLiteral("キャンセル")));
            QPushButton* save = button(alert, QStringLiteral("保存して閉じる"));
            QVERIFY(save);
            QVERIFY(window->isVisible());
            save->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 60000);
        QTRY_COMPARE(m_exits, quits ? 1 : 0);

        // The take is in the project on disk, and nothing waits in the take folder.
        const std::unique_ptr<QuiltraDocument> saved = QuiltraDocument::open(package);
        QCOMPARE(saved->project().tracks.size(), 1);
        QCOMPARE(saved->project().tracks.first().name, QStringLiteral("収録 1"));
        const QString audio
            = package + QStringLiteral("/Audio/") + saved->project().tracks.first().fileName;
        QVERIFY(QFileInfo(audio).size() > 48000 * 4 * 3);
        QCOMPARE(QDir(TakePlan::takeFolder()).entryList(QDir::Files), QStringList());

        // Reopened, the window is the editor, which goes on to make the blocks.
        DocumentWindow* again = m_app->documents().openPackage(package);
        QVERIFY(again);
        QTRY_VERIFY(again->editor().hasAutoTranscribed());
        QVERIFY(!again->editor().showsRecordingScreen());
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
        QTRY_VERIFY_WITH_TIMEOUT(
            m_app->rescueNotice() && m_app->rescueNotice()->isVisible(), 20000);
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
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->documents().windows().isEmpty(), 30000);
        DocumentWindow* opened = m_app->documents().windows().first();
        QCOMPARE(opened->document().project().tracks.size(), 1);
        // Nothing is taken from the recovery folder.
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(stem + QStringLiteral(".wav"))));
        opened->discard();
        QTRY_VERIFY(m_app->documents().windows().isEmpty());
        m_app->home().hide();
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
        QTRY_VERIFY_WITH_TIMEOUT(m_app->documents().windows().isEmpty(), 60000);
        QCOMPARE(m_exits, 0);
    }
};

QUILTRA_TEST_MAIN(TestTakeOnClose)
#include "tst_TakeOnClose.moc"
