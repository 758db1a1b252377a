#include "design/LayerGeometry.h"
#include "design/TopicTitles.h"
#include "support/TestMain.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace
{

bool near(const QRectF& a, const QRectF& b, double tolerance = 1e-3)
{
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance
        && std::abs(a.width() - b.width()) < tolerance
        && std::abs(a.height() - b.height()) < tolerance;
}

QString text(const QRectF& r)
{
    return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

TranscriptBlock block(const QString& id, double start, double end, bool deleted = false)
{
    TranscriptBlock b;
    b.id = id;
    b.start = start;
    b.end = end;
    b.isDeleted = deleted;
    return b;
}

BlockGroup chapter(const QString& title, const QList<QString>& ids)
{
    BlockGroup g;
    g.title = title;
    g.blockIDs = ids;
    return g;
}

} // namespace

Q_DECLARE_METATYPE(NormRect)

class TestLayerGeometry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void placement_data()
    {
        QTest::addColumn<QSizeF>("content");
        QTest::addColumn<NormRect>("crop");
        QTest::addColumn<NormRect>("dest");
        QTest::addColumn<bool>("contain");
        QTest::addColumn<QRectF>("source");
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<QRectF>("visible");
        const NormRect whole;
        QTest::newRow("16:9 contained in a square")
            << QSizeF(1920, 1080) << whole << whole << true << QRectF(0, 0, 1920, 1080)
            << QRectF(0, 218.75, 1000, 562.5) << QRectF(0, 218.75, 1000, 562.5);
        QTest::newRow("16:9 filling a square")
            << QSizeF(1920, 1080) << whole << whole << false << QRectF(0, 0, 1920, 1080)
            << QRectF(-388.888889, 0, 1777.777778, 1000) << QRectF(0, 0, 1000, 1000);
        // The crop is taken first, then fitted: only the cropped half shows.
        QTest::newRow("contain crops first")
            << QSizeF(1000, 1000) << NormRect { 0.5, 0, 0.5, 1 } << whole << true
            << QRectF(500, 0, 500, 1000) << QRectF(250, 0, 500, 1000) << QRectF(250, 0, 500, 1000);
        // A 16:9 crop in a 1:2 rectangle covers it, centred on the crop's centre.
        QTest::newRow("crop of another shape fills around its centre")
            << QSizeF(1920, 1080) << NormRect { 0.25, 0.25, 0.5, 0.5 } << NormRect { 0, 0, 0.5, 1 }
            << false << QRectF(480, 270, 960, 540) << QRectF(-638.888889, 0, 1777.777778, 1000)
            << QRectF(0, 0, 500, 1000);
        QTest::newRow("zero crop keeps its centre, twenty times at most")
            << QSizeF(100, 100) << NormRect { 0.5, 0.5, 0, 0 } << whole << false
            << QRectF(47.5, 47.5, 5, 5) << QRectF(0, 0, 1000, 1000) << QRectF(0, 0, 1000, 1000);
        QTest::newRow("tiny dest keeps one unit")
            << QSizeF(100, 100) << whole << NormRect { 0.5, 0.5, 0.0001, 0 } << false
            << QRectF(0, 0, 100, 100) << QRectF(500, 500, 1, 1) << QRectF(500, 500, 1, 1);
        QTest::newRow("no area") << QSizeF(0, 1080) << whole << whole << true << QRectF()
                                 << QRectF() << QRectF();
    }
    void placement()
    {
        QFETCH(QSizeF, content);
        QFETCH(NormRect, crop);
        QFETCH(NormRect, dest);
        QFETCH(bool, contain);
        QFETCH(QRectF, source);
        QFETCH(QRectF, target);
        QFETCH(QRectF, visible);
        const layergeometry::Placement p
            = layergeometry::place(content, crop, dest, contain, 0, QSizeF(1000, 1000));
        QVERIFY2(near(p.source, source), qPrintable(text(p.source)));
        QVERIFY2(near(p.target, target), qPrintable(text(p.target)));
        QVERIFY2(near(p.visible, visible), qPrintable(text(p.visible)));
    }

    void cornerRadius_data()
    {
        QTest::addColumn<bool>("contain");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("radius");
        // dest 500 × 1000 of a 1000 × 1000 frame; a 16:9 picture fitted is 500 × 281.25.
        QTest::newRow("fraction of dest's shorter side") << false << 0.1 << 50.0;
        QTest::newRow("square corners") << false << 0.0 << 0.0;
        QTest::newRow("at most half of what shows") << true << 0.8 << 140.625;
        QTest::newRow("negative is none") << false << -1.0 << 0.0;
    }
    void cornerRadius()
    {
        QFETCH(bool, contain);
        QFETCH(double, fraction);
        QFETCH(double, radius);
        const layergeometry::Placement p = layergeometry::place(QSizeF(1920, 1080), NormRect {},
            NormRect { 0, 0, 0.5, 1 }, contain, fraction, QSizeF(1000, 1000));
        QVERIFY2(
            std::abs(p.cornerRadius - radius) < 1e-6, qPrintable(QString::number(p.cornerRadius)));
    }

    void drawsOnlyTheRoundedVisiblePart()
    {
        QImage frame(200, 200, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::black);
        QImage picture(100, 100, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::red);
        // Contained in a wide rectangle: strips left and right stay black, corners round.
        const layergeometry::Placement p = layergeometry::place(
            picture.size(), NormRect {}, NormRect { 0, 0.25, 1, 0.5 }, true, 0.2, frame.size());
        QPainter painter(&frame);
        layergeometry::draw(painter, picture, picture.size(), p, 0, 1);
        painter.end();
        QCOMPARE(frame.pixelColor(20, 100), QColor(Qt::black));
        QCOMPARE(frame.pixelColor(100, 100), QColor(Qt::red));
        QCOMPARE(frame.pixelColor(51, 51), QColor(Qt::black)); // cut corner
        QCOMPARE(frame.pixelColor(70, 70), QColor(Qt::red));
    }

    void fitFromTheExportSheet()
    {
        VideoDesign design;
        QVERIFY(!layergeometry::videoContain(design, VideoExportOptions::Layout::Fill));
        QVERIFY(layergeometry::videoContain(design, VideoExportOptions::Layout::Fit));
        design.video.contain = true;
        QVERIFY(layergeometry::videoContain(design, VideoExportOptions::Layout::Fill));
    }

    void topicTitles_data()
    {
        QTest::addColumn<bool>("alwaysOn");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<double>>("starts");
        QTest::addColumn<QList<double>>("ends");
        QTest::addColumn<QStringList>("canvas"); // at recording times 3.9, 5.5, 10.0; "" none
        // Blocks A 0–4, B 4–5 (deleted), C 5–6, D 6–12; edited: A 0–4, C 4–5, D 5–11.
        QTest::newRow("held titles end at the next")
            << false << QStringList { QStringLiteral("一"), QStringLiteral("二") }
            << QList<double> { 0, 4 } << QList<double> { 3.5, 7.5 }
            << QStringList { QString(), QStringLiteral("二"), QString() };
        QTest::newRow("always on: to the next, the last to the end")
            << true << QStringList { QStringLiteral("一"), QStringLiteral("二") }
            << QList<double> { 0, 4 } << QList<double> { 4, 11 }
            << QStringList { QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("二") };
    }
    void topicTitles()
    {
        QFETCH(bool, alwaysOn);
        QFETCH(QStringList, titles);
        QFETCH(QList<double>, starts);
        QFETCH(QList<double>, ends);
        QFETCH(QStringList, canvas);
        const TranscriptBlockList blocks
            = { block(QStringLiteral("A"), 0, 4), block(QStringLiteral("B"), 4, 5, true),
                  block(QStringLiteral("C"), 5, 6), block(QStringLiteral("D"), 6, 12) };
        const QList<BlockGroup> groups = { chapter(QStringLiteral("一"), { QStringLiteral("A") }),
            // Its first block is deleted: the title starts with C.
            chapter(QStringLiteral("二"), { QStringLiteral("B"), QStringLiteral("C") }),
            // Same first kept block as "二": the first listed wins.
            chapter(QStringLiteral("三"), { QStringLiteral("C") }),
            chapter(QStringLiteral("空"), {}), chapter(QString(), { QStringLiteral("D") }) };
        TopicTitleStyle style;
        style.enabled = true;
        style.alwaysOn = alwaysOn;
        style.holdSeconds = 3.5;
        const QList<EditSpan> timeline = editTimeline(blocks, 44100);
        const QList<topictitles::Span> spans
            = topictitles::spans(blocks, timeline, 44100, groups, style, 11);
        QCOMPARE(spans.size(), titles.size());
        for (qsizetype i = 0; i < spans.size(); ++i) {
            QCOMPARE(spans[i].title, titles[i]);
            QVERIFY(std::abs(spans[i].start - starts[i]) < 1e-9);
            QVERIFY(std::abs(spans[i].end - ends[i]) < 1e-9);
        }
        // The canvas shows the same titles at the same moments of the edited show.
        const QList<double> sourceTimes { 3.9, 5.5, 10.0 };
        for (qsizetype i = 0; i < sourceTimes.size(); ++i) {
            const std::optional<QString> shown
                = topictitles::titleAtSourceTime(blocks, groups, style, sourceTimes[i]);
            QCOMPARE(shown.value_or(QString()), canvas[i]);
        }
    }
};

QUILTRA_TEST_MAIN(TestLayerGeometry)

#include "tst_LayerGeometry.moc"
