/*
 * Drives the whole recording screen as a user would, against fixture audio devices and test
 * cameras, and checks what it shows and what ends up in the project. Each test builds its own
 * Screen, shows it, gets the setup wizard out of the way where one appears, and then works through
 * clicks, keys or the view's methods. Takes begin with the record button and, apart from the
 * dropout test, are held by a gate. They end in a fixed order: stop, release the gate, wait for
 * saving, and only then look at the tracks.
 */
#include "RecordingScreenFixture.h"

#include "camera/CameraPreviewView.h"
#include "recording/CameraStripView.h"
#include "recording/CueMarkerView.h"
#include "recording/LiveTranscriptView.h"
#include "recording/RecordButtonView.h"
#include "recording/RecordingControlBarView.h"
#include "recording/RecordingModeView.h"
#include "support/Futures.h"
#include "support/TestMain.h"
#include "ui/CoachTourController.h"
#include "ui/GuideFlags.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace recordingscreentest;

namespace
{

// Writes a picture of the widget when QUILTRA_SCREENSHOT_DIR names a folder.
void shoot(QWidget* widget, const QString& name)
{
    // An unset and an empty variable both return here, before anything is rendered, so a normal
    // run does no drawing for pictures and leaves no files behind.
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace

// Every slot starts from a fresh Screen, so projects, defaults and takes do not carry over between
// tests. Only the raw input file and the device setup from initTestCase are shared.
class TestRecordingModeView : public QObject
{
    Q_OBJECT
private:
    // Holds the raw file that stands in for the microphone. It is a member because the takes of
    // the later tests still need the file after initTestCase has returned; the folder is deleted
    // with the test object.
    QTemporaryDir m_raw;

    // One recording screen with everything it depends on. Member order matters: the view is
    // declared last and so destroyed first, while the window, the theme manager and the values its
    // callbacks reach through `this` still exist. Those callbacks also mean that a Screen must
    // stay where it was built.
    struct Screen {
        Window window;
        // Collects each message the view reports through its error callback, so a test can require
        // that a take went through without one.
        QStringList errors;
        // Backs the getter and setter pair handed to the view, in place of a real side panel.
        bool topicPanel = false;
        std::unique_ptr<ThemeManager> themes;
        std::unique_ptr<RecordingModeView> view;
        // The default width of 900 gives the regular layout; the camera test narrows the view to
        // 480 to reach the compact one. The view is not shown here, so a test can still change
        // defaults, project or theme first.
        explicit Screen(QSize size = { 900, 640 })
        {
            themes = std::make_unique<ThemeManager>(*window.defaults);
            RecordingServices services = RecordingServices::standard();
            // Answers that there is no session token, so the screen runs as it would for someone
            // who is not signed in.
            services.sessionToken = [] { return std::optional<QString>(); };
            view = std::make_unique<RecordingModeView>(RecordingModeView::Context {
                *window.document, *window.recorder, *window.live, *window.remote, *window.defaults,
                window.packagePath, [this] { return &window.undo; }, [this] { return topicPanel; },
                [this](bool on) { topicPanel = on; }, [] {},
                [this](const QString& text) { errors.append(text); }, {}, services });
            view->resize(size);
            // Dressed like the program's windows, for the pictures.
            new OrvantaThemeRoot(view.get(), *themes);
            // Input runs before any take exists. A test that wants another device has to stop it,
            // swap the opener and start it again, as the dropout test does.
            window.recorder->startInput();
        }
        // A take held at one second of input until it is stopped.
        std::unique_ptr<TakeGate> start()
        {
            // The click starts the take, and the gate is then hooked into the recorder's buffer
            // callback. The caller owns the returned gate and has to keep it until the take is
            // stopped and the gate released.
            view->recordButton()->click();
            auto gate = std::make_unique<TakeGate>(1.0);
            window.recorder->setOnRecordingBuffer(gate->callback());
            return gate;
        }
    };

    // Matches by the beginning of the text, so a caller needs only the first words of a long
    // label. The first match wins, and null comes back when there is none, which is why callers
    // check the result before using it.
    static QLabel* labelWithText(QWidget* root, const QString& start)
    {
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->text().startsWith(start))
                return label;
        }
        return nullptr;
    }

