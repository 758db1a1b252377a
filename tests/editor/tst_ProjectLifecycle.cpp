#include "EditorFixture.h"
#include "recording/RecordingTestSupport.h"
#include "bridge/EditorBridgeRegistry.h"
#include "bridge/EditorBridgeServer.h"
#include "editor/SessionUndoController.h"
#include "audio/PlaybackEngine.h"
#include "support/AudioDeviceFixtures.h"
#include "support/TestMain.h"
#include "ui/GuideFlags.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QSignalSpy>

namespace
{

// An outside tool asking the bridge which project it serves.
QString servedProjectName(const EditorBridgeServer& server)
{
    QLocalSocket socket;
    socket.connectToServer(EditorBridgeServer::socketPath());
    if (!socket.waitForConnected(5000))
        return QStringLiteral("<no server>");
    const QJsonObject request { { QStringLiteral("id"), QStringLiteral("1") },
        { QStringLiteral("method"), QStringLiteral("get_project") },
        { QStringLiteral("token"), server.token() } };
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket.flush();
    QByteArray line;
    if (!QTest::qWaitFor(
            [&] {
                line += socket.readAll();
                return line.contains('\n');
            },
            5000))
        return QStringLiteral("<no answer>");
    const QJsonObject answer = QJsonDocument::fromJson(line.left(line.indexOf('\n'))).object();
    if (answer.contains(QStringLiteral("error")))
        return QStringLiteral("<error>");
    return answer.value(QStringLiteral("result"))
        .toObject()
        .value(QStringLiteral("name"))
        .toString();
}

Marker topicMarker()
{
    Marker m;
    m.kind = MarkerKind::Topic;
    m.time = 9;
    m.label = QStringLiteral("既存");
    return m;
}

} // namespace

class ProjectLifecycleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString raw = m_dir.filePath(QStringLiteral("mic4.raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 30.0));
        fixtures::useTestAudioDevices(raw);
    }

    void leavingTheForegroundStopsPlaybackOnly()
    {
        WindowFixture w(true, QStringLiteral("en"), nullptr, nullptr, true);
        const QString path = *w.model->primaryAudioPath();
        QVERIFY(fixtures::tone(path, 30.0));
        w.model->player().play(path, { speechBlock(0, 30, QStringLiteral("a")) }, std::nullopt, 0,
            PlaybackProviders());
        QVERIFY(w.model->player().isPlaying());
        w.model->handleScenePhase(Qt::ApplicationActive);
        QVERIFY(w.model->player().isPlaying());
        w.model->handleScenePhase(Qt::ApplicationInactive);
        QVERIFY(!w.model->player().isPlaying());
        // A take goes on in the background.
        w.startTake();
        QVERIFY(w.engine->isRecording());
        w.model->handleScenePhase(Qt::ApplicationHidden);
        QVERIFY(w.engine->isRecording());
        QVERIFY(w.engine->isMonitoring());
        w.engine->stop();
    }

    void bridgeServesTheWindowThatLastCameToTheEditor()
    {
        EditorBridgeRegistry registry;
        EditorBridgeServer server(registry);
        WindowFixture first(true, QStringLiteral("en"), &registry, &server);
        WindowFixture second(true, QStringLiteral("en"), &registry, &server);
        WindowFixture recording(false, QStringLiteral("en"), &registry, &server);

        first.model->handleAppear();
        QVERIFY(server.isRunning());
        QCOMPARE(servedProjectName(server), first.document.project().name);
        second.model->handleAppear();
        QCOMPARE(servedProjectName(server), second.document.project().name);
        // A window on the recording screen does not take the bridge.
        recording.model->handleAppear();
        QVERIFY(recording.model->showsRecordingScreen());
        QCOMPARE(servedProjectName(server), second.document.project().name);
        recording.model->handleDisappear();
        QVERIFY(server.isRunning());

        // Closing the other window leaves the bridge to the registered one.
        first.model->handleDisappear();
        QVERIFY(server.isRunning());
        QCOMPARE(servedProjectName(server), second.document.project().name);
        second.model->handleDisappear();
        QVERIFY(!server.isRunning());
        QCOMPARE(registry.currentDocument(), nullptr);
    }

    // A device lost during a take is opened again once the take ends, while the
    // recording screen stays: a replugged device records again without leaving it.
    void inputLostInATakeComesBackAfterIt()
    {
        WindowFixture w(false, QStringLiteral("en"), nullptr, nullptr, true);
        DroppingInput device(20);
        w.engine->setInputOpener(device.opener());
        w.model->handleAppear();
        w.model->connectAudioServices();
        QVERIFY(w.engine->isMonitoring());
        w.startTake();
        device.open();
        QTRY_VERIFY_WITH_TIMEOUT(w.engine->hasInputFailed(), 10000);
        QVERIFY(!w.engine->audioWriteHealthy());
        QVERIFY(w.engine->stop());
        QVERIFY(w.model->showsRecordingScreen());
        QTRY_VERIFY_WITH_TIMEOUT(!w.engine->hasInputFailed() && w.engine->isMonitoring(), 10000);
        QCOMPARE(device.openings(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(w.engine->level() > 0.1f, 10000);
        w.model->handleDisappear();
    }

    void stoppingARecordingSwitchesToTheEditor()
    {
        EditorBridgeRegistry registry;
        EditorBridgeServer server(registry);
        WindowFixture w(false, QStringLiteral("en"), &registry, &server, true);
        w.model->handleAppear();
        w.model->connectAudioServices();
        QVERIFY(w.model->showsRecordingScreen());
        QVERIFY(!server.isRunning());
        // The recording screen listens to the input.
        QVERIFY(w.engine->isMonitoring());
        QCOMPARE(w.engine->inputChannelCount(), fixtures::kTestCaptureChannels);

        QSignalSpy switched(w.model.get(), &ProjectViewModel::showsRecordingScreenChanged);
        w.startTake();
        w.addTrack(QStringLiteral("take.wav"));
        // Still recording: the recording screen stays.
        QVERIFY(w.model->showsRecordingScreen());
        QCOMPARE(switched.count(), 0);
        QVERIFY(w.engine->stop());
        QCOMPARE(switched.count(), 1);
        QVERIFY(!w.engine->isMonitoring());
        QVERIFY(server.isRunning());
        QCOMPARE(registry.currentDocument(), &w.document);
        // With no blocks, the automatic transcription starts after half a second.
        QSignalSpy ended(w.model.get(), &ProjectViewModel::pipelineRunEnded);
        QVERIFY(ended.wait(20000));
        QCOMPARE(w.fakes.fileCalls, 1);
        QCOMPARE(w.document.project().blocks.size(), 3);

        // Losing every track brings the recording screen back and frees the bridge.
        w.document.updateProject(nullptr, [](PodProject& p) { p.tracks.clear(); });
        QVERIFY(w.engine->isMonitoring());
        QVERIFY(!server.isRunning());
    }

    void theDelayedTriggerGoesToTheCloudForOtherLanguages()
    {
        WindowFixture w(true, QStringLiteral("ja"));
        w.fakes.deviceLanguage = false;
        w.fakes.token = QStringLiteral("token");
        int cloudCalls = 0;
        w.model->services().transcribeInCloud
            = [&](const QString&, const QString&, EditorServices::Progress) {
                  ++cloudCalls;
                  return QtFuture::makeReadyFuture(TranscriptBlockList());
              };
        QSignalSpy ended(w.model.get(), &ProjectViewModel::pipelineRunEnded);
        w.model->autoTranscribeAfterDelay();
        QVERIFY(ended.wait(20000));
        QCOMPARE(cloudCalls, 1);
        QCOMPARE(w.fakes.fileCalls, 0);

        // Signed out, nothing can take the language: no run that must fail.
        w.fakes.token.reset();
        w.model->autoTranscribeAfterDelay();
        QVERIFY(!ended.wait(1500));
        QCOMPARE(cloudCalls, 1);
        QVERIFY(!w.model->appError());
    }

    void appearSyncsTopicMarkersOnce_data()
    {
        QTest::addColumn<bool>("hasTopicMarker");
        QTest::addColumn<bool>("withUndo");
        QTest::addColumn<int>("topicMarkers");
        QTest::addColumn<int>("undoSteps");
        QTest::newRow("groups without markers") << false << true << 1 << 1;
        QTest::newRow("a topic marker already") << true << true << 1 << 0;
        QTest::newRow("no undo stack at all") << false << false << 1 << 0;
    }
    void appearSyncsTopicMarkersOnce()
    {
        QFETCH(bool, hasTopicMarker);
        QFETCH(bool, withUndo);
        QFETCH(int, topicMarkers);
        QFETCH(int, undoSteps);
        WindowFixture w;
        w.document.updateProject(nullptr, [&](PodProject& p) {
            p.blocks = { speechBlock(3, 4, QStringLiteral("a")) };
            BlockGroup g;
            g.title = QStringLiteral("話題");
            g.blockIDs = { p.blocks.first().id };
            p.groups = { g };
            if (hasTopicMarker)
                p.markers = { topicMarker() };
        });
        // Without any undo stack the edit still lands, with no step.
        ProjectViewModel bare(
            { w.document, w.packagePath, nullptr, w.toast, w.tour, *w.defaults }, w.fakes.make());
        ProjectViewModel& model = withUndo ? *w.model : bare;
        model.handleAppear();
        const auto& markers = w.document.project().markers;
        QCOMPARE(int(std::count_if(markers.cbegin(), markers.cend(),
                     [](const Marker& m) { return m.kind == MarkerKind::Topic; })),
            topicMarkers);
        QCOMPARE(w.undo.count(), undoSteps);
    }

    void plannedTopicsOpenThePlanner()
    {
        WindowFixture w;
        w.document.updateProject(
            nullptr, [](PodProject& p) { p.plannedTopics.append(PlannedTopic()); });
        w.model->handleAppear();
        QVERIFY(w.model->isTopicPanelVisible());
    }

    void aLaterErrorReplacesTheShownOne()
    {
        WindowFixture w;
        w.model->showError(QStringLiteral("一つ目"));
        const QUuid first = w.model->appError()->id;
        w.model->showError(QStringLiteral("二つ目"));
        const AppError& error = *w.model->appError();
        QVERIFY(error.id != first);
        QCOMPARE(error.title, QStringLiteral("うまくいきませんでした"));
        QCOMPARE(error.cause, QStringLiteral("二つ目"));
        QVERIFY(!error.nextStep);
        QCOMPARE(error.retryLabel, QStringLiteral("再試行"));
        QVERIFY(!error.hasActions());
    }

    void theTourStartsOnlyInTheEditor()
    {
        WindowFixture editor;
        WindowFixture recording(false);
        QVERIFY(guide::needsEditOrientation(*editor.defaults));
        editor.model->handleAppear();
        recording.model->handleAppear();
        QVERIFY(editor.tour.isActive());
        QVERIFY(!recording.tour.isActive());
    }

    void sessionStackTakesTheEdits()
    {
        WindowFixture w;
        QUndoStack session;
        w.model->setSessionUndoStack(&session);
        w.fakes.token = QStringLiteral("session");
        QSignalSpy ended(w.model.get(), &ProjectViewModel::pipelineRunEnded);
        w.model->startPipeline(false);
        QVERIFY(ended.wait(20000));
        QCOMPARE(session.count(), 3);
        QCOMPARE(w.undo.count(), 0);
    }

    void undoControllerFollowsItsStack()
    {
        QuiltraDocument document;
        QUndoStack stack;
        SessionUndoController controller(stack);
        const QString initialName = document.project().name;
        QVERIFY(!controller.canUndo());
        QVERIFY(!controller.canRedo());
        document.updateProject(&stack, [](PodProject& p) { p.name = QStringLiteral("a"); });
        document.updateProject(&stack, [](PodProject& p) { p.name = QStringLiteral("b"); });
        // A new edit reaches the flags without a refresh.
        QVERIFY(controller.canUndo());
        QSignalSpy announced(&controller, &SessionUndoController::canUndoChanged);
        controller.undo();
        QVERIFY(announced.count() >= 1);
        controller.undo();
        QVERIFY(!controller.canUndo());
        QVERIFY(controller.canRedo());
        QCOMPARE(document.project().name, initialName);
        controller.redo();
        QCOMPARE(document.project().name, QStringLiteral("a"));
        // Each refresh announces both flags, changed or not.
        announced.clear();
        controller.refresh();
        QCOMPARE(announced.count(), 1);
    }

private:
    QTemporaryDir m_dir;
};

QUILTRA_TEST_MAIN(ProjectLifecycleTest)
#include "tst_ProjectLifecycle.moc"
