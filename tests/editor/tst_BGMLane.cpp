/*
 * Checks the music lane at three depths: timeline arithmetic on a bare project, edits made through
 * the controller, and bars, menu and playhead in a shown window. Lane builds a saved package in a
 * temporary folder and a controller that asks for the recording, the document path and the undo
 * stack through callbacks. LaneScreen wraps a Lane in a window and sends synthetic mouse events to
 * its bars. The results are read back from the document, the undo stack, the toast and the error
 * list, so a test sees what an edit left behind and not just what was called.
 */
#include "PictureColors.h"
#include "audio/PlaybackEngine.h"
#include "editor/lanes/BGMClipBar.h"
#include "editor/lanes/BGMClipSettingsView.h"
#include "editor/lanes/BGMLaneController.h"
#include "editor/lanes/BGMLaneView.h"
#include "library/SoundPreset.h"
#include "library/SoundPresetLibrary.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "platform/AudioFileReader.h"
#include "platform/Defaults.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"
#include "ui/ToastCenter.h"
#include "ui/ToastOverlay.h"
#include "support/AudioDeviceFixtures.h"
#include "support/Futures.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <memory>

namespace
{

// Does nothing unless QUILTRA_SCREENSHOT_DIR is set, so an ordinary run writes no pictures. The
// name comes without its extension, as ".png" is added here.
void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Lists what an import has left in the temporary folder. The folder is not part of a Lane's own
// directory, so leftovers from an earlier test would show up here too.
QStringList bgmTempFiles()
{
    return QDir(AppPaths::temporaryFolder()).entryList({ QStringLiteral("bgm-*") }, QDir::Files);
}

TranscriptBlock block(double start, double end)
{
    TranscriptBlock b;
    b.start = start;
    b.end = end;
    b.text = QStringLiteral("話");
    return b;
}

// The duration is the length on the lane, the source the length of the sound file, and the two may
// differ. The file name is made up from the clip's name and no such file is written. The gain of
// 0.35 is the value that the undo tests expect to come back.
BGMClip clipAt(
    double start, double duration, double source, const QString& name = QStringLiteral("song"))
{
    BGMClip c;
    c.name = name;
    c.fileName = QStringLiteral("bgm-") + name + QStringLiteral(".wav");
    c.startTime = start;
    c.duration = duration;
    c.sourceDuration = source;
    c.gain = 0.35;
    c.fadeIn = 2;
    c.fadeOut = 3;
    c.duckAmount = 0.7;
    return c;
}

// A saved package (blocks of 120 s over a 48 kHz recording) and one music lane.
struct Lane {
    // Declared first because the defaults below take their path from it while the members are
    // being built. It is also destroyed last, after the objects that use files in it.
    QTemporaryDir dir;
    QuiltraDocument document;
    PlaybackEngine player;
    ToastCenter toast;
    Defaults defaults { dir.filePath(QStringLiteral("defaults.json")) };
    QUndoStack undo;
    // The lane reads this through a callback, so a test can reset it later and the lane then finds
    // no recording.
    std::optional<QString> primary;
    QString documentPath;
    QStringList errors;
    // Declared last so that it is destroyed first: it was given references to the members above
    // and callbacks that use them.
    std::unique_ptr<BGMLaneController> lane;

