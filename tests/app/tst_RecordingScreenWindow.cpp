// A new user's first take in a real editor window: the program's recording screen in
// the window's slot, the test ALSA device "studio_mic4", two test cameras and a
// simulated phone camera found over loopback discovery.
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/RecordingScreenSlot.h"
#include "camera/CameraCaptureEngine.h"
#include "camera/RemoteCameraBrowser.h"
#include "editor/EditorHost.h"
#include "editor/ProjectView.h"
#include "editor/ProjectViewModel.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "recording/AddCameraSheet.h"
#include "recording/CameraStripView.h"
#include "recording/CueMarkerView.h"
#include "recording/RecordButtonView.h"
#include "recording/RecordingControlBarView.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingModeView.h"
#include "recording/RecordingStartWizard.h"
#include "recording/TakeLifecycle.h"
#include "support/AudioDeviceFixtures.h"
#include "support/Futures.h"
#include "support/LoopbackServiceBrowser.h"
#include "support/SimulatedCameraPeer.h"
#include "support/TestMain.h"
#include "ui/AlertDialog.h"
#include "ui/CoachTourController.h"
#include "ui/SegmentedControl.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUndoStack>

#include <atomic>
#include <thread>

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

// Holds the clockless test device once the take has a second of input.
struct Gate {
    std::shared_ptr<std::atomic<bool>> reached = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
    RecordingEngine::BufferCallback callback() const
    {
        return [reached = reached, released = released](
                   const float* const*, int, qsizetype, double time) {
            if (time < 1.0)
                return;
            reached->store(true);
            while (!released->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    ~Gate() { released->store(true); }
};

AlertDialog* openAlert()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<AlertDialog*>(w); alert && alert->isVisible())
            return alert;
    }
    return nullptr;
}

} // namespace

class RecordingScreenWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<ThemeManager> m_themes;
    std::unique_ptr<DocumentController> m_documents;
    LoopbackServiceBrowser* m_services = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString raw = m_dir.filePath(QStringLiteral("mic4.raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 30.0));
        fixtures::useTestAudioDevices(raw);
        qputenv(
            "QUILTRA_TEST_CAMERAS", "a|テストカメラ A|size=320x240;b|テストカメラ B|size=320x240");
        m_defaults = std::make_unique<Defaults>(m_dir.filePath(QStringLiteral("defaults.json")));
        m_themes = std::make_unique<ThemeManager>(*m_defaults);
        m_documents = std::make_unique<DocumentController>(*m_themes);
        EditorHost host;
        host.defaults = m_defaults.get();
        Defaults* defaults = m_defaults.get();
        host.factories.recordingEngine
            = [defaults] { return std::make_unique<RecordingEngine>(*defaults); };
        host.factories.serviceBrowser = [this] {
            auto browser = std::make_unique<LoopbackServiceBrowser>();
            m_services = browser.get();
            return browser;
        };
        host.services = [](Defaults& d) {
            EditorServices services = EditorServices::standard(d);
            services.sessionToken = [] { return std::optional<QString>(); };
            services.sessionTokenAsync = nullptr; // the stand-in above answers at once
            return services;
        };
        host.slots.recordingScreen = [](ProjectViewModel& model, QWidget* parent) {
            RecordingServices services = RecordingServices::standard();
            services.sessionToken = [] { return std::optional<QString>(); };
            return makeRecordingScreen(model, parent, services);
        };
        m_documents->setEditorHost(host);
    }

    void firstTakeWithCamerasAndPhone()
    {
        const QString package = m_dir.filePath(QStringLiteral("First.quiltra"));
        {
            QuiltraDocument document;
            document.save(package);
        }
        DocumentWindow* window = m_documents->openPackage(package);
        window->resize(1100, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        ProjectView& projectView = window->projectView();
        QVERIFY(projectView.showsRecordingScreen());
        auto* screen = window->findChild<RecordingModeView*>();
        QVERIFY(screen);
        QTRY_VERIFY(screen->isVisible());

        // The wizard comes by itself, once; the tour waits for it.
        QTRY_VERIFY(screen->wizard());
        QVERIFY(!screen->tour().isActive());
        auto* wizard = static_cast<RecordingStartWizard*>(screen->wizard());
        QTRY_VERIFY(wizard->isVisible());
        wizard->tour().end(false);
        // Sheets take the theme from the application in the program; here, directly.
        new OrvantaThemeRoot(wizard, *m_themes);
        shoot(wizard, QStringLiteral("wizard"));
        wizard->videoPicker()->segment(1)->click();
        QCOMPARE(screen->camera().selectedCameraIDs(), QStringList { QStringLiteral("a") });

        // The phone, found while the add-camera sheet shows, paired with its code.
        QVERIFY(m_services);
        SimulatedCameraPeer phone(*m_services, QStringLiteral("テスト iPhone"));
        phone.answerPings = false;
        wizard->chooseCamerasButton()->click();
        QTRY_VERIFY(wizard->addCameraSheet());
        auto* add = static_cast<AddCameraSheet*>(wizard->addCameraSheet());
        QTRY_COMPARE(add->discoveredRows().size(), 1);
        add->discoveredRows().first()->click();
        QTRY_VERIFY_WITH_TIMEOUT(openAlert(), 20000);
        AlertDialog* alert = openAlert();
        QVERIFY(alert->findChildren<QWidget*>().size() > 0);
        QPushButton* yes = nullptr;
        for (QPushButton* b : alert->buttons())
            if (b->text() == QStringLiteral("接続する"))
                yes = b;
        QVERIFY(yes);
        yes->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            window->editor().remoteCameras().connectedPeers().size(), 1, 20000);
        QTRY_COMPARE(add->connectedRows().size(), 1);
        new OrvantaThemeRoot(add, *m_themes);
        shoot(add, QStringLiteral("add-camera"));
        // Choosing the second camera closes the sheet.
        add->cameraRows().last()->click();
        QTRY_VERIFY(!wizard->addCameraSheet());
        QCOMPARE(screen->camera().selectedCameraIDs(), (QStringList { "a", "b" }));
        wizard->startButton()->click();
        QTRY_VERIFY(!screen->wizard());
        QTRY_VERIFY(screen->tour().isActive());
        QCOMPARE(screen->tour().currentStep()->id, QStringLiteral("mic"));
        screen->tour().end(false);
        QCOMPARE(screen->thumbnails()->items().size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(
            !screen->camera().previewFrame(QStringLiteral("b")).isNull(), 30000);
        shoot(window, QStringLiteral("window-idle"));

        // The take: a pause and two markers.
        RecordingEngine& recorder = *window->editor().recordingEngine();
        screen->recordButton()->click();
        QVERIFY(recorder.isRecording());
        Gate gate;
        recorder.setOnRecordingBuffer(gate.callback());
        QTRY_VERIFY_WITH_TIMEOUT(phone.receivedKinds().contains(QStringLiteral("start")), 20000);
        QTRY_VERIFY(recorder.elapsed() >= 0.5);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(screen, Qt::Key_P);
        QVERIFY(recorder.isPaused());
        QTest::keyClick(screen, Qt::Key_M);
        QTest::keyClick(screen, Qt::Key_P);
        QVERIFY(!recorder.isPaused());
        const double first = window->document().project().markers.first().time;
        QTRY_VERIFY(recorder.elapsed() > first);
        QTest::keyClick(screen, Qt::Key_M);
        QList<Marker> markers = window->document().project().markers;
        QCOMPARE(markers.size(), 2);
        QCOMPARE(markers.at(0).label, QStringLiteral("Clap 1"));
        QCOMPARE(markers.at(1).label, QStringLiteral("Clap 2"));
        QCOMPARE(markers.at(1).kind, MarkerKind::Cue);
        QVERIFY(markers.at(0).time < markers.at(1).time);
        QUndoStack* undo = window->editor().activeUndoStack();
        QVERIFY(undo);
        undo->undo();
        QCOMPARE(window->document().project().markers.size(), 1);
        QCOMPARE(window->document().project().markers.first().label, QStringLiteral("Clap 1"));
        undo->redo();
        QCOMPARE(screen->tiles()->items().size(), 3);
        shoot(window, QStringLiteral("window-recording-regular"));
        window->resize(560, 860);
        QTRY_VERIFY(screen->isCompact());
        QTRY_COMPARE(screen->cameraColumn()->height(), 200);
        shoot(window, QStringLiteral("window-recording-compact"));
        window->resize(1100, 760);
        QTRY_VERIFY(!screen->isCompact());

        // Stopping brings the audio in and the editor takes over.
        screen->controlBar()->stopButton()->click();
        gate.released->store(true);
        QTRY_VERIFY_WITH_TIMEOUT(!projectView.showsRecordingScreen(), 30000);
        QVERIFY(testsupport::waitFor(screen->take().saving(), 60000));
        const PodProject& p = window->document().project();
        QCOMPARE(p.tracks.size(), 1);
        QCOMPARE(p.tracks.first().name, QStringLiteral("収録 1"));
        QCOMPARE(p.tracks.first().kind, TrackKind::Multichannel);
        QCOMPARE(p.tracks.first().micNames,
            std::optional<QStringList>(QStringList { "CH 1", "CH 2", "CH 3", "CH 4" }));
        QCOMPARE(p.videoTracks.size(), 2);
        QCOMPARE(p.videoTracks.at(0).name, QStringLiteral("テストカメラ A"));
        QCOMPARE(p.videoTracks.at(1).name, QStringLiteral("テストカメラ B"));
        QTRY_VERIFY(phone.receivedKinds().contains(QStringLiteral("stop")));
        shoot(window, QStringLiteral("window-editor-after-take"));
        window->close();
        QTRY_VERIFY(m_documents->windows().isEmpty());
    }
};

QUILTRA_TEST_MAIN(RecordingScreenWindowTest)
#include "tst_RecordingScreenWindow.moc"
