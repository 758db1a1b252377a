#include "support/AudioDeviceFixtures.h"
#include "support/PointerDrags.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "audio/PlaybackEngine.h"
#include "editor/DraggableFABCluster.h"
#include "editor/MediaIntake.h"
#include "editor/PipelineOverlayView.h"
#include "editor/ProjectView.h"
#include "editor/ProjectViewModel.h"
#include "editor/TopicSideDrawer.h"
#include "model/Marker.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "recording/RecordingEngine.h"
#include "transcription/PipelineProgress.h"
#include "ui/AlertDialog.h"
#include "ui/AppErrorAlert.h"
#include "ui/CoachTourController.h"
#include "ui/ThemeManager.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMetaObject>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace
{

void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

int manualMarkers(const PodProject& project)
{
    return int(std::count_if(project.markers.cbegin(), project.markers.cend(),
        [](const Marker& m) { return m.kind == MarkerKind::Manual; }));
}

} // namespace

// What a new user meets in a real document window with the program's own services:
// the automatic run on an English recording, then the keys, the floating controls,
// the narrow window's drawer, and importing a file into an empty project.
class EditorInteractionWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<ThemeManager> m_themes;
    std::unique_ptr<DocumentController> m_documents;

    QString englishPackage(const QString& name)
    {
        const QString package = m_dir.filePath(name + QStringLiteral(".quiltra"));
        QDir().mkpath(package + QStringLiteral("/Audio"));
        if (!fixtures::speech(package + QStringLiteral("/Audio/take.wav"),
                QStringLiteral("Hello and welcome to the show. Today we talk about the garden. "
                               "Thank you for listening, see you next week."),
                16000))
            return {};
        QuiltraDocument document;
        document.updateProject(nullptr, [&](PodProject& p) {
            p.name = name;
            p.transcriptionLanguage = QStringLiteral("en");
            Track track;
            track.name = QStringLiteral("収録");
            track.fileName = QStringLiteral("take.wav");
            p.tracks = { track };
        });
        document.save(package);
        return package;
    }

    DocumentWindow* open(const QString& package, QSize size = QSize(1200, 800))
    {
        DocumentWindow* window = m_documents->openPackage(package);
        window->resize(size);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return nullptr;
        window->activateWindow();
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString raw = m_dir.filePath(QStringLiteral("mic4.raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 30.0));
        fixtures::useTestAudioDevices(raw);
        m_defaults = std::make_unique<Defaults>(m_dir.filePath(QStringLiteral("defaults.json")));
        m_themes = std::make_unique<ThemeManager>(*m_defaults);
        m_documents = std::make_unique<DocumentController>(*m_themes);
        EditorHost host;
        host.defaults = m_defaults.get();
        Defaults* defaults = m_defaults.get();
        host.factories.recordingEngine
            = [defaults] { return std::make_unique<RecordingEngine>(*defaults); };
        // The program's own services, signed out whatever the shared keyring holds
        // (other tests sign in while this one runs).
        host.services = [](Defaults& d) {
            EditorServices services = EditorServices::standard(d);
            services.sessionToken = [] { return std::optional<QString>(); };
            services.sessionTokenAsync = nullptr; // the stand-in above answers at once
            return services;
        };
        m_documents->setEditorHost(host);
    }

    void newUserEditsATranscribedEnglishProject()
    {
        const QString package = englishPackage(QStringLiteral("Garden"));
        QVERIFY(!package.isEmpty());
        DocumentWindow* window = open(package);
        QVERIFY(window);
        ProjectViewModel& editor = window->editor();
        ProjectView& view = window->projectView();
        QVERIFY(editor.recordingEngine());
        // Opened with a recording and no blocks: the automatic run, once.
        QVERIFY(editor.hasAutoTranscribed());
        QVERIFY(QTest::qWaitFor(
            [&] { return !window->document().project().blocks.isEmpty(); }, 120000));
        QVERIFY(QTest::qWaitFor([&] { return !editor.pipeline().isActive(); }, 30000));
        QTRY_VERIFY_WITH_TIMEOUT(!view.pipelineOverlay()->isVisible(), 10000);
        // A new user gets the editor's tour first.
        QVERIFY(editor.editTour().isActive());
        saveShot(*window, QStringLiteral("10-transcribed-with-tour"));
        editor.editTour().end(false);
        QCoreApplication::processEvents();
        saveShot(*window, QStringLiteral("11-transcribed"));

        // Space plays on the null device and the playhead moves; space stops.
        PlaybackEngine& player = editor.player();
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(player.isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(player.clock().sourceTime() > 1.0, 10000);
        saveShot(*window, QStringLiteral("12-playing"));
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(!player.isPlaying());

        // Arrows step and snap to a marker; "m" marks; "s" splits.
        const PodProject& project = window->document().project();
        player.clock().setTimes(1.0, 0);
        QTest::keyClick(window, Qt::Key_M);
        QCOMPARE(manualMarkers(project), 1);
        QCOMPARE(project.markers.first().label, QStringLiteral("マーカー"));
        QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(player.clock().sourceTime(), 3.0);
        player.clock().setTimes(0.9, 0);
        QTest::keyClick(window, Qt::Key_Right);
        QCOMPARE(player.clock().sourceTime(), 1.0); // 1.1 snaps to the marker
        QTest::keyClick(window, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(player.clock().sourceTime(), 0.0);
        // Split inside the longest block.
        TranscriptBlock longest = project.blocks.first();
        for (const TranscriptBlock& b : project.blocks)
            if (b.kind == BlockKind::Speech && b.duration() > longest.duration())
                longest = b;
        player.clock().setTimes((longest.start + longest.end) / 2, 0);
        const qsizetype before = project.blocks.size();
        QTest::keyClick(window, Qt::Key_S);
        QCOMPARE(project.blocks.size(), before + 1);
        saveShot(*window, QStringLiteral("13-split-and-marker"));

        // The floating controls go where they are dragged and stay there.
        DraggableFABCluster* cluster = view.fabCluster();
        QVERIFY(cluster->isVisible());
        fixtures::dragPointer(cluster->handle(), QPoint(20, 10), QPoint(320, -110));
        QCOMPARE(cluster->offset(), QPointF(300, -120));
        const QPoint placed = cluster->pos();
        window->close();
        QTRY_VERIFY(m_documents->windows().isEmpty());
        window = open(package);
        QVERIFY(window);
        QCOMPARE(window->projectView().fabCluster()->offset(), QPointF(300, -120));
        QCOMPARE(window->projectView().fabCluster()->pos(), placed);
        QVERIFY(!window->editor().hasAutoTranscribed()); // blocks already
        saveShot(*window, QStringLiteral("14-cluster-after-reopening"));

        // The phase bar, and the mode bar once the project has video.
        window->document().updateProject(
            nullptr, [](PodProject& p) { p.videoTracks.append(VideoTrack()); });
        QVERIFY(window->projectView().showsModeBar());
        saveShot(*window, QStringLiteral("15-phase-and-mode-bars"));
        window->document().updateProject(nullptr, [](PodProject& p) { p.videoTracks.clear(); });

        // 500 px wide: the drawer comes in from the edge and goes on the scrim.
        ProjectView& narrow = window->projectView();
        // Again until the layout has let go of the video column's width.
        QTRY_VERIFY((window->resize(500, 800), narrow.isCompact()));
        TopicSideDrawer* drawer = narrow.topicDrawer();
        QTRY_COMPARE(drawer->width(), TopicSideDrawer::kEdgeHandleWidth);
        fixtures::dragPointer(drawer, QPoint(12, 300), QPoint(-200, 300));
        QVERIFY(window->editor().isTopicPanelVisible());
        QTRY_COMPARE(drawer->offset(), 0.0);
        saveShot(*window, QStringLiteral("16-drawer-open"));
        QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(30, 400));
        QVERIFY(!window->editor().isTopicPanelVisible());
        QTRY_COMPARE(drawer->width(), TopicSideDrawer::kEdgeHandleWidth);
        window->close();
        QTRY_VERIFY(m_documents->windows().isEmpty());
    }

    void importingIntoAnEmptyProject()
    {
        const QString package = m_dir.filePath(QStringLiteral("Empty.quiltra"));
        {
            QuiltraDocument document;
            document.updateProject(nullptr, [](PodProject& p) {
                p.name = QStringLiteral("Empty");
                p.transcriptionLanguage = QStringLiteral("en");
            });
            document.save(package);
        }
        DocumentWindow* window = open(package);
        QVERIFY(window);
        ProjectViewModel& editor = window->editor();
        ProjectView& view = window->projectView();
        QVERIFY(view.showsRecordingScreen());
        // The recording screen listens to the (test) input.
        QVERIFY(editor.recordingEngine()->isMonitoring());

        // A text file dressed as a WAV: refused, nothing added.
        const QString fake = m_dir.filePath(QStringLiteral("memo.wav"));
        {
            QFile f(fake);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not audio\n");
        }
        QSignalSpy imported(&editor.intake(), &MediaIntake::audioImportEnded);
        editor.presentAudioImporter();
        QFileDialog* panel = view.audioImporter();
        QVERIFY(panel);
        panel->selectFile(fake);
        // The panel lists the folder on its own time before the choice holds.
        QTRY_COMPARE(panel->selectedFiles(), QStringList { fake });
        QMetaObject::invokeMethod(panel, "accept");
        QTRY_COMPARE_WITH_TIMEOUT(imported.count(), 1, 10000);
        QVERIFY(window->document().project().tracks.isEmpty());
        QVERIFY(view.errorAlert()->error());
        QCOMPARE(view.errorAlert()->error()->title, QStringLiteral("取り込みに失敗しました"));
        QCOMPARE(*view.errorAlert()->error()->nextStep,
            QStringLiteral("対応形式(WAV / MP3 / M4A / AIFF)のファイルか確認してください。"));
        QTRY_VERIFY(view.errorAlert()->dialog() && view.errorAlert()->dialog()->isVisible());
        saveShot(*view.errorAlert()->dialog(), QStringLiteral("17-import-refused"));
        editor.setAppError(std::nullopt);

        // A real WAV: the editor, and the automatic run starts once.
        const QString wav = m_dir.filePath(QStringLiteral("Interview.wav"));
        QVERIFY(fixtures::speech(wav,
            QStringLiteral("Good morning and welcome back to the show. Today we talk about the "
                           "river and the old bridge."),
            16000));
        QSignalSpy ended(&editor, &ProjectViewModel::pipelineRunEnded);
        editor.presentAudioImporter();
        panel = view.audioImporter();
        QVERIFY(panel);
        panel->selectFile(wav);
        // The panel lists the folder on its own time before the choice holds.
        QTRY_COMPARE(panel->selectedFiles(), QStringList { wav });
        QMetaObject::invokeMethod(panel, "accept");
        QTRY_COMPARE_WITH_TIMEOUT(imported.count(), 2, 10000);
        QCOMPARE(window->document().project().tracks.size(), 1);
        QVERIFY(!view.showsRecordingScreen());
        QVERIFY(editor.hasAutoTranscribed());
        QVERIFY(!editor.recordingEngine()->isMonitoring());
        QVERIFY(ended.wait(120000));
        QCOMPARE(ended.count(), 1);
        QVERIFY(!window->document().project().blocks.isEmpty());
        saveShot(*window, QStringLiteral("18-imported-and-transcribed"));
        window->close();
        QTRY_VERIFY(m_documents->windows().isEmpty());
    }
};

QUILTRA_TEST_MAIN(EditorInteractionWindowTest)
#include "tst_EditorInteractionWindow.moc"