    explicit Lane(const QList<BGMClip>& clips = {}, bool withRecording = true)
    {
        PodProject p;
        Track t;
        t.fileName = QStringLiteral("main.wav");
        p.tracks = { t };
        p.blocks = { block(0, 60), block(60, 120) };
        p.bgm = clips;
        // No undo stack is passed, so the setup leaves no step and the tests can count from 0.
        document.replaceProject(p, nullptr);
        documentPath = dir.filePath(QStringLiteral("show.quiltra"));
        document.save(documentPath);
        // The tone below is written straight into this folder, so the folder has to exist by then.
        QDir(documentPath).mkpath(QStringLiteral("Audio"));
        if (withRecording) {
            primary = documentPath + QStringLiteral("/Audio/main.wav");
            // 120 seconds long, the same as the two blocks together, so playback at 42.5 s has
            // sound to read.
            fixtures::tone(*primary, 120, 220, 48000, 1, 0.2);
        }
        // The callbacks hold this object's address, so a Lane must stay where it was built.
        lane = std::make_unique<BGMLaneController>(BGMLaneController::Inputs { document, player,
            toast, defaults, [this] { return primary; }, [this] { return documentPath; },
            [this] { return &undo; }, [this](const QString& m) { errors.append(m); } });
    }
    // A view into the document's own list, not a copy. A test that needs a clip after an edit has
    // to copy it first.
    const QList<BGMClip>& clips() const { return document.project().bgm; }
};

// The lane in a window 1000 wide with the window's toast.
struct LaneScreen {
    // Must come before the theme manager, which is built from its defaults. The view also works on
    // its lane, so it has to outlive the window.
    Lane f;
    ThemeManager themes { f.defaults };
    QWidget window;
    // Owned by the window, its Qt parent, so nothing here deletes it.
    BGMLaneView* view = nullptr;

    explicit LaneScreen(const QList<BGMClip>& clips = {})
        : f(clips)
    {
        window.resize(1000, 300);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        view = new BGMLaneView(*f.lane, &window);
        column->addWidget(view);
        // Takes up the spare height, so the lane sits at the top and is not stretched over the 300
        // points.
        column->addStretch(1);
        new ToastOverlay(f.toast, &window, 24);
        new OrvantaThemeRoot(&window, themes);
        window.show();
        // Bar positions mean nothing until the window is laid out. QVERIFY would just return from
        // this constructor and let the test go on with an unshown window, so the run is ended
        // instead.
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("window not shown");
    }
    // Looks the bar up by the clip's id on each call, so it follows the document's present order.
    // The index must be within the list.
    BGMClipBar* bar(int i) const { return view->barOf(f.clips().at(i).id); }
    // Presses at one point, moves in five steps and releases at the other, both points being in
    // the target's coordinates at the start. From x 20 to 120 the moves land at 40, 60, 80, 100
    // and 120. The events are sent directly, so the handlers have run by the time this returns.
    void drag(QWidget* target, QPoint from, QPoint to) const
    {
        const auto send
            = [target](QEvent::Type type, QPoint local, QPoint global, Qt::MouseButtons held) {
                  QMouseEvent e(
                      type, QPointF(local), QPointF(global), Qt::LeftButton, held, Qt::NoModifier);
                  QApplication::sendEvent(target, &e);
              };
        // Taken once, before the press. The bar may move under the pointer during the drag, so the
        // path is fixed in global coordinates and each local position is worked out afresh from
        // where the bar is by then.
        const QPoint origin = target->mapToGlobal(QPoint(0, 0));
        send(QEvent::MouseButtonPress, from, origin + from, Qt::LeftButton);
        for (int i = 1; i <= 5; ++i) {
            const QPoint g = origin + from + (to - from) * i / 5;
            send(QEvent::MouseMove, target->mapFromGlobal(g), g, Qt::LeftButton);
        }
        const QPoint g = origin + to;
        // Held buttons are those still down after the event, hence none on a release.
        send(QEvent::MouseButtonRelease, target->mapFromGlobal(g), g, Qt::NoButton);
    }
};

} // namespace