    // Reads the palette, so it suits labels that are coloured that way. The lane label in the
    // theme test takes its colour from a style sheet and is checked there instead.
    static QColor textColor(const QWidget* widget)
    {
        return widget->palette().color(QPalette::WindowText);
    }

private Q_SLOTS:
    // Qt Test runs this once before the test slots. The raw file must exist before it is named as
    // the audio device, so a failed write stops the run here rather than in the middle of a take.
    void initTestCase()
    {
        const QString mic4 = m_raw.filePath(QStringLiteral("studio_mic4.raw"));
        QVERIFY(fixtures::multichannelRaw(mic4, 30.0));
        fixtures::useTestAudioDevices(mic4);
        useTestCameras();
    }

    // The wizard comes first and holds the tour back; closing it lets the tour begin. Orientation
    // is not suppressed here, unlike in most of the tests below, because the tour itself is being
    // checked.
    void wizardOfferedOnceThenTheTour()
    {
        Screen s;
        s.view->show();
        QTRY_VERIFY(s.view->wizard());
        QVERIFY(s.view->didOfferWizard());
        QVERIFY(!s.view->tour().isActive());
        s.view->wizard()->close();
        QTRY_VERIFY(!s.view->wizard());
        QTRY_VERIFY(s.view->tour().isActive());
        QCOMPARE(s.view->tour().currentStep()->id, QStringLiteral("mic"));
        s.view->hide();
        s.view->show();
        // The wizard opens some time after show(), so its absence means something only once the
        // event loop has had a chance to run.
        QTest::qWait(50);
        QVERIFY(!s.view->wizard());
        // The tour's "mic" step does not move with a take; "recordStart" does.
        s.view->tour().advance();
        auto gate = s.start();
        QCOMPARE(s.view->tour().currentStep()->id, QStringLiteral("cue"));
        // Stopping must leave the tour on "cue": starting the take moved it there from
        // "recordStart", and neither the stop nor the finished save may move it again.
        s.view->toggleRecording();
        gate->release();
        QVERIFY(testsupport::waitFor(s.view->take().saving()));
        QCOMPARE(s.view->tour().currentStep()->id, QStringLiteral("cue"));
        // Ending the tour is recorded in the defaults even with false as the argument, so
        // orientation is no longer needed afterwards.
        s.view->tour().end(false);
        QVERIFY(!guide::needsRecordingOrientation(*s.window.defaults));
    }

    // A single transcript block is enough to make the project count as begun: the wizard is
    // skipped and the tour starts without waiting for it.
    void projectWithBlocksOffersNoWizard()
    {
        Screen s;
        s.window.document->updateProject(
            nullptr, [](PodProject& p) { p.blocks.append(TranscriptBlock()); });
        s.view->show();
        QTRY_VERIFY(s.view->tour().isActive());
        QVERIFY(!s.view->wizard());
    }

