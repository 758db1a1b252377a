#include "support/FakeHostingService.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "bridge/EditorBridgeRegistry.h"
#include "bridge/EditorBridgeServer.h"
#include "editor/PipelineOverlayView.h"
#include "editor/ProjectView.h"
#include "editor/ProjectViewModel.h"
#include "hosting/HostingAPI.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "transcription/PipelineProgress.h"
#include "transcription/TranscriptionService.h"
#include "ui/ThemeManager.h"
#include "ui/ToastCenter.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

using Step = PipelineProgress::Step;
using Status = PipelineProgress::Status;

namespace
{

void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

int markersOf(const PodProject& project, MarkerKind kind)
{
    return int(std::count_if(project.markers.cbegin(), project.markers.cend(),
        [kind](const Marker& m) { return m.kind == kind; }));
}

} // namespace

// A package with a spoken English track opened in a real document window: the
// pipeline runs on this device with pocketsphinx, then again signed in to the fake
// hosting service for topics and cuts.
class EditorWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The hosting client reads its addresses once, from the standard settings.
        Defaults standard;
        m_hosting.configure(standard);
        HostingAPI::deleteSessionToken();
    }

    void englishTrackRunsOnTheDeviceThenWithTheHostingService()
    {
        QVERIFY(m_dir.isValid());
        const QString package = m_dir.filePath(QStringLiteral("English.quiltra"));
        QDir().mkpath(package + QStringLiteral("/Audio"));
        QVERIFY(fixtures::speech(package + QStringLiteral("/Audio/take.wav"),
            QStringLiteral("Hello and welcome to the show. Today we talk about the garden. "
                           "Thank you for listening, see you next week."),
            16000));
        {
            QuiltraDocument document;
            document.updateProject(nullptr, [](PodProject& p) {
                p.name = QStringLiteral("English show");
                p.transcriptionLanguage = QStringLiteral("en");
                Track track;
                track.name = QStringLiteral("収録");
                track.fileName = QStringLiteral("take.wav");
                p.tracks = { track };
            });
            document.save(package);
        }

        Defaults defaults(m_dir.filePath(QStringLiteral("defaults.json")));
        ThemeManager themes(defaults);
        EditorBridgeRegistry registry;
        EditorBridgeServer server(registry);
        DocumentController documents(themes);
        EditorHost host;
        host.defaults = &defaults;
        host.bridgeRegistry = &registry;
        host.bridgeServer = &server;
        documents.setEditorHost(host);
        DocumentWindow* window = documents.openPackage(package);
        window->resize(1200, 800);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        ProjectViewModel& editor = window->editor();
        ProjectView& view = window->projectView();
        // Opened with a track: the editor, registered with the bridge.
        QVERIFY(!view.showsRecordingScreen());
        QCOMPARE(registry.currentDocument(), &window->document());
        QVERIFY(server.isRunning());
        QVERIFY(view.showsEmptyBlockArea());

        // A recording without blocks: the window starts the run by itself, on the
        // device while signed out.
        QSignalSpy ended(&editor, &ProjectViewModel::pipelineRunEnded);
        QVERIFY(editor.hasAutoTranscribed());
        QTRY_VERIFY(editor.pipeline().isActive());
        QVERIFY(view.pipelineOverlay()->isShowingGreeting());
        QTest::qWait(400); // the overlay's fade
        saveShot(*window, QStringLiteral("02-greeting"));
        QTest::mouseClick(view.pipelineOverlay(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(QTest::qWaitFor([&] { return editor.transcription().isWorking(); }, 10000));
        QTest::qWait(300);
        saveShot(*window, QStringLiteral("03-stepper"));
        QVERIFY(QTest::qWaitFor([&] { return editor.toast().current().has_value(); }, 120000));
        const qsizetype blockCount = window->document().project().blocks.size();
        QVERIFY(blockCount > 0);
        QCOMPARE(editor.toast().current()->text,
            QStringLiteral("文字起こしが完了しました(%1 ブロック)").arg(blockCount));
        QVERIFY(ended.wait(30000) || ended.count() > 0);
        QCOMPARE(editor.pipeline().statusOf(Step::transcribe), Status::done);
        QCOMPARE(editor.pipeline().statusOf(Step::claps), Status::done);
        QCOMPARE(editor.pipeline().statusOf(Step::topics), Status::skipped);
        QCOMPARE(editor.pipeline().statusOf(Step::cuts), Status::skipped);
        QVERIFY(!view.showsEmptyBlockArea());
        saveShot(*window, QStringLiteral("04-toast"));
        QCOMPARE(window->undoStack().count(), 1);

        // Signed in to the hosting service: topics and cuts come back.
        HostingAPI::saveSessionToken(m_hosting.sessionToken);
        QVERIFY(HostingAPI::loadSessionToken().has_value());
        ended.clear();
        editor.startPipeline(false);
        QVERIFY(ended.wait(120000));
        QCOMPARE(editor.pipeline().statusOf(Step::topics), Status::done);
        QCOMPARE(editor.pipeline().statusOf(Step::cuts), Status::done);
        const PodProject& project = window->document().project();
        QCOMPARE(project.groups.size(), 1);
        QCOMPARE(project.groups.first().title, QStringLiteral("オープニング"));
        QCOMPARE(markersOf(project, MarkerKind::Topic), 1);
        QCOMPARE(markersOf(project, MarkerKind::Cut), 1);
        saveShot(*window, QStringLiteral("05-signed-in"));

        QUndoStack& undo = window->undoStack();
        QCOMPARE(undo.count(), 4);
        undo.undo();
        QCOMPARE(markersOf(window->document().project(), MarkerKind::Cut), 0);
        QCOMPARE(window->document().project().groups.size(), 1);
        undo.undo();
        QVERIFY(window->document().project().groups.isEmpty());
        QCOMPARE(markersOf(window->document().project(), MarkerKind::Topic), 0);
        undo.undo();
        // Back to the first run's transcript, then to none.
        QCOMPARE(window->document().project().blocks.size(), blockCount);
        undo.undo();
        QVERIFY(window->document().project().blocks.isEmpty());
        QVERIFY(view.showsEmptyBlockArea());
        HostingAPI::deleteSessionToken();

        // Closing the window frees the bridge.
        window->close();
        QVERIFY(!server.isRunning());
    }

private:
    QTemporaryDir m_dir;
    FakeHostingService m_hosting;
};

QUILTRA_TEST_MAIN(EditorWindowTest)
#include "tst_EditorWindow.moc"