// Qt Test runs the private slots in turn, taking the rows for a test from the slot of the same
// name ending in _data. Tests that need a lane build their own Lane or LaneScreen, so project
// edits and undo steps do not carry over.
class BGMLaneTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        fixtures::useTestAudioDevices(QDir::temp().filePath(QStringLiteral("unused.raw")));
    }

    void timeline_data()
    {
        QTest::addColumn<QList<double>>("blockLengths");
        // A flat list of pairs, start then length: 100, 60 is one clip from 100 s to 160 s.
        QTest::addColumn<QList<double>>("clipSpans");
        QTest::addColumn<double>("duration");
        // With nothing to show the timeline is still 1 s long, which keeps divisions by it away
        // from zero.
        QTest::newRow("empty project") << QList<double>() << QList<double>() << 1.0;
        // The blocks end at 60 + 60 = 120 and the clip at 100 + 60 = 160, so the later end wins.
        QTest::newRow("blocks of 120 s, clip at 100 s for 60 s")
            << QList<double> { 60, 60 } << QList<double> { 100, 60 } << 160.0;
        // The clip ends at 10 + 20 = 30, well before the programme's 120, and changes nothing.
        QTest::newRow("clip inside the programme")
            << QList<double> { 120 } << QList<double> { 10, 20 } << 120.0;
        // 0.4 s is raised to the same 1 s minimum as the empty project.
        QTest::newRow("short programme") << QList<double> { 0.4 } << QList<double>() << 1.0;
    }
    void timeline()
    {
        QFETCH(QList<double>, blockLengths);
        QFETCH(QList<double>, clipSpans);
        QFETCH(double, duration);
        PodProject p;
        double t = 0;
        for (const double length : blockLengths) {
            p.blocks.append(block(t, t + length));
            t += length;
        }
        // Added to each row to show that deleted blocks take no time on the output. If they
        // counted, the row of 120 s would come out as 620.
        TranscriptBlock deleted = block(t, t + 500);
        deleted.isDeleted = true;
        p.blocks.append(deleted);
        // Steps over the pairs. The bound on i + 1 also makes an empty list append nothing.
        for (qsizetype i = 0; i + 1 < clipSpans.size(); i += 2)
            p.bgm.append(clipAt(clipSpans[i], clipSpans[i + 1], 60));
        QCOMPARE(BGMLaneController::timelineDuration(p), duration);
    }

    void barsOnTheOutputTimeline()
    {
        LaneScreen s({ clipAt(100, 60, 60) });
        // Read from the view and not assumed to be 1000, because the layout decides it.
        const int W = s.view->drawingArea()->width();
        QCOMPARE(s.f.lane->timelineDuration(), 160.0);
        BGMClipBar* bar = s.bar(0);
        // Seconds map to points in proportion and the fraction is cut off. On an area 1000 wide
        // the bar would start at 100 / 160 * 1000 = 625 and be 375 wide.
        QCOMPARE(bar->x(), int(100.0 / 160 * W));
        QCOMPARE(bar->width(), int(60.0 / 160 * W));
        QCOMPARE(bar->y(), 5);
        saveShot(s.window, QStringLiteral("20-bgm-lane"));
        // A soft shadow just under the bar, none where no bar is (on white, where it shows).
        QWidget host;
        host.resize(500, 60);
        QPalette white = host.palette();
        white.setColor(QPalette::Window, Qt::white);
        host.setPalette(white);
        host.setAutoFillBackground(true);
        BGMClipBar alone(clipAt(100, 60, 60), {}, {}, &host);
        alone.setClip(clipAt(100, 60, 60), 400, 160);
        const QImage shot = host.grab().toImage();
        // Two points under the bar's bottom edge, where the shadow falls outside the bar itself.
        const QPoint below(alone.geometry().center().x(), alone.geometry().bottom() + 2);
        const QColor under = shot.pixelColor(below);
        // Same height, halfway between the host's left edge and the bar, so the two samples differ
        // just in having a bar above them.
        const QColor bare = shot.pixelColor(alone.x() / 2, below.y());
        QCOMPARE(bare, QColor(Qt::white));
        // White has a grey value of 255, so under 250 means a visible shade, however soft, and not
        // a rounding difference.
        QVERIFY2(qGray(under.rgb()) < 250, qPrintable(under.name()));
    }

    // A clip at the lane's start keeps its symbol and name clear of the "BGM 編集後"
    // badge laid over it; one further along keeps its own inset.
    void aClipAtTheStartKeepsItsNameClearOfTheBadge()
    {
        LaneScreen s({ clipAt(0, 60, 60), clipAt(100, 60, 60) });
        QWidget* badge = s.view->findChild<QWidget*>(QStringLiteral("bgmBadge"));
        QVERIFY(badge);
        BGMClipBar* first = s.bar(0);
        // The 6 points and the content inset are measured inside the bar, so they are mapped to
        // the view to be compared with the badge's edge.
        const int nameStart = first->mapTo(s.view, QPoint(6 + int(first->contentInset()), 0)).x();
        QVERIFY(nameStart > badge->geometry().right());
        // The clip at 100 s starts far to the right of the badge and needs no extra room.
        QCOMPARE(s.bar(1)->contentInset(), 0.0);
        saveShot(s.window, QStringLiteral("23-bgm-clip-at-start"));
    }

    // Move and resize: live updates, then one step that undoes to before the drag.
    void moveThenUndo()
    {
        LaneScreen s({ clipAt(10, 30, 30) });
        // Seconds per point, read before the drag changes anything. The programme is 120 s, so on
        // an area 1000 wide this is 0.12 and a drag of 100 points takes the clip from 10 s to 22
        // s.
        const double spp = s.bar(0)->secondsPerPoint();
        s.drag(s.bar(0), QPoint(20, 15), QPoint(120, 15));
        QVERIFY(qAbs(s.f.clips().at(0).startTime - (10 + 100 * spp)) < 1e-9);
        // The five moves of the drag wrote to the document as they went, yet they leave a single
        // step, and undoing it goes back to 10 and not to the last move but one.
        QCOMPARE(s.f.undo.count(), 1);
        s.f.undo.undo();
        QCOMPARE(s.f.clips().at(0).startTime, 10.0);
        // Left past the start stops at 0.
        s.drag(s.bar(0), QPoint(20, 15), QPoint(-400, 15));
        // A fuzzy comparison with 0 accepts nothing but 0, so the start has to be held exactly at
        // the edge.
        QCOMPARE(s.f.clips().at(0).startTime, 0.0);
    }

    // A press that travels 3 points counts as a click: the clip stays put, no undo step appears
    // and the settings open on release. The 100 points in moveThenUndo are well past that limit.
    void smallMovesOpenTheSettings()
    {
        LaneScreen s({ clipAt(10, 30, 30) });
        s.drag(s.bar(0), QPoint(20, 15), QPoint(23, 15));
        QCOMPARE(s.f.clips().at(0).startTime, 10.0);
        QCOMPARE(s.f.undo.count(), 0);
        // The popover pointer is tested first, since a bar whose settings did not open may have
        // none.
        QVERIFY(s.bar(0)->settingsPopover() && s.bar(0)->settingsPopover()->isVisible());
        saveShot(*s.bar(0)->settingsPopover(), QStringLiteral("21-bgm-settings"));
    }

    void resize_data()
    {
        QTest::addColumn<bool>("loops");
        QTest::addColumn<double>("source");
        QTest::addColumn<int>("dx");
        // The length expected after the drag, or a negative number where it has to be worked out
        // from the scale of the shown bar.
        QTest::addColumn<double>("duration");
        // At 0.12 s a point, 400 points would make the 30 s clip 78 s long, so the 40 s of the
        // file are what stops it.
        QTest::newRow("not looping stops at the file's length") << false << 40.0 << 400 << 40.0;
        // At the same scale 100 points give 30 + 12 = 42 s, past the end of the 40 s file, which a
        // looping clip may do.
        QTest::newRow("looping grows") << true << 40.0 << 100 << -1.0;
        // 900 points to the left would take off 108 s from 30 s, so the minimum of 1 s applies.
        QTest::newRow("never under a second") << true << 40.0 << -900 << 1.0;
        // The file's own 0.5 s wins over the 1 s minimum, as a clip that does not loop cannot
        // outlast its file.
        QTest::newRow("a file under a second keeps its length") << false << 0.5 << -900 << 0.5;
    }
    void resize()
    {
        QFETCH(bool, loops);
        QFETCH(double, source);
        QFETCH(int, dx);
        QFETCH(double, duration);
        BGMClip clip = clipAt(10, 30, source);
        clip.loops = loops;
        LaneScreen s({ clip });
        BGMClipBar* bar = s.bar(0);
        const double spp = bar->secondsPerPoint();
        // Asked from the bar, so the drag starts on the handle wherever the bar puts it and is not
        // taken for a move.
        const QPoint handle = bar->resizeHitArea().center().toPoint();
        s.drag(bar, handle, handle + QPoint(dx, 0));
        // For the looping row this is the free growth, with the scale from before the drag. The
        // other rows name their limit directly.
        const double expected = duration < 0 ? 30 + dx * spp : duration;
        QVERIFY2(qAbs(s.f.clips().at(0).duration - expected) < 1e-9,
            qPrintable(QString::number(s.f.clips().at(0).duration)));
        // The right edge is what was dragged, so the start must not shift.
        QCOMPARE(s.f.clips().at(0).startTime, 10.0);
        QCOMPARE(s.f.undo.count(), 1);
        s.f.undo.undo();
        QCOMPARE(s.f.clips().at(0).duration, 30.0);
    }

    void deleteShowsAToastThatPutsItBack()
    {
        Lane f({ clipAt(0, 10, 10, QStringLiteral("a")), clipAt(20, 10, 10, QStringLiteral("b")) });
        // Copied, because deleting changes the list that clips() refers to. The copy is compared
        // with the restored clip below.
        const BGMClip a = f.clips().at(0);
        f.lane->deleteClip(a);
        QCOMPARE(f.clips().size(), 1);
        // Stops the test here if there is no toast, as the next lines read through the pointer.
        QVERIFY(f.toast.current());
        QCOMPARE(f.toast.current()->text, QStringLiteral("BGM を削除しました"));
        QCOMPARE(f.toast.current()->actionLabel, QStringLiteral("取り消す"));
        QCOMPARE(f.toast.current()->duration, 4.5);
        // Calls what the button would call. The restore appends the clip and is an undo step of
        // its own, not an undo of the delete.
        f.toast.current()->action();
        QCOMPARE(f.clips().size(), 2);
        QCOMPARE(f.clips().last(), a); // last: drawn over the others
        f.toast.current()->action(); // already there: nothing
        QCOMPARE(f.clips().size(), 2);
        f.undo.undo(); // the restore
        f.undo.undo(); // the delete
        // Two undos are enough to reach the original order, with this clip first, which also shows
        // that the second press of the action added no step.
        QCOMPARE(f.clips().first(), a);
    }

    void deleteFromTheSettingsClosesThemFirst()
    {
        LaneScreen s({ clipAt(10, 30, 30) });
        s.bar(0)->presentSettings();
        AnchoredPopover* popover = s.bar(0)->settingsPopover();
        BGMClipSettingsView* settings = s.bar(0)->settings();
        // Set from inside the closed signal: if the clip is still in the project at that moment,
        // the popover went first. Deleting in the other order would leave open settings for a clip
        // that is gone.
        bool closedBeforeDelete = false;
        QObject::connect(popover, &AnchoredPopover::closed, popover,
            [&] { closedBeforeDelete = s.f.clips().size() == 1; });
        settings->deleteClip();
        QVERIFY(closedBeforeDelete);
        QVERIFY(s.f.clips().isEmpty());
        QCOMPARE(s.f.toast.current()->text, QStringLiteral("BGM を削除しました"));
    }

    // Settings sliders go through the lane: live writes, one step per release.
    void settingsEditsAreOneStepPerGesture()
    {
        LaneScreen s({ clipAt(10, 30, 30) });
        s.bar(0)->presentSettings();
        BGMClipSettingsView* settings = s.bar(0)->settings();
        // Two writes within one gesture. Both reach the document at once, but the undo stack stays
        // empty until the drag ends.
        settings->writeValue(BGMClipSettingsView::Field::gain, 0.5);
        settings->writeValue(BGMClipSettingsView::Field::gain, 0.8);
        QCOMPARE(s.f.clips().at(0).gain, 0.8);
        QCOMPARE(s.f.undo.count(), 0);
        settings->endSliderDrag();
        QCOMPARE(s.f.undo.count(), 1);
        s.f.undo.undo();
        // Back to the value from before the first write, not to the 0.5 in between.
        QCOMPARE(s.f.clips().at(0).gain, 0.35);
    }

    // The popover closed in the middle of a drag: what was written stays as one step.
    void gestureCutShortCommitsWhatItWrote()
    {
        Lane f({ clipAt(10, 30, 30) });
        BGMClip c = f.clips().at(0);
        c.gain = 0.9;
        // False marks the write as part of a gesture still going on, so it changes the document
        // without a step.
        f.lane->updateClip(c, false);
        // Ends the gesture without a final committed write, as happens when the popover goes away
        // under the pointer.
        f.lane->endGesture();
        QCOMPARE(f.undo.count(), 1);
        QCOMPARE(f.clips().at(0).gain, 0.9);
        f.undo.undo();
        QCOMPARE(f.clips().at(0).gain, 0.35);
        // A gesture that changed nothing leaves no step.
        f.lane->updateClip(f.clips().at(0), false);
        f.lane->endGesture();
        QCOMPARE(f.undo.count(), 1);
    }

    // An MP3 at 44.1 kHz added while playing at 42.5 s.
    void addMusicWhilePlaying()
    {
        Lane f;
        const QString song = f.dir.filePath(QStringLiteral("song.mp3"));
        // Needs ffmpeg on the machine. It writes three seconds of stereo sine at 44.1 kHz, a rate
        // that differs from the recording's 48 kHz so that the import has to convert.
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=330:sample_rate=44100:duration=3"),
                QStringLiteral("-ac"), QStringLiteral("2"), song }));
        f.player.play(*f.primary, f.document.project().blocks, f.document.project().blocks[0].id,
            42.5, PlaybackProviders());
        QVERIFY(f.player.isPlaying());
        // Sets the clock by hand, so the clip's expected start does not depend on how long
        // playback has been running.
        f.player.clock().setTimes(42.5, 42.5);
        auto added = f.lane->importFromFile({ song });
        // The lane reports itself busy as soon as the call returns, before the conversion is
        // waited for.
        QVERIFY(f.lane->isAdding());
        QVERIFY(testsupport::waitFor(added));
        // Stopped after the import has finished, because a clip added while nothing plays starts
        // at 0, as the second import shows.
        f.player.stop();
        QVERIFY(!f.lane->isAdding());
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(QLatin1Char('\n'))));
        QCOMPARE(f.clips().size(), 1);
        const BGMClip clip = f.clips().at(0);
        QCOMPARE(clip.name, QStringLiteral("song"));
        QCOMPARE(clip.fileName, QStringLiteral("bgm-song.wav"));
        QCOMPARE(clip.startTime, 42.5);
        QCOMPARE(clip.duration, clip.sourceDuration);
        // MP3 encoding pads the sound, so the decoded length is near 3 s but need not match it.
        // The clip covers whatever length the stored file has.
        QVERIFY(qAbs(clip.duration - 3.0) < 0.05);
        QCOMPARE(clip.gain, 0.35);
        QCOMPARE(clip.fadeIn, 2.0);
        QCOMPARE(clip.fadeOut, 3.0);
        QCOMPARE(clip.duckAmount, 0.7);
        QVERIFY(!clip.loops && !clip.isMuted);
        // The package holds a converted copy, 24-bit at the recording's rate, and not the MP3
        // itself.
        AudioFileReader stored(f.documentPath + QStringLiteral("/Audio/bgm-song.wav"));
        QCOMPARE(stored.sampleRate(), 48000.0);
        QCOMPARE(stored.fileFormat().encoding, AudioFileFormat::Encoding::Pcm24);
        QCOMPARE(f.undo.count(), 1);

        // Again, stopped: a second file, from 0.
        auto again = f.lane->importFromFile({ song });
        QVERIFY(testsupport::waitFor(again));
        QCOMPARE(f.clips().size(), 2);
        // The first file's name is taken, so the new one gets "-2". The clip's shown name keeps no
        // trace of that.
        QCOMPARE(f.clips().at(1).fileName, QStringLiteral("bgm-song-2.wav"));
        QCOMPARE(f.clips().at(1).name, QStringLiteral("song"));
        QCOMPARE(f.clips().at(1).startTime, 0.0);
        QVERIFY(bgmTempFiles().isEmpty());
    }

    void badMusicAddsNothing()
    {
        Lane f;
        // Named like music but holding plain text, so the failure comes from reading the content
        // and not from the extension.
        const QString fake = f.dir.filePath(QStringLiteral("notes.mp3"));
        QFile text(fake);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("just some text, not music\n");
        text.close();
        auto added = f.lane->importFromFile({ fake });
        QVERIFY(testsupport::waitFor(added));
        QCOMPARE(f.errors.size(), 1);
        QVERIFY(f.errors.first().startsWith(QStringLiteral("BGM の取り込みに失敗: ")));
        // Longer than the prefix alone, so a reason follows it.
        QVERIFY(f.errors.first().size() > QStringLiteral("BGM の取り込みに失敗: ").size());
        QVERIFY(f.clips().isEmpty());
        QCOMPARE(f.undo.count(), 0);
        QVERIFY(bgmTempFiles().isEmpty());
        QVERIFY(!QFile::exists(f.documentPath + QStringLiteral("/Audio/bgm-notes.wav")));
        QVERIFY(!f.lane->isAdding());
        // Nothing chosen: nothing happens.
        auto none = f.lane->importFromFile({});
        // The future has to finish even when there is nothing to do, or a caller waiting on it
        // would hang. The error count stays at the 1 from the bad file.
        QVERIFY(testsupport::waitFor(none));
        QCOMPARE(f.errors.size(), 1);
    }

    // The library names its files by UUIDs; a clip shows the name the user gave.
    void presetsAreNamedAsInTheLibrary()
    {
        Lane f;
        SoundPreset music;
        music.name = QStringLiteral("朝のテーマ");
        music.kind = SoundPresetKind::Bgm;
        music.fileName = QStringLiteral("morning-theme.wav");
        // Written to the shared presets folder, which is where the lane looks the file name up.
        fixtures::tone(QDir(soundPresetsDirectory()).filePath(music.fileName), 2, 523, 44100, 2);
        SoundPreset effect;
        effect.name = QStringLiteral("ベル");
        effect.fileName = QStringLiteral("bell.wav");
        // Copies the id along with the rest, so it needs a new one to count as a separate preset.
        SoundPreset escape = music;
        escape.id = newRecordId();
        escape.fileName = QStringLiteral("../defaults.json");
        saveSoundPresets(f.defaults, { music, effect, escape });
        // Three were saved; music and escape share the BGM kind and the bell has another.
        QCOMPARE(f.lane->bgmPresets().size(), 2); // sound effects never appear
        auto added = f.lane->addFromPreset(music);
        QVERIFY(testsupport::waitFor(added));
        QCOMPARE(f.clips().size(), 1);
        QCOMPARE(f.clips().at(0).name, QStringLiteral("朝のテーマ"));
        QCOMPARE(f.clips().at(0).fileName, QStringLiteral("bgm-朝のテーマ.wav"));
        // A preset without a name falls back to its file's.
        SoundPreset unnamed = music;
        unnamed.id = newRecordId();
        // Blanks alone count as no name, so the clip is called after the file without its
        // extension.
        unnamed.name = QStringLiteral("  ");
        auto fallback = f.lane->addFromPreset(unnamed);
        QVERIFY(testsupport::waitFor(fallback));
        QCOMPARE(f.clips().size(), 2);
        QCOMPARE(f.clips().at(1).name, QStringLiteral("morning-theme"));
        // A preset file name that leaves the folder counts as a missing file.
        auto refused = f.lane->addFromPreset(escape);
        QVERIFY(testsupport::waitFor(refused));
        QCOMPARE(f.errors.size(), 1);
        QVERIFY(f.errors.first().startsWith(QStringLiteral("BGM の追加に失敗: ")));
        QCOMPARE(f.clips().size(), 2);
    }

    void addMenu()
    {
        LaneScreen s;
        QVERIFY(s.view->addButton()->isEnabled());
        SoundPreset music;
        music.name = QStringLiteral("朝のテーマ");
        music.kind = SoundPresetKind::Bgm;
        music.fileName = QStringLiteral("morning.wav");
        SoundPreset effect;
        effect.name = QStringLiteral("ベル");
        effect.fileName = QStringLiteral("bell.wav");
        saveSoundPresets(s.f.defaults, { effect });
        // The entries are made when the menu is about to open, so sending the signal by hand
        // rebuilds them without showing a popup.
        Q_EMIT s.view->addMenu()->aboutToShow();
        QStringList texts;
        // A separator with text is a section heading and is listed by that text; a plain one
        // becomes "-".
        for (QAction* a : s.view->addMenu()->actions())
            texts.append(a->isSeparator() ? (a->text().isEmpty() ? QStringLiteral("-") : a->text())
                                          : a->text());
        // The one saved preset is a sound effect, so neither the separator nor the heading
        // appears.
        QCOMPARE(texts, QStringList { QStringLiteral("ファイルから追加") });
        saveSoundPresets(s.f.defaults, { effect, music });
        Q_EMIT s.view->addMenu()->aboutToShow();
        texts.clear();
        for (QAction* a : s.view->addMenu()->actions())
            texts.append(a->isSeparator() ? (a->text().isEmpty() ? QStringLiteral("-") : a->text())
                                          : a->text());
        QCOMPARE(texts,
            (QStringList { QStringLiteral("ファイルから追加"), QStringLiteral("-"),
                QStringLiteral("作った BGM から"), QStringLiteral("朝のテーマ") }));
        // A typed "&" is part of the name, not a shortcut mark.
        music.name = QStringLiteral("Q&A のテーマ");
        saveSoundPresets(s.f.defaults, { music });
        Q_EMIT s.view->addMenu()->aboutToShow();
        // The icon text is the action's text with its shortcut marks taken out, so it equals the
        // name only if the "&" was escaped.
        QCOMPARE(s.view->addMenu()->actions().last()->iconText(), music.name);
        s.f.primary.reset();
        // The recording is asked for again on refresh, and without one no music can be added.
        s.view->refresh();
        QVERIFY(!s.view->addButton()->isEnabled());
    }

    void playheadWhilePlayingOnly()
    {
        LaneScreen s({ clipAt(100, 60, 60) });
        QVERIFY(!s.view->playhead()->isVisible());
        s.f.player.play(
            *s.f.primary, s.f.document.project().blocks, std::nullopt, 0, PlaybackProviders());
        QVERIFY(QTest::qWaitFor([&] { return s.view->playhead()->isVisible(); }));
        s.f.player.clock().setTimes(80, 80);
        // The clip ends at 160 s, so 80 s is exactly half of the drawing area.
        QCOMPARE(*s.view->playhead()->lineX(), 0.5 * s.view->drawingArea()->width());
        saveShot(s.window, QStringLiteral("22-bgm-playing"));
        s.f.player.clock().setTimes(400, 400);
        // 400 s is past the end of the 160 s timeline, so the line is held at the right edge.
        QCOMPARE(*s.view->playhead()->lineX(), double(s.view->drawingArea()->width()));
        s.f.player.stop();
        QVERIFY(QTest::qWaitFor([&] { return !s.view->playhead()->isVisible(); }));
    }

    // Another theme picked while the lane is shown: the add button takes its accent.
    void anotherThemeTintsTheAddButton_data()
    {
        QTest::addColumn<ThemeID>("theme");
        QTest::newRow("candy") << ThemeID::candy;
        QTest::newRow("zorvai") << ThemeID::zorvai;
    }
    void anotherThemeTintsTheAddButton()
    {
        QFETCH(ThemeID, theme);
        LaneScreen s;
        QToolButton* add = s.view->addButton();
        // Checks the starting colour first, so that the later match shows a change and not a
        // colour that was there before.
        QVERIFY(
            drawsIn(add->icon().pixmap(22).toImage(), AppTheme::forID(ThemeID::green).accentLight));
        s.themes.setThemeID(theme);
        QVERIFY(drawsIn(add->icon().pixmap(22).toImage(), AppTheme::forID(theme).accentLight));
        // Ends on green, the theme the test looks for before it picks another.
        s.themes.setThemeID(ThemeID::green);
    }
};

// Supplies the program's main. The moc include after it is needed because the class with Q_OBJECT
// is defined in a source file and not in a header.
QUILTRA_TEST_MAIN(BGMLaneTest)
#include "tst_BGMLane.moc"
