/*
 * Drives the waveform view and the seek bar in a real window with hand-made mouse events and clock
 * times. A Screen writes a 60 s recording, builds both views on one PlaybackClock and gathers
 * their seeks in one list. Loading happens in the background, so tests that need peaks must wait
 * for loaded() before they press or read anything. The views are 1000 wide for 60 s, so x = 500
 * stands for 30 s throughout. Other tests cover the playhead, reloading a changed file and
 * repainting after a theme change.
 */
#include "audio/PlaybackClock.h"
#include "editor/blocks/PeakCache.h"
#include "editor/lanes/ScrubZoomView.h"
#include "editor/lanes/SeekBarView.h"
#include "editor/lanes/WaveformView.h"
#include "platform/AudioFileFormat.h"
#include "platform/AudioFileWriter.h"
#include "platform/Defaults.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

namespace
{

// Does nothing unless the environment variable names a folder, so ordinary runs write no pictures.
void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// seconds of mono 8 kHz audio at a level that rises and falls, so the bars show.
void writeRecording(const QString& path, double seconds, float level = 0.4f)
{
    const qint64 frames = qint64(seconds * 8000);
    std::vector<float> samples(frames);
    for (qint64 i = 0; i < frames; ++i) {
        // Moves between 0 and 1, with a full swing about every 7 s.
        const double envelope = 0.5 + 0.5 * std::sin(double(i) / 8000 * 0.9);
        // The sign flips every 7 frames, so the magnitude follows level times envelope and a lower
        // level lowers the peaks in proportion.
        samples[i] = float(level * envelope * ((i / 7) % 2 ? 1 : -1));
    }
    AudioFileWriter writer(path, AudioFileFormat::wavFloat(8000, 1));
    const float* channels[] = { samples.data() };
    writer.write(channels, frames);
    writer.close();
}

// Delivers a left-button event directly, with a time stamp chosen by the test. A press can so be
// held for 500 ms by the stamps alone, without waiting.
void send(QWidget* target, QEvent::Type type, QPointF at, ulong timestamp)
{
    // The buttons of an event are those down after it, so a release reports none.
    const Qt::MouseButtons held
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(target, &event);
}

// The views in a window of their own, 1000 points wide.
struct Screen {
    // Members are built in this order and destroyed in reverse. The folder comes first because
    // defaults and path take their file names from it, and it must outlast them.
    QTemporaryDir dir;
    Defaults defaults { dir.filePath(QStringLiteral("defaults.json")) };
    ThemeManager themes { defaults };
    // Declared before the window so that it outlives the views, which are the window's children
    // and work with this clock.
    PlaybackClock clock;
    QWidget window;
    WaveformView* waveform = nullptr;
    SeekBarView* seekBar = nullptr;
    // Seeks from both views, in order of arrival.
    QList<double> seeks;
    QString path = dir.filePath(QStringLiteral("main.wav"));

    explicit Screen(bool withFile = true)
    {
        // The cache is shared by the whole process, so peaks from an earlier test must not be
        // there to answer this one.
        PeakCache::shared().clear();
        if (withFile)
            writeRecording(path, 60);
        window.resize(1000, 180);
        auto* column = new QVBoxLayout(&window);
        // No side margins, so the 1000-wide views fill the 1000-wide window exactly.
        column->setContentsMargins(0, 40, 0, 10);
        waveform = new WaveformView(clock, 20, &window);
        waveform->setFixedSize(1000, 88);
        waveform->onSeek = [this](double t) { seeks.append(t); };
        column->addWidget(waveform);
        seekBar = new SeekBarView(clock, &window);
        seekBar->setFixedWidth(1000);
        seekBar->onSeek = [this](double t) { seeks.append(t); };
        column->addWidget(seekBar);
        new OrvantaThemeRoot(&window, themes);
        Marker topic;
        topic.kind = MarkerKind::Topic;
        topic.time = 12;
        Marker clap;
        clap.kind = MarkerKind::Clap;
        clap.time = 40;
        waveform->setMarkers({ topic, clap });
        seekBar->setMarkers({ topic, clap });
        // Without a recording the path is set all the same, and names a file that doesn't exist.
        waveform->setFilePath(path);
        seekBar->setFilePath(path);
        window.show();
    }
    // Runs the event loop until both views know their length, and returns false if the wait times
    // out.
    bool loaded() const
    {
        return QTest::qWaitFor(
            [this] { return waveform->duration() > 0 && seekBar->duration() > 0; });
    }
};

} // namespace

