#include "editor/DraggableFABCluster.h"
#include "editor/JogWheel.h"
#include "editor/MediaIntake.h"
#include "editor/PlayheadEdits.h"
#include "editor/TopicSideDrawer.h"
#include "model/Marker.h"
#include "support/TestMain.h"

#include <QTest>

namespace
{

TranscriptBlock block(double start, double end, const QString& text = {},
    BlockKind kind = BlockKind::Speech, bool deleted = false)
{
    TranscriptBlock b;
    b.start = start;
    b.end = end;
    b.text = text;
    b.kind = kind;
    b.isDeleted = deleted;
    return b;
}

Marker marker(double time)
{
    Marker m;
    m.time = time;
    return m;
}

} // namespace

class PlayheadEditsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void playheadBlocks()
    {
        const TranscriptBlockList blocks { block(0, 2, {}, BlockKind::Speech, true),
            block(2, 3, {}, BlockKind::Sound), block(3, 6), block(5, 8, {}, BlockKind::Silence) };
        // Inside a deleted block: the next playable block from its start.
        const auto start = playbackStart(blocks, 1.0);
        QVERIFY(start);
        QCOMPARE(start->first.start, 3.0);
        QCOMPARE(start->second, 0.0);
        QCOMPARE(playbackStart(blocks, 4.5)->second, 1.5);
        QVERIFY(!playbackStart(blocks, 8.0));
        QCOMPARE(splittableBlockAt(blocks, 3.05).has_value(), false);
        QCOMPARE(splittableBlockAt(blocks, 3.2)->start, 3.0);
        QCOMPARE(splittableBlockAt(blocks, 7.0)->start, 5.0); // a silence block qualifies
        QVERIFY(!splittableBlockAt(blocks, 2.5)); // sound blocks do not
        // Speech wins over an overlapping silence; silence alone is current.
        QCOMPARE(*currentBlockAt(blocks, 5.5), blocks[2].id);
        QCOMPARE(*currentBlockAt(blocks, 7.0), blocks[3].id);
        QVERIFY(!currentBlockAt(blocks, 1.0));
    }

    void nudge_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("delta");
        QTest::addColumn<double>("to");
        QTest::newRow("→ from 10.05 snaps to 10.20") << 10.05 << 0.2 << 10.20;
        QTest::newRow("→ from 10.30 stays at 10.50") << 10.30 << 0.2 << 10.50;
        QTest::newRow("shift ← at 1.2 stops at 0") << 1.2 << -2.0 << 0.0;
        QTest::newRow("past the last block's end") << 59.0 << 2.0 << 60.0;
        QTest::newRow("0.12 away does not snap") << 9.68 << 0.2 << 9.88;
    }
    void nudge()
    {
        QFETCH(double, from);
        QFETCH(double, delta);
        QFETCH(double, to);
        PodProject project;
        project.blocks = { block(0, 30), block(30, 60, {}, BlockKind::Speech, true) };
        project.markers = { marker(10.0), marker(10.2) };
        QVERIFY(qAbs(nudgeTarget(project, from, delta) - to) < 1e-9);
    }

    void nudgeTiesAndEmptyProjects()
    {
        PodProject project;
        QCOMPARE(nudgeTarget(project, 5, 0.2), 0.0);
        project.blocks = { block(0, 30) };
        project.markers = { marker(10.1), marker(9.9) };
        // Equally near: the first in the stored list.
        QCOMPARE(nudgeTarget(project, 9.8, 0.2), 10.1);
    }

    void manualMarkers()
    {
        PodProject project;
        project.markers = { marker(5) };
        addManualMarker(project, 3);
        addManualMarker(project, 3);
        QCOMPARE(project.markers.size(), 3);
        QCOMPARE(project.markers[0].label, QStringLiteral("マーカー"));
        QCOMPARE(project.markers[1].time, 3.0);
        QCOMPARE(project.markers[2].time, 5.0);
        QCOMPARE(project.markers[0].kind, MarkerKind::Manual);
    }

    void cutCandidates()
    {
        PodProject project;
        project.blocks = { block(0, 1.26), block(2, 3, {}, BlockKind::Speech, true), block(3, 4) };
        const QSet<QString> ids { project.blocks[0].id, project.blocks[1].id, newRecordId() };
        QCOMPARE(roundedTenths(blocksDuration(project.blocks, ids)), 2.3);
        QCOMPARE(roundedTenths(0.25), 0.3);
        QCOMPARE(roundedTenths(qInf()), 0.0);
        markBlocksDeleted(project, ids);
        QVERIFY(project.blocks[0].isDeleted);
        QVERIFY(!project.blocks[2].isDeleted);
        QCOMPARE(project.blocks.size(), 3);
    }

    void clusterClamp_data()
    {
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QSizeF>("editor");
        QTest::addColumn<QPointF>("clamped");
        QTest::newRow("editor under 96 wide keeps x at 0")
            << QPointF(40, 0) << QSizeF(80, 600) << QPointF(0, 0);
        QTest::newRow("drag ending left of home stores 0")
            << QPointF(-30, -10) << QSizeF(1000, 800) << QPointF(0, -10);
        QTest::newRow("right and up to the limits")
            << QPointF(5000, -5000) << QSizeF(1000, 800) << QPointF(904, -580);
        QTest::newRow("down by at most 20")
            << QPointF(10, 50) << QSizeF(1000, 800) << QPointF(10, 20);
        QTest::newRow("editor under 220 high only goes down")
            << QPointF(10, -50) << QSizeF(1000, 200) << QPointF(10, 0);
        QTest::newRow("no size yet") << QPointF(-30, 99) << QSizeF(0, 0) << QPointF(-30, 99);
    }
    void clusterClamp()
    {
        QFETCH(QPointF, offset);
        QFETCH(QSizeF, editor);
        QFETCH(QPointF, clamped);
        QCOMPARE(DraggableFABCluster::clamped(offset, editor), clamped);
    }

    void jogWheelReportsItsSteps()
    {
        double total = 0;
        JogWheel wheel(DraggableFABCluster::kSecondsPerPoint, [&](double s) { total += s; });
        for (int x = 5; x <= 50; x += 5)
            wheel.handleDrag(x);
        QVERIFY(qAbs(total - 1.5) < 1e-9);
        total = 0;
        for (int x = 45; x >= 0; x -= 5)
            wheel.handleDrag(x);
        QVERIFY(qAbs(total + 1.5) < 1e-9);
        QCOMPARE(wheel.scroll(), 0.0);
        // Ticks stay 10 apart either way: the first between −20 and −10 when negative.
        QCOMPARE(JogWheel::firstTickX(23), -7.0);
        QCOMPARE(JogWheel::firstTickX(-23), -13.0);
    }

    void drawer_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("dragX");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("progress");
        QTest::newRow("closed") << false << 300.0 << 0.0 << 300.0 << 0.0;
        QTest::newRow("open") << true << 300.0 << 0.0 << 0.0 << 1.0;
        QTest::newRow("pulled in a third") << false << 300.0 << -100.0 << 200.0 << 1.0 / 3;
        QTest::newRow("open, dragged further in") << true << 300.0 << -80.0 << 0.0 << 1.0;
        QTest::newRow("closed, dragged out") << false << 300.0 << 50.0 << 300.0 << 0.0;
        QTest::newRow("zero width") << true << 0.0 << 0.0 << 0.0 << 1.0;
    }
    void drawer()
    {
        QFETCH(bool, open);
        QFETCH(double, width);
        QFETCH(double, dragX);
        QFETCH(double, offset);
        QFETCH(double, progress);
        const double o = TopicSideDrawer::offsetFor(open, width, dragX);
        QCOMPARE(o, offset);
        QVERIFY(qAbs(TopicSideDrawer::progressFor(o, width) - progress) < 1e-9);
    }

    void drawerRelease_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("p");
        QTest::addColumn<bool>("result");
        QTest::newRow("open, exactly 30 % right stays") << true << 90.0 << 180.0 << true;
        QTest::newRow("open, past 30 % closes") << true << 91.0 << 91.0 << false;
        QTest::newRow("open, flung past 60 % closes") << true << 20.0 << 181.0 << false;
        QTest::newRow("closed, exactly 30 % left stays") << false << -90.0 << -180.0 << false;
        QTest::newRow("closed, past 30 % opens") << false << -91.0 << -91.0 << true;
        QTest::newRow("closed, flung opens") << false << -10.0 << -181.0 << true;
    }
    void drawerRelease()
    {
        QFETCH(bool, open);
        QFETCH(double, t);
        QFETCH(double, p);
        QFETCH(bool, result);
        QCOMPARE(TopicSideDrawer::openAfterDrag(open, 300, t, p), result);
    }

    void clipIntakeTexts()
    {
        const QDateTime audio = QDateTime::fromMSecsSinceEpoch(1'000'000'000'000);
        QCOMPARE(MediaIntake::clipOffset(audio, 1'000'000'000 - 2.5), 2.5);
        QCOMPARE(MediaIntake::clipOffset(audio, 1'000'000'000 + 3), 0.0);
        QCOMPARE(MediaIntake::clipOffset(std::nullopt, 5), 0.0);
        QCOMPARE(MediaIntake::transferText(0.999), QStringLiteral("iPhone から取り込み中… 99%"));
        QCOMPARE(MediaIntake::transferText(0.42), QStringLiteral("iPhone から取り込み中… 42%"));
        QCOMPARE(MediaIntake::waitingText(2),
            QStringLiteral("iPhone に 2 件の未転送クリップ — 取り込む"));
    }
};

QUILTRA_TEST_MAIN(PlayheadEditsTest)
#include "tst_PlayheadEdits.moc"
