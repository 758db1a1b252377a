// The lanes and strips in a whole editor window, as a user meets them: the slots
// filled with the program's own factories, playback on the test ALSA devices.
#include "EditorFixture.h"
#include "audio/PlaybackEngine.h"
#include "editor/EditorLanesView.h"
#include "editor/ProjectView.h"
#include "editor/blocks/BlockListFactory.h"
#include "editor/blocks/BlockListModel.h"
#include "editor/blocks/BlockListView.h"
#include "editor/blocks/BlockRowDelegate.h"
#include "editor/blocks/BlockWaveformStrip.h"
#include "editor/blocks/StripEdgeZoomView.h"
#include "editor/lanes/BGMClipBar.h"
#include "editor/lanes/BGMClipSettingsView.h"
#include "editor/lanes/BGMLaneController.h"
#include "editor/lanes/BGMLaneView.h"
#include "editor/lanes/LaneFactory.h"
#include "editor/lanes/ScrubZoomView.h"
#include "editor/lanes/SeekBarView.h"
#include "editor/lanes/WaveformView.h"
#include "ui/GuideFlags.h"
#include "ui/TourAnchors.h"
#include "support/AudioDeviceFixtures.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QMouseEvent>
#include <QToolButton>
#include <QTest>

namespace
{

void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

EditorSlots laneSlots()
{
    EditorSlots slots;
    slots.waveform = makeWaveform;
    slots.seekBar = makeSeekBar;
    slots.bgmLane = makeBGMLane;
    slots.blockList = makeBlockList;
    return slots;
}

// Six blocks over a minute of recording, markers at 12 s (topic) and 40 s (clap).
void aMinuteOfShow(WindowFixture& w)
{
    // A returning user: no tour over the pictures.
    guide::completeEditOrientation(*w.defaults);
    QVERIFY(fixtures::speech(*w.model->primaryAudioPath(),
        QStringLiteral("Welcome to the show. Today we talk about the waveform, the music lane "
                       "and the seek bar. Thank you for listening, see you next week."),
        48000));
    // Silence after the speech: a minute in all.
    QVERIFY(fixtures::run(QStringLiteral("sox"),
        { *w.model->primaryAudioPath(), w.dir.filePath(QStringLiteral("mixed.wav")),
            QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("60"),
            QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("60") }));
    // A quiet bed of pink noise under it, so every stretch has bars.
    QVERIFY(fixtures::run(QStringLiteral("sox"),
        { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
            QStringLiteral("1"), w.dir.filePath(QStringLiteral("bed.wav")), QStringLiteral("synth"),
            QStringLiteral("60"), QStringLiteral("pinknoise"), QStringLiteral("vol"),
            QStringLiteral("0.06") }));
    QVERIFY(fixtures::run(QStringLiteral("sox"),
        { QStringLiteral("-m"), w.dir.filePath(QStringLiteral("mixed.wav")),
            w.dir.filePath(QStringLiteral("bed.wav")),
            w.dir.filePath(QStringLiteral("show.wav")) }));
    QFile::remove(w.dir.filePath(QStringLiteral("mixed.wav")));
    QVERIFY(QFile::rename(
        w.dir.filePath(QStringLiteral("show.wav")), w.dir.filePath(QStringLiteral("mixed.wav"))));
    QFile::remove(*w.model->primaryAudioPath());
    QVERIFY(
        QFile::rename(w.dir.filePath(QStringLiteral("mixed.wav")), *w.model->primaryAudioPath()));
    w.document.updateProject(nullptr, [](PodProject& p) {
        p.blocks.clear();
        const char* texts[]
            = { "Welcome to the show.", "Today we talk about the waveform,", "the music lane",
                  "and the seek bar.", "Thank you for listening,", "see you next week." };
        double t = 0;
        for (const char* text : texts) {
            p.blocks.append(speechBlock(t, t + 9.0, QString::fromUtf8(text)));
            t += 10.0;
        }
        Marker topic;
        topic.kind = MarkerKind::Topic;
        topic.time = 12;
        Marker clap;
        clap.kind = MarkerKind::Clap;
        clap.time = 40;
        p.markers = { topic, clap };
    });
}

struct Screen {
    explicit Screen(WindowFixture& w, QSize size = QSize(1200, 820))
        : view(*w.model, anchors, laneSlots())
    {
        view.resize(size);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qFatal("window not shown");
    }
    template <typename T> T* find(const QString& name = {}) const
    {
        return view.findChild<T*>(name);
    }
    TourAnchors anchors;
    ProjectView view;
};

void send(QWidget* target, QEvent::Type type, QPointF at, ulong timestamp)
{
    const Qt::MouseButtons held
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    e.setTimestamp(timestamp);
    QApplication::sendEvent(target, &e);
}

} // namespace

class EditorLanesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        fixtures::useTestAudioDevices(QDir::temp().filePath(QStringLiteral("unused.raw")));
    }

    void clickSeeksAndHoldScrubs()
    {
        WindowFixture w;
        aMinuteOfShow(w);
        Screen s(w);
        auto* waveform = s.find<WaveformView>();
        QVERIFY(waveform);
        QVERIFY(QTest::qWaitFor([&] { return waveform->duration() > 59; }));
        const double width = waveform->width();
        const double duration = waveform->duration();

        // A click at 25 s plays from there.
        send(waveform, QEvent::MouseButtonPress, { 25 / duration * width, 40 }, 1000);
        send(waveform, QEvent::MouseButtonRelease, { 25 / duration * width, 40 }, 1050);
        QVERIFY(w.model->player().isPlaying());
        QVERIFY(QTest::qWaitFor([&] { return w.model->player().clock().sourceTime() >= 25; }));
        QVERIFY(w.model->player().clock().sourceTime() < 30);
        saveShot(s.view, QStringLiteral("30-window-click-plays"));

        // Held half a second at 30 s, then 50 points right: the zoom, then 30 + 50/w × 20.
        const double pressX = 30 / duration * width;
        send(waveform, QEvent::MouseButtonPress, { pressX, 40 }, 5000);
        send(waveform, QEvent::MouseMove, { pressX + 50, 40 }, 5500);
        auto* zoom = waveform->scrubZoom();
        QVERIFY(zoom && zoom->isVisible());
        const double expected = waveform->timeAt(pressX, width) + 50 / width * 20;
        QCOMPARE(*waveform->scrubTime(), expected);
        saveShot(s.view, QStringLiteral("31-window-scrub-zoom"));
        send(waveform, QEvent::MouseButtonRelease, { pressX + 50, 40 }, 5600);
        QVERIFY(!zoom->isVisible());
        QVERIFY(w.model->player().isPlaying());
        QVERIFY(
            QTest::qWaitFor([&] { return w.model->player().clock().sourceTime() >= expected; }));
        w.model->player().stop();
    }

    void narrowWindowShowsTheSeekBar()
    {
        WindowFixture w;
        aMinuteOfShow(w);
        Screen s(w, QSize(520, 760));
        auto* seekBar = s.find<SeekBarView>();
        QVERIFY(seekBar && seekBar->isVisible());
        QVERIFY(!s.find<WaveformView>()->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return seekBar->duration() > 59; }));
        QTest::mouseClick(seekBar, Qt::LeftButton, {}, QPoint(seekBar->width() / 2, 15));
        QVERIFY(w.model->player().isPlaying());
        QVERIFY(QTest::qWaitFor([&] { return w.model->player().clock().sourceTime() >= 29; }));
        saveShot(s.view, QStringLiteral("32-window-narrow-seekbar"));
        w.model->player().stop();
    }

    void stripHandleSnapsToThePreviousBlock()
    {
        WindowFixture w;
        aMinuteOfShow(w);
        Screen s(w);
        auto* list = s.find<BlockListView>();
        QVERIFY(list);
        auto& strip = static_cast<BlockWaveformStrip&>(list->strip());
        const TranscriptBlock second = w.document.project().blocks.at(1); // 10–19, previous ends 9
        const int row = list->listModel().rowOfBlock(second.id);
        QVERIFY(QTest::qWaitFor([&] {
            const auto win = strip.windowOf(second.id);
            return win && !win->peaks.isEmpty();
        }));
        const auto win = *strip.windowOf(second.id);
        const QRect r
            = list->delegate().geometry(list->rowRect(row), list->listModel().rowValues(row)).strip;
        const auto xAt = [&](double t) {
            return r.left() + (t - win.start) / (win.end - win.start) * r.width();
        };
        const QPointF handle(std::round(xAt(10.0)), r.center().y());
        const QPointF near(std::round(xAt(9.08)), r.center().y());
        auto* viewport = list->viewport();
        const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
            QMouseEvent e(
                type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(viewport, &e);
        };
        mouse(QEvent::MouseButtonPress, handle, Qt::LeftButton);
        mouse(QEvent::MouseMove, near, Qt::LeftButton);
        QVERIFY(strip.edgeZoom() && strip.edgeZoom()->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return !strip.zoomPeaks().isEmpty(); }));
        saveShot(s.view, QStringLiteral("33-window-strip-snap"));
        mouse(QEvent::MouseButtonRelease, near, Qt::NoButton);
        QCOMPARE(w.document.project().blocks.at(1).start, 9.0);
        saveShot(s.view, QStringLiteral("34-window-strip-snapped"));
    }

    // An MP3 added while playing at 42.5 s starts there; then it is moved, resized,
    // deleted and restored by the toast.
    void musicClipLife()
    {
        WindowFixture w;
        aMinuteOfShow(w);
        Screen s(w);
        auto* lane = s.find<BGMLaneView>();
        QVERIFY(lane && lane->isVisible());
        saveShot(s.view, QStringLiteral("35-window-empty-lane"));
        const QString song = w.dir.filePath(QStringLiteral("song.mp3"));
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=330:sample_rate=44100:duration=20"), song }));

        w.model->seekAndPlay(40);
        QVERIFY(w.model->player().isPlaying());
        w.model->player().clock().setTimes(42.5, 42.5);
        auto added = lane->controller().importFromFile({ song });
        QVERIFY(!lane->addButton()->isEnabled()); // waits for the conversion
        QVERIFY(testsupport::waitFor(added));
        QVERIFY(lane->addButton()->isEnabled());
        QCOMPARE(w.document.project().bgm.size(), 1);
        const BGMClip clip = w.document.project().bgm.at(0);
        QCOMPARE(clip.startTime, 42.5);
        QCOMPARE(clip.fileName, QStringLiteral("bgm-song.wav"));
        w.model->player().stop();
        QVERIFY(QTest::qWaitFor([&] { return lane->barOf(clip.id) != nullptr; }));
        saveShot(s.view, QStringLiteral("36-window-music-added"));

        BGMClipBar* bar = lane->barOf(clip.id);
        const auto drag = [](QWidget* target, QPoint from, QPoint to) {
            const QPoint origin = target->mapToGlobal(QPoint(0, 0));
            const auto sendAt = [&](QEvent::Type type, QPoint global, Qt::MouseButtons held) {
                QMouseEvent e(type, QPointF(target->mapFromGlobal(global)), QPointF(global),
                    Qt::LeftButton, held, Qt::NoModifier);
                QApplication::sendEvent(target, &e);
            };
            sendAt(QEvent::MouseButtonPress, origin + from, Qt::LeftButton);
            for (int i = 1; i <= 4; ++i)
                sendAt(QEvent::MouseMove, origin + from + (to - from) * i / 4, Qt::LeftButton);
            sendAt(QEvent::MouseButtonRelease, origin + to, Qt::NoButton);
        };
        const int steps = w.undo.count();
        drag(bar, QPoint(30, 15), QPoint(-70, 15));
        // The axis shrinks with the clip's end, so the scale of the last move counts.
        const double moved = w.document.project().bgm.at(0).startTime;
        QVERIFY2(moved < 42.5 - 2 && moved > 0, qPrintable(QString::number(moved)));
        QCOMPARE(w.undo.count(), steps + 1);
        bar = lane->barOf(clip.id);
        const QPoint handle = bar->resizeHitArea().center().toPoint();
        drag(bar, handle, handle - QPoint(40, 0));
        QVERIFY(w.document.project().bgm.at(0).duration < clip.duration);
        saveShot(s.view, QStringLiteral("37-window-music-moved-resized"));
        w.undo.undo();
        QCOMPARE(w.document.project().bgm.at(0).duration, clip.duration);
        w.undo.redo();

        lane->barOf(clip.id)->presentSettings();
        auto* settings = lane->barOf(clip.id)->settings();
        QVERIFY(settings);
        saveShot(
            *lane->barOf(clip.id)->settingsPopover(), QStringLiteral("38-window-music-settings"));
        settings->deleteClip();
        QVERIFY(w.document.project().bgm.isEmpty());
        QCOMPARE(w.toast.current()->text, QStringLiteral("BGM を削除しました"));
        QTest::qWait(400); // the toast slides in (pictures only)
        saveShot(s.view, QStringLiteral("39-window-music-deleted-toast"));
        w.toast.current()->action();
        QCOMPARE(w.document.project().bgm.size(), 1);
        QCOMPARE(w.document.project().bgm.at(0).id, clip.id);
        QVERIFY(QTest::qWaitFor([&] { return lane->barOf(clip.id) != nullptr; }));
        saveShot(s.view, QStringLiteral("40-window-music-restored"));
    }
};

QUILTRA_TEST_MAIN(EditorLanesTest)
#include "tst_EditorLanes.moc"