// Each test builds its own Screen, so no view, clock or seek list carries over from one to the
// next.
class WaveformViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadsTheWholeFile()
    {
        Screen s;
        QVERIFY(s.loaded());
        // 60 s at 8 kHz is 480,000 frames, which 2400 buckets divide evenly at 200 frames each.
        QCOMPARE(s.waveform->peaks().size(), 2400);
        QCOMPARE(s.waveform->duration(), 60.0);
        QCOMPARE(s.seekBar->duration(), 60.0);
        // Puts the playhead at 21 s for the picture; nothing is checked after it.
        s.clock.setTimes(21, 21);
        saveShot(s.window, QStringLiteral("01-waveform-and-seekbar"));
    }

    // Presses: a click seeks where it lands, a quick drag where it ends, a held
    // press scrubs 20 s across the full width from the time under the press.
    void presses_data()
    {
        QTest::addColumn<double>("pressX");
        QTest::addColumn<int>("moveAfterMs");
        QTest::addColumn<double>("moveX");
        QTest::addColumn<double>("seek");
        // A delay of -1 means no move is sent. 250 of 1000 across 60 s is 15 s.
        QTest::newRow("click") << 250.0 << -1 << 0.0 << 15.0;
        QTest::newRow("drag released within 0.35 s") << 100.0 << 200 << 300.0 << 18.0;
        // A scrub needs a hold longer than 0.35 s, so at exactly 350 ms the seek still goes to the
        // end of the drag, 300 of 1000 or 18 s.
        QTest::newRow("held 0.35 s exactly is no scrub") << 100.0 << 350 << 300.0 << 18.0;
        // The press is at 30 s, and 50 of 1000 across a 20 s span adds 1 s.
        QTest::newRow("press at 30 s, hold 0.5 s, move 50 of 1000")
            << 500.0 << 500 << 550.0 << 31.0;
        // The press is at 3 s and moving 950 to the left takes off 19 s. The result, -16 s, is
        // held at 0.
        QTest::newRow("scrub left of 0 holds at 0") << 50.0 << 500 << -900.0 << 0.0;
        // The press is at 59.4 s and moving 1000 adds 20 s. The result, 79.4 s, is held at 60.
        QTest::newRow("scrub past the end holds at the end") << 990.0 << 500 << 1990.0 << 60.0;
    }
    void presses()
    {
        QFETCH(double, pressX);
        QFETCH(int, moveAfterMs);
        QFETCH(double, moveX);
        QFETCH(double, seek);
        Screen s;
        QVERIFY(s.loaded());
        const ulong t0 = 100000;
        send(s.waveform, QEvent::MouseButtonPress, { pressX, 40 }, t0);
        double releaseX = pressX;
        if (moveAfterMs >= 0) {
            send(s.waveform, QEvent::MouseMove, { moveX, 40 }, t0 + ulong(moveAfterMs));
            releaseX = moveX;
        }
        // Neither the press nor the move may seek; the single seek comes with the release.
        QVERIFY(s.seeks.isEmpty());
        // Released 600 ms after the press in every row, the click included, so it is the time of
        // the move and not of the release that decides on a scrub.
        send(s.waveform, QEvent::MouseButtonRelease, { releaseX, 40 }, t0 + 600);
        QCOMPARE(s.seeks.size(), 1);
        QVERIFY(qAbs(s.seeks.first() - seek) < 1e-9);
        QVERIFY(!s.waveform->isScrubbing());
    }

    void scrubShowsTheZoomFromTheHeldPeaks()
    {
        Screen s;
        QVERIFY(s.loaded());
        send(s.waveform, QEvent::MouseButtonPress, { 500, 40 }, 1000);
        // 500 ms after the press is long enough for a scrub, and 50 to the right moves the time
        // from 30 s to 31 s.
        send(s.waveform, QEvent::MouseMove, { 550, 40 }, 1500);
        QVERIFY(s.waveform->isScrubbing());
        ScrubZoomView* zoom = s.waveform->scrubZoom();
        QVERIFY(zoom && zoom->isVisible());
        QCOMPARE(zoom->timeText(), QStringLiteral("00:00:31.0"));
        // The window reaches 10 s to either side of 31 s.
        QCOMPARE(zoom->windowStart(), 21.0);
        QCOMPARE(zoom->windowEnd(), 41.0);
        QCOMPARE(zoom->peaks().size(), 800); // a third of the held peaks
        QCOMPARE(zoom->width(), 360);
        saveShot(s.window, QStringLiteral("02-waveform-scrub"));
        send(s.waveform, QEvent::MouseButtonRelease, { 550, 40 }, 1600);
        // The zoom is hidden at the release but must still exist, as the pointer taken above is
        // used again.
        QVERIFY(!zoom->isVisible());
        QCOMPARE(s.seeks, QList<double> { 31.0 });
    }

    void zoomWindows_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("count");
        // Centred on 5 s the window would start at -5 s. It is moved to start at 0 and keeps its
        // full 20 s.
        QTest::newRow("t 5") << 5.0 << 100.0 << 0.0 << 20.0 << 20;
        // Here 85 to 105 s is cut at the end of the file, so 15 s remain and t keeps its place 10
        // s from the start.
        QTest::newRow("t 95 of 100: shorter, not shifted") << 95.0 << 100.0 << 85.0 << 100.0 << 15;
        QTest::newRow("t 50") << 50.0 << 100.0 << 40.0 << 60.0 << 20;
    }
    void zoomWindows()
    {
        QFETCH(double, t);
        QFETCH(double, duration);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(int, count);
        // 100 peaks over 100 s make one peak per second. Each holds its own index, so the first
        // value of a slice tells the second it starts at.
        QList<float> peaks(100);
        for (int i = 0; i < 100; ++i)
            peaks[i] = float(i);
        const auto slice = WaveformView::zoomSlice(peaks, duration, t, 20);
        QCOMPARE(slice.start, start);
        QCOMPARE(slice.end, end);
        QCOMPARE(slice.peaks.size(), count);
        QCOMPARE(slice.peaks.first(), float(start));
    }

    void playheadFollowsTheClockAlone()
    {
        Screen s;
        QVERIFY(s.loaded());
        WaveformPlayhead* playhead = s.waveform->playhead();
        s.clock.setTimes(0, 0);
        // At time 0 there is no line at all, rather than one at x = 0.
        QVERIFY(!playhead->lineX());
        QVERIFY(playhead->isHidden());
        s.clock.setTimes(30, 30);
        // 30 of 60 s across 1000.
        QCOMPARE(*playhead->lineX(), 500.0);
        QVERIFY(playhead->isVisible());
        // The playhead is a thin child: a tick repaints only its few pixels.
        QVERIFY(playhead->width() < 20);
        // The geometry is in the waveform's coordinates, so the thin child itself must have moved
        // to the line.
        QVERIFY(playhead->geometry().contains(500, 40));
        s.clock.setTimes(60, 60);
        // lineX is the target and changes at once; drawnX is where the line is painted.
        QCOMPARE(*playhead->lineX(), 1000.0);
        // The line glides there over 0.1 s rather than jumping.
        QCOMPARE(playhead->drawnX(), std::optional<double>(500.0));
        // Runs the event loop so that the glide can advance, and tries again until it arrives.
        QTRY_COMPARE(playhead->drawnX(), std::optional<double>(1000.0));
        // x = 1000 lies just past the view's last pixel, so the playhead must be allowed to reach
        // over the right edge.
        QVERIFY(playhead->geometry().contains(1000, 40));
    }

    void unreadableRecordingRetriesAtTheNextShowing()
    {
        Screen s(false);
        QFile text(s.path);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a recording");
        text.close();
        QSignalSpy loaded(s.waveform, &WaveformView::peaksLoaded);
        s.waveform->setFilePath(s.path);
        // wait() sees only signals that arrive while it runs, so the count covers one that came
        // before. The signal is expected for a failed load too.
        QVERIFY(loaded.wait() || loaded.count() > 0);
        QVERIFY(s.waveform->peaks().isEmpty());
        QCOMPARE(s.waveform->duration(), 0.0);
        // Nothing reacts to a press while nothing is loaded.
        send(s.waveform, QEvent::MouseButtonPress, { 300, 40 }, 10);
        send(s.waveform, QEvent::MouseButtonRelease, { 300, 40 }, 20);
        QVERIFY(s.seeks.isEmpty());

        QFile::remove(s.path);
        writeRecording(s.path, 60);
        // The path is not set again; hiding and showing the view is what has to start the new
        // load.
        s.waveform->hide();
        s.waveform->show();
        QVERIFY(QTest::qWaitFor([&] { return s.waveform->duration() == 60.0; }));
        QCOMPARE(s.waveform->peaks().size(), 2400);
    }

    void fileRewrittenInPlaceShowsNewPeaks()
    {
        Screen s;
        QVERIFY(s.loaded());
        // Peak 100 lies at 2.5 s, where the envelope is about 0.89. It is about 0.36 at level 0.4
        // and about 0.09 after the rewrite at 0.1.
        const float before = s.waveform->peaks().at(100);
        writeRecording(s.path, 60, 0.1f);
        s.waveform->hide();
        s.waveform->show();
        // The list is read at index 100 on each try, so the old peaks have to stay until the new
        // ones replace them.
        QVERIFY(QTest::qWaitFor([&] { return s.waveform->peaks().at(100) != before; }));
        QVERIFY(s.waveform->peaks().at(100) < before);
    }

    void seekBarDragsAndClicks()
    {
        Screen s;
        QVERIFY(s.loaded());
        QTest::mousePress(s.seekBar, Qt::LeftButton, {}, QPoint(200, 15));
        // 200 of 1000 across 60 s is 12 s; the drag time is set by the press alone, before any
        // move.
        QCOMPARE(*s.seekBar->dragTime(), 12.0);
        QTest::mouseMove(s.seekBar, QPoint(500, 15));
        // Built by hand so that the event itself says the left button is held during the move.
        QMouseEvent move(QEvent::MouseMove, QPointF(500, 15),
            s.seekBar->mapToGlobal(QPointF(500, 15)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(s.seekBar, &move);
        QCOMPARE(*s.seekBar->dragTime(), 30.0);
        QVERIFY(s.seekBar->dragLabel() && s.seekBar->dragLabel()->isVisible());
        // Dragging shows only the time and its label; the seek waits for the release.
        QVERIFY(s.seeks.isEmpty());
        saveShot(s.window, QStringLiteral("03-seekbar-drag"));
        QTest::mouseRelease(s.seekBar, Qt::LeftButton, {}, QPoint(500, 15));
        QCOMPARE(s.seeks, QList<double> { 30.0 });
        QVERIFY(!s.seekBar->dragTime());
        QVERIFY(!s.seekBar->dragLabel()->isVisible());
    }

    void seekBarLabelStaysInside_data()
    {
        QTest::addColumn<double>("knob");
        QTest::addColumn<double>("x");
        // In the middle the label starts 28 to the left of the knob. The same offset would give
        // -18 at 10 and 972 at 1000, so the ends are held at 0 and 940.
        QTest::newRow("knob at 10") << 10.0 << 0.0;
        QTest::newRow("knob at the end") << 1000.0 << 940.0;
        QTest::newRow("knob in the middle") << 500.0 << 472.0;
    }
    void seekBarLabelStaysInside()
    {
        QFETCH(double, knob);
        QFETCH(double, x);
        QCOMPARE(SeekBarView::labelX(knob, 1000), x);
    }

    void seekBarWithoutFileDoesNothing()
    {
        Screen s(false);
        QTest::mouseClick(s.seekBar, Qt::LeftButton, {}, QPoint(500, 15));
        QVERIFY(s.seeks.isEmpty());
        // With no length loaded there is nothing to divide by, and progress stays at 0.
        QCOMPARE(s.seekBar->progress(), 0.0);
    }

    // The drawn waveform is kept between paints; another theme must not leave it in
    // the colours of the one before.
    void anotherThemeRedrawsTheWaveform_data()
    {
        QTest::addColumn<ThemeID>("theme");
        QTest::newRow("candy") << ThemeID::candy;
        QTest::newRow("zorvai") << ThemeID::zorvai;
    }
    void anotherThemeRedrawsTheWaveform()
    {
        QFETCH(ThemeID, theme);
        Screen s;
        QVERIFY(s.loaded());
        // Grabbing paints the waveform once in the first theme, so there is a kept drawing that
        // the theme change has to replace.
        const QColor before = s.waveform->grab().toImage().pixelColor(500, 2);
        s.themes.setThemeID(theme);
        // The inset fill of the new theme over the window's background.
        const QColor inset = colors::themeInsetFill();
        // Read after the switch, like the inset fill, so both colours belong to the new theme.
        const QColor under = s.window.palette().color(QPalette::Window);
        const double a = inset.alphaF();
        // The fill is translucent, so its share is its alpha: 200 over 100 at alpha 0.25 gives
        // 125.
        const auto mix = [a](int top, int bottom) { return top * a + bottom * (1 - a); };
        const QColor expected = QColor::fromRgbF(float(mix(inset.red(), under.red()) / 255),
            float(mix(inset.green(), under.green()) / 255),
            float(mix(inset.blue(), under.blue()) / 255));
        const QColor after = s.waveform->grab().toImage().pixelColor(500, 2);
        saveShot(s.window, QStringLiteral("waveform-") + themeid::rawValue(theme));
        QVERIFY(after != before);
        // Each channel may be 3 steps off, which leaves room for rounding in the blend and the
        // painting.
        QVERIFY2(std::abs(after.red() - expected.red()) <= 3
                && std::abs(after.green() - expected.green()) <= 3
                && std::abs(after.blue() - expected.blue()) <= 3,
            qPrintable(after.name() + QStringLiteral(" for ") + expected.name()));
        // The colour functions take no theme argument, so the choice is shared state; it is set
        // back to green for the tests that follow.
        s.themes.setThemeID(ThemeID::green);
    }
};

QUILTRA_TEST_MAIN(WaveformViewTest)
#include "tst_WaveformView.moc"
