#include "BlockListFixture.h"
#include "editor/blocks/BlockListFactory.h"
#include "editor/blocks/BlockListModel.h"
#include "editor/blocks/BlockListView.h"
#include "editor/blocks/BlockRowDelegate.h"
#include "editor/blocks/BlockWaveformStrip.h"
#include "editor/blocks/PeakCache.h"
#include "editor/blocks/StripEdgeZoomView.h"
#include "editor/blocks/StripPlayhead.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"
#include "ui/TourAnchors.h"
#include "support/AudioDeviceFixtures.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

namespace
{

void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Three speech blocks with gaps: 1–4, 5–9, 9.5–12 over a 20 s recording.
PodProject threeBlocks()
{
    PodProject p;
    Track t;
    t.fileName = QStringLiteral("main.wav");
    p.tracks = { t };
    p.blocks = { makeBlock(1, 4, QStringLiteral("はじめに")),
        makeBlock(5, 9, QStringLiteral("まんなかの話")),
        makeBlock(9.5, 12, QStringLiteral("おわり")) };
    return p;
}

struct Screen {
    BlockListFixture f { threeBlocks() };
    TourAnchors anchors;
    ThemeManager themes { f.defaults };
    QWidget window;
    BlockListView* view = nullptr;

    Screen()
    {
        PeakCache::shared().clear();
        f.primary = f.dir.filePath(QStringLiteral("main.wav"));
        fixtures::tone(*f.primary, 20, 220, 48000, 1, 0.3);
        window.resize(900, 520);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 100, 0, 0);
        view = new BlockListView(*f.list, &anchors, &window);
        installWaveformStrip(*view);
        layout->addWidget(view, 1);
        new OrvantaThemeRoot(&window, themes);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("window not shown");
    }
    BlockWaveformStrip& strip() const { return static_cast<BlockWaveformStrip&>(view->strip()); }
    QRect stripRect(int block) const
    {
        const int row = view->listModel().rowOfBlock(f.block(block).id);
        return view->delegate()
            .geometry(view->rowRect(row), view->listModel().rowValues(row))
            .strip;
    }
    bool peaksShown(int block) const
    {
        return QTest::qWaitFor([&] {
            const auto w = strip().windowOf(f.block(block).id);
            return w && !w->peaks.isEmpty();
        });
    }
    // The x of an edge of a block in its strip, viewport coordinates.
    double xOf(int block, double time) const
    {
        const auto w = *strip().windowOf(f.block(block).id);
        const QRect r = stripRect(block);
        return r.left() + (time - w.start) / (w.end - w.start) * r.width();
    }
    void press(QPointF at) const { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void move(QPointF at) const { mouse(QEvent::MouseMove, at, Qt::LeftButton); }
    void release(QPointF at) const { mouse(QEvent::MouseButtonRelease, at, Qt::NoButton); }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons held) const
    {
        QMouseEvent e(
            type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }
};

} // namespace

class BlockWaveformStripTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        fixtures::useTestAudioDevices(QDir::temp().filePath(QStringLiteral("unused.raw")));
    }

    void snapping_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("hasTarget");
        QTest::addColumn<double>("result");
        QTest::newRow("0.11 from the target snaps") << 4.89 << true << 5.0;
        QTest::newRow("0.12 from it keeps its own time") << 4.875 << true << 4.875;
        QTest::newRow("just past the target snaps back") << 5.05 << true << 5.0;
        QTest::newRow("no neighbour: never") << 4.99 << false << 4.99;
    }
    void snapping()
    {
        QFETCH(double, t);
        QFETCH(bool, hasTarget);
        QFETCH(double, result);
        const std::optional<double> target = hasTarget ? std::optional(5.0) : std::nullopt;
        QCOMPARE(BlockWaveformStrip::snapped(t, target, 0.12), result);
        // Exactly 0.12 away, as the threshold is strict.
        QCOMPARE(BlockWaveformStrip::snapped(5.0 + 0.125, 5.0, 0.125), 5.125);
    }

    void windowsWithContext()
    {
        Screen s;
        QVERIFY(s.peaksShown(0));
        const auto first = *s.strip().windowOf(s.f.block(0).id);
        QCOMPARE(first.start, 0.0); // 1 s of context would start before the file
        QCOMPARE(first.end, 5.0);
        // 240,000 frames in 140 bins leave a remainder: one more, partial bin.
        QCOMPARE(first.peaks.size(), 141);
        QVERIFY(s.peaksShown(1));
        QCOMPARE(s.strip().windowOf(s.f.block(1).id)->start, 4.0);
        saveShot(s.window, QStringLiteral("10-strips"));
    }

    // A start handle released near the previous block's end lands on it; the list
    // clamps and writes the trim as one step, and the window is read again.
    void startHandleSnapsToThePreviousEnd()
    {
        Screen s;
        QVERIFY(s.peaksShown(1));
        const QRect r = s.stripRect(1);
        const QPointF handle(s.xOf(1, 5.0), r.center().y());
        QVERIFY(s.strip().isHandleAt(r, { s.f.block(1), *s.f.primary }, handle));
        const double target = s.xOf(1, 4.0 + 0.06); // 0.06 s after block 1's end
        s.press(handle);
        s.move(QPointF(target, handle.y()));
        QVERIFY(s.strip().isDragging());
        QCOMPARE(*s.strip().zoomEdgeTime(), 4.0);
        StripEdgeZoomView* zoom = s.strip().edgeZoom();
        QVERIFY(zoom && zoom->isVisible());
        QCOMPARE(zoom->timeText(), QStringLiteral("00:04.00"));
        QVERIFY(QTest::qWaitFor([&] { return !s.strip().zoomPeaks().isEmpty(); }));
        saveShot(s.window, QStringLiteral("11-strip-snap-zoom"));
        const quint64 generation = s.strip().windowOf(s.f.block(1).id)->generation;
        s.release(QPointF(target, handle.y()));
        QVERIFY(!zoom->isVisible());
        QVERIFY(!s.strip().zoomEdgeTime());
        QCOMPARE(s.f.block(1).start, 4.0);
        QCOMPARE(s.f.undo.count(), 1);
        QVERIFY(QTest::qWaitFor(
            [&] { return s.strip().windowOf(s.f.block(1).id)->generation > generation; }));
        QVERIFY(s.peaksShown(1));
        QCOMPARE(s.strip().windowOf(s.f.block(1).id)->start, 3.0);
        s.f.undo.undo();
        QCOMPARE(s.f.block(1).start, 5.0);
    }

    void endHandleKeepsItsOwnTimeAwayFromTheNext()
    {
        Screen s;
        QVERIFY(s.peaksShown(1));
        const QRect r = s.stripRect(1);
        const QPointF handle(std::round(s.xOf(1, 9.0)), r.center().y());
        // 20 points left in a 6 s window 200 wide: 0.6 s, 1.1 s from the next start.
        const QPointF to = handle - QPointF(20, 0);
        s.press(handle);
        s.move(to);
        s.release(to);
        QVERIFY2(qAbs(s.f.block(1).end - (9.0 - 20 * 6.0 / r.width())) < 1e-9,
            qPrintable(QString::number(s.f.block(1).end, 'g', 17)));
    }

    void shortMovesChangeNothing()
    {
        Screen s;
        QVERIFY(s.peaksShown(1));
        const QRect r = s.stripRect(1);
        const QPointF handle(s.xOf(1, 5.0), r.center().y());
        s.press(handle);
        s.move(handle + QPointF(8, 0));
        QVERIFY(!s.strip().isDragging());
        s.release(handle + QPointF(8, 0));
        QCOMPARE(s.f.block(1).start, 5.0);
        QCOMPARE(s.f.undo.count(), 0);
        QVERIFY(!s.strip().edgeZoom() || !s.strip().edgeZoom()->isVisible());
    }

    void playheadOnlyInsideTheWindow_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("shown");
        QTest::newRow("window start") << 4.0 << true;
        QTest::newRow("window end") << 10.0 << true;
        QTest::newRow("before") << 3.99 << false;
        QTest::newRow("after") << 10.01 << false;
    }
    void playheadOnlyInsideTheWindow()
    {
        QFETCH(double, t);
        QFETCH(bool, shown);
        const auto x = StripPlayhead::position(t, 4.0, 6.0, 200);
        QCOMPARE(x.has_value(), shown);
        if (shown)
            QCOMPARE(*x, (t - 4.0) / 6.0 * 200);
    }

    void windowKeyFollowsTenths()
    {
        TranscriptBlock b = makeBlock(5.04, 9.0, {});
        const QString key = BlockWaveformStrip::windowTaskKey(b, QStringLiteral("/a/main.wav"));
        b.start = 5.09;
        QCOMPARE(BlockWaveformStrip::windowTaskKey(b, QStringLiteral("/a/main.wav")), key);
        b.start = 5.1;
        QVERIFY(BlockWaveformStrip::windowTaskKey(b, QStringLiteral("/a/main.wav")) != key);
        QVERIFY(BlockWaveformStrip::windowTaskKey(b, QStringLiteral("/b/main.wav"))
            != BlockWaveformStrip::windowTaskKey(b, QStringLiteral("/a/main.wav")));
    }
};

QUILTRA_TEST_MAIN(BlockWaveformStripTest)
#include "tst_BlockWaveformStrip.moc"