    void takeWithPauseAndMarkers()
    {
        Screen s;
        // This silences the tour but not the wizard, which depends on the project being empty. It
        // therefore still has to be awaited and closed before the screen can be used.
        guide::suppressOrientation(*s.window.defaults);
        s.view->show();
        QTRY_VERIFY(s.view->wizard());
        s.view->wizard()->close();
        QTRY_VERIFY(!s.view->wizard());
        // Key presses are sent to the view as a window, so it should be exposed and active before
        // the first one.
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
        s.view->activateWindow();
        // No take: the keys do nothing.
        QTest::keyClick(s.view.get(), Qt::Key_M);
        QTest::keyClick(s.view.get(), Qt::Key_P);
        QVERIFY(s.window.document->project().markers.isEmpty());
        QVERIFY(!s.view->controlBar()->isVisible());
        shoot(s.view.get(), QStringLiteral("idle-regular"));

        auto gate = s.start();
        QVERIFY(s.window.recorder->isRecording());
        QVERIFY(s.view->controlBar()->isVisible());
        QVERIFY(s.view->markerView()->isVisible());
        QVERIFY(!s.view->setupButton()->isVisible());
        // The gate holds input at one second, so half a second is within reach and leaves room for
        // time to move on after the pause.
        QTRY_VERIFY(s.window.recorder->elapsed() >= 0.5);
        QTest::keyClick(s.view.get(), Qt::Key_P);
        QVERIFY(s.window.recorder->isPaused());
        QCOMPARE(s.view->controlBar()->pauseButton()->text(), QStringLiteral("再開"));
        QVERIFY(s.view->controlBar()->pausedWord()->isVisible());
        // A marker can be set while the take is paused. It gets the time at which the take stands
        // still.
        QTest::keyClick(s.view.get(), Qt::Key_M);
        QTest::keyClick(s.view.get(), Qt::Key_P);
        QVERIFY(!s.window.recorder->isPaused());
        // Elapsed time must pass the first marker before the second key press; otherwise both
        // could carry the same time and the strict comparison below would fail.
        QTRY_VERIFY(
            s.window.recorder->elapsed() > s.window.document->project().markers.first().time);
        QTest::keyClick(s.view.get(), Qt::Key_M);
        const QList<Marker> markers = s.window.document->project().markers;
        QCOMPARE(markers.size(), 2);
        QCOMPARE(markers.at(0).label, QStringLiteral("Clap 1"));
        QCOMPARE(markers.at(1).label, QStringLiteral("Clap 2"));
        QVERIFY(markers.at(0).time < markers.at(1).time);
        QCOMPARE(markers.at(1).kind, MarkerKind::Cue);
        // The flash belongs to the newest marker and is identified by its time, not by its label
        // or position.
        QCOMPARE(s.view->cueFlashTime(), std::optional<double>(markers.at(1).time));
        QVERIFY(s.view->markerView()->confirmation()->isVisible());
        QCOMPARE(s.view->markerView()->button()->text(), QStringLiteral("目印 2"));
        shoot(s.view.get(), QStringLiteral("recording-regular"));
        // Each marker is its own undo step: one undo takes away "Clap 2" and leaves "Clap 1", and
        // redo brings the second back while the take is still running.
        s.window.undo.undo();
        QCOMPARE(s.window.document->project().markers.size(), 1);
        QCOMPARE(s.window.document->project().markers.first().label, QStringLiteral("Clap 1"));
        s.window.undo.redo();
        // The flash clears by itself, with no further input; the longer timeout leaves room for
        // its display time.
        QTRY_VERIFY_WITH_TIMEOUT(!s.view->cueFlashTime(), 5000);

        s.view->controlBar()->stopButton()->click();
        gate->release();
        QVERIFY(testsupport::waitFor(s.view->take().saving()));
        QVERIFY(s.errors.isEmpty());
        const PodProject& p = s.window.document->project();
        QCOMPARE(p.tracks.size(), 1);
        QCOMPARE(p.tracks.first().name, QStringLiteral("収録 1"));
        // Nothing is stored about microphones, so the default mode records all four of the
        // device's channels, and each gets a name on the one track.
        QCOMPARE(p.tracks.first().micNames.value_or(QStringList()).size(), 4);
        QVERIFY(!s.view->controlBar()->isVisible());
    }

    // A device that drops out mid-take: the screen shows its write-health warning
    // (one hop from the writer, no polling) and the take saves what came before.
    void droppedInputShowsTheWarning()
    {
        Screen s;
        guide::suppressOrientation(*s.window.defaults);
        s.view->show();
        QTRY_VERIFY(s.view->wizard());
        s.view->wizard()->close();
        QTRY_VERIFY(!s.view->wizard());
        DroppingInput device(60);
        // The opener is replaced while input is stopped, so that the following start goes through
        // the new device.
        s.window.recorder->stopInput();
        s.window.recorder->setInputOpener(device.opener());
        s.window.recorder->startInput();
        // Clicked directly rather than through start(), because here the device itself controls
        // the input and a gate would get in its way.
        s.view->recordButton()->click();
        QVERIFY(s.window.recorder->isRecording());
        auto* warning = s.view->findChild<QWidget*>(QStringLiteral("writeHealthWarning"));
        QVERIFY(warning);
        // The warning widget exists from the start and is merely hidden, so the pointer found here
        // stays good for the later check.
        QVERIFY(!warning->isVisible());

        device.open();
        QTRY_VERIFY_WITH_TIMEOUT(warning->isVisible(), 10000);
        QStringList texts;
        // All label texts are gathered so that a failure prints what the warning really said.
        for (const QLabel* label : warning->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY2(texts.contains(QStringLiteral("音声が保存できていません")),
            qPrintable(texts.join(QLatin1Char('|'))));
        shoot(s.view.get(), QStringLiteral("input-dropout-warning"));

        s.view->controlBar()->stopButton()->click();
        QVERIFY(testsupport::waitFor(s.view->take().saving()));
        QCOMPARE(s.window.document->project().tracks.size(), 1);
    }

    // Covers both layouts, idle and during a take. The widths used are 900 and 1000 for regular
    // and 480 for compact, and switching between them must not disturb the cameras or the running
    // take.
    void cameraTilesFollowTheWidth()
    {
        Screen s;
        guide::suppressOrientation(*s.window.defaults);
        s.view->show();
        QTRY_VERIFY(s.view->wizard());
        s.view->wizard()->close();
        QTRY_VERIFY(!s.view->wizard());
        s.view->camera().addCamera(QStringLiteral("a"));
        s.view->camera().addCamera(QStringLiteral("b"));
        QVERIFY(s.view->thumbnails()->isVisible());
        QCOMPARE(s.view->thumbnails()->items().size(), 2);
        QCOMPARE(s.view->thumbnails()->items().first()->size(), QSize(96, 54));
        // A camera needs time to deliver its first frame, hence the long timeout. The frame has to
        // exist before the thumbnail can be expected to show a picture.
        QTRY_VERIFY_WITH_TIMEOUT(
            !s.view->camera().previewFrame(QStringLiteral("b")).isNull(), 30000);
        auto* preview = s.view->thumbnails()->items().first()->findChild<CameraPreviewView*>();
        QVERIFY(preview);
        QTRY_VERIFY(preview->showsPicture());
        shoot(s.view.get(), QStringLiteral("idle-regular-cameras"));
        s.view->resize(480, 720);
        // Checked directly after resize(), without waiting: the choice of layout follows the new
        // width at once.
        QVERIFY(s.view->isCompact());
        shoot(s.view.get(), QStringLiteral("idle-compact-cameras"));

        auto gate = s.start();
        QVERIFY(s.view->cameraColumn()->isVisible());
        QCOMPARE(s.view->cameraColumn()->height(), 200);
        QTRY_VERIFY(s.window.recorder->elapsed() >= 0.5);
        QTRY_VERIFY(
            s.view->tiles()->items().last()->findChild<CameraPreviewView*>()->showsPicture());
        shoot(s.view.get(), QStringLiteral("recording-compact-cameras"));
        s.view->resize(1000, 640);
        QVERIFY(!s.view->isCompact());
        // The column is 200 high in the compact layout and 300 wide in the regular one. The width
        // is polled because the layout may settle after the resize has returned.
        QTRY_COMPARE(s.view->cameraColumn()->width(), 300);
        QVERIFY(s.window.recorder->isRecording());
        QCOMPARE(s.view->tiles()->items().size(), 2);
        shoot(s.view.get(), QStringLiteral("recording-regular-cameras"));
        // The last camera leaving switches to the layout without cameras.
        s.view->camera().removeCamera(QStringLiteral("a"));
        // Removing both cameras during the take hides the column, yet the take goes on and still
        // yields its one audio track. Saving gets a longer limit here since cameras took part.
        s.view->camera().removeCamera(QStringLiteral("b"));
        QVERIFY(!s.view->cameraColumn()->isVisible());

        s.view->toggleRecording();
        gate->release();
        QVERIFY(testsupport::waitFor(s.view->take().saving(), 60000));
        QCOMPARE(s.window.document->project().tracks.size(), 1);
    }

    void anotherThemeRecoloursTheTexts_data()
    {
        // The theme travels as an int, so the enum needs no meta-type registration; the test
        // converts it back.
        QTest::addColumn<int>("themeValue");
        QTest::newRow("candy") << int(ThemeID::candy);
        QTest::newRow("zorvai") << int(ThemeID::zorvai);
    }

    void anotherThemeRecoloursTheTexts()
    {
        QFETCH(int, themeValue);
        const auto theme = ThemeID(themeValue);
        Screen s;
        guide::suppressOrientation(*s.window.defaults);
        // Starting from a theme that is in neither row makes each row a real change.
        s.themes->setThemeID(ThemeID::green);
        s.view->show();
        QTRY_VERIFY(s.view->wizard());
        s.view->wizard()->close();
        QTRY_VERIFY(!s.view->wizard());
        // Both labels are looked up once and checked again after the change, which proves that the
        // existing labels are recoloured, not replaced.
        QLabel* prompt = labelWithText(s.view.get(), QStringLiteral("タップで収録開始"));
        QLabel* hint = labelWithText(s.view.get(), QStringLiteral("下のミキサー"));
        QVERIFY(prompt && hint);
        QCOMPARE(textColor(prompt), colors::themeInk());

        s.themes->setThemeID(theme);
        QTest::qWait(50);
        QCOMPARE(textColor(prompt), colors::themeInk());
        QCOMPARE(textColor(hint), colors::themeInk(60));
        QCOMPARE(textColor(s.view->inputChannelsLabel()), colors::themeInk(60));
        auto* transcript = s.view->findChild<LiveTranscriptView*>();
        QVERIFY(transcript);
        QCOMPARE(textColor(transcript->hintLabel()), colors::themeInk(35));
        shoot(s.view.get(), QStringLiteral("idle-after-theme-") + themeid::rawValue(theme));

        // The lanes are built when a take starts; a theme picked during it reaches them too.
        auto gate = s.start();
        QVERIFY(s.window.recorder->isRecording());
        s.themes->setThemeID(ThemeID::green);
        QTest::qWait(50);
        auto* lanes = s.view->findChild<QWidget*>(QStringLiteral("recordingTimeline"));
        QVERIFY(lanes);
        QLabel* main = labelWithText(lanes, QStringLiteral("Main"));
        QVERIFY(main);
        const QString ink = colors::themeInk().name(QColor::HexArgb);
        // The ink is compared in its alpha-carrying form because that is how it is written into
        // the lane's style sheet.
        QVERIFY2(main->styleSheet().contains(ink), qPrintable(main->styleSheet()));
        QCOMPARE(textColor(transcript->statusLabel()), colors::themeInk(60));
        // A paused take's resume button is tinted with the accent of the theme now in use.
        s.view->togglePause();
        QVERIFY(s.window.recorder->isPaused());
        s.themes->setThemeID(theme);
        QTest::qWait(50);
        const QString pauseStyle = s.view->controlBar()->pauseButton()->styleSheet();
        QVERIFY2(pauseStyle.contains(colors::themeAccent().name()), qPrintable(pauseStyle));
        // Stops the take straight from its paused state, with no resume in between.
        s.view->toggleRecording();
        gate->release();
        QVERIFY(testsupport::waitFor(s.view->take().saving()));
    }

    // The expanded camera's ID and the sheet go together: presenting sets both, and closing the
    // sheet clears the ID a little later, hence the polling.
    void detailSheetTakesItsCameraFromTheThumbnail()
    {
        Screen s;
        guide::suppressOrientation(*s.window.defaults);
        s.view->show();
        QTRY_VERIFY(s.view->wizard());
        s.view->wizard()->close();
        QTRY_VERIFY(!s.view->wizard());
        s.view->camera().addCamera(QStringLiteral("a"));
        s.view->presentCameraDetail(QStringLiteral("a"));
        QVERIFY(s.view->cameraSheet());
        QCOMPARE(s.view->expandedCameraID(), std::optional<QString>(QStringLiteral("a")));
        s.view->cameraSheet()->close();
        QTRY_VERIFY(!s.view->expandedCameraID());
    }
};

QUILTRA_TEST_MAIN(TestRecordingModeView)
#include "tst_RecordingModeView.moc"
