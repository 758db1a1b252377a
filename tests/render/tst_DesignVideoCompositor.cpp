#include "render/DesignVideoCompositor.h"
#include "support/TestMain.h"

#include <cmath>

using Instruction = DesignCompositionInstruction;

namespace
{

QImage solid(int w, int h, const QColor& colour)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

Instruction::Focus segment(double start, double end, NormRect crop, int track = 0)
{
    Instruction::Focus f;
    f.start = start;
    f.end = end;
    f.crop = crop;
    f.trackID = track;
    return f;
}

} // namespace

class TestDesignVideoCompositor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placement_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<bool>("contain");
        QTest::addColumn<QRectF>("target");
        QTest::newRow("16:9 contained in a square")
            << QSizeF(1920, 1080) << true << QRectF(0, 218.75, 1000, 562.5);
        QTest::newRow("16:9 filling a square")
            << QSizeF(1920, 1080) << false << QRectF(-388.888889, 0, 1777.777778, 1000);
        QTest::newRow("no area") << QSizeF(0, 1080) << true << QRectF();
    }
    void placement()
    {
        QFETCH(QSizeF, picture);
        QFETCH(bool, contain);
        QFETCH(QRectF, target);
        const auto p = DesignVideoCompositor::place(picture, {}, {}, contain, 1000, 1000);
        QVERIFY2(std::abs(p.target.x() - target.x()) < 1e-3
                && std::abs(p.target.y() - target.y()) < 1e-3
                && std::abs(p.target.width() - target.width()) < 1e-3
                && std::abs(p.target.height() - target.height()) < 1e-3,
            qPrintable(QStringLiteral("%1 %2 %3 %4")
                           .arg(p.target.x())
                           .arg(p.target.y())
                           .arg(p.target.width())
                           .arg(p.target.height())));
    }

    void focusOverTime_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("track");
        const double a = 0.0;
        const double b = 0.4;
        QTest::newRow("before the first: the first crop") << -1.0 << a << 0;
        QTest::newRow("at a segment's end: the next one") << 2.0 << a << 2;
        QTest::newRow("gap: the first crop") << 4.5 << a << 0;
        QTest::newRow("glide halfway") << 5.175 << b / 2 << 2;
        QTest::newRow("glide done") << 5.35 << b << 2;
        QTest::newRow("after the last: the last") << 99.0 << b << 2;
    }
    void focusOverTime()
    {
        QFETCH(double, t);
        QFETCH(double, x);
        QFETCH(int, track);
        Instruction instruction;
        instruction.transition = 0.35;
        instruction.focusSegments = { segment(0, 2, { 0.0, 0, 0.5, 0.5 }),
            segment(2, 4, { 0.0, 0, 0.5, 0.5 }, 2), segment(5, 6, { 0.4, 0, 0.5, 0.5 }, 2) };
        const auto focus = instruction.focus(t);
        QVERIFY2(std::abs(focus.crop.x - x) < 1e-9, qPrintable(QString::number(focus.crop.x)));
        QCOMPARE(focus.trackID, track);
    }

    void faceFollowingStaysInsideThePicture()
    {
        Instruction instruction;
        Instruction::Focus f = segment(0, 10, { 0.3, 0.3, 0.5, 0.4 });
        f.track = { { 1.0, 0.02, 0.5 } };
        instruction.focusSegments = { f };
        QCOMPARE(instruction.focus(5).crop.x, 0.0);
        QCOMPARE(instruction.focus(0).crop.y, 0.3); // a single point holds at all times
        f.track = { { 1.0, 0.2, 0.5 }, { 3.0, 0.6, 0.5 } };
        QCOMPARE(f.point(2.0), QPointF(0.4, 0.5));
    }

    void composesLayersInOrder()
    {
        Instruction instruction;
        instruction.videoTrackID = 1;
        instruction.background
            = Instruction::ImageLayer { solid(10, 10, Qt::green), {}, {}, 0, false, 1, 0 };
        instruction.videoDest = { 0.25, 0.25, 0.5, 0.5 };
        Instruction::VideoOverlayLayer overlay;
        overlay.trackID = 2;
        overlay.dest = { 0, 0, 0.25, 0.25 };
        overlay.opacity = 0.5;
        instruction.videoOverlays = { overlay };
        Instruction::ImageLayer item { solid(10, 10, Qt::white), {}, { 0.75, 0.75, 0.25, 0.25 }, 0,
            false, -1, 0 };
        instruction.foregroundItems = { item };
        CompositionRequest request;
        request.sources.insert(1, solid(100, 100, Qt::red));
        request.sources.insert(2, solid(100, 100, Qt::blue));
        const QImage frame = DesignVideoCompositor::composeFrame(request, 200, 200, instruction);
        QVERIFY(near(frame.pixelColor(100, 100), Qt::red));
        QVERIFY(near(frame.pixelColor(150, 20), Qt::green));
        QVERIFY(near(frame.pixelColor(20, 20), QColor(0, 128, 128), 4)); // half blue over green
        QVERIFY(near(frame.pixelColor(180, 180), Qt::green)); // opacity −1: invisible
    }

    void missingCameraFallsBackToTheMainVideo()
    {
        Instruction instruction;
        instruction.videoTrackID = 1;
        instruction.focusSegments = { segment(0, 10, { 0.5, 0, 0.5, 1 }, 3) };
        CompositionRequest request;
        QImage main = solid(100, 100, Qt::red);
        for (int y = 0; y < 100; ++y)
            for (int x = 50; x < 100; ++x)
                main.setPixelColor(x, y, Qt::yellow);
        request.sources.insert(1, main);
        request.time = 1;
        const QImage frame = DesignVideoCompositor::composeFrame(request, 100, 100, instruction);
        // The segment's crop (right half) of the main video.
        QVERIFY(near(frame.pixelColor(10, 50), Qt::yellow));
    }

    void rotationTurnsClockwiseAboutTheDestination()
    {
        Instruction instruction;
        instruction.videoTrackID = 1;
        QImage arrow = solid(40, 10, Qt::white); // wide bar
        instruction.foregroundItems = { { arrow, {}, { 0.3, 0.45, 0.4, 0.1 }, 0, false, 1, 90 } };
        const QImage frame
            = DesignVideoCompositor::composeFrame(CompositionRequest {}, 100, 100, instruction);
        QVERIFY(near(frame.pixelColor(50, 30), Qt::white)); // now tall
        QVERIFY(near(frame.pixelColor(35, 50), Qt::black));
    }

    void captionsEndBeforeTheirEnd()
    {
        auto caption = std::make_shared<DesignCompositionCaption>();
        caption->start = 1;
        caption->end = 2;
        caption->boxW = 50;
        caption->boxH = 50;
        caption->textCI = solid(50, 50, Qt::white);
        CompositionRequest request;
        request.captions = { caption };
        Instruction instruction;
        request.time = 1.5;
        QVERIFY(near(
            DesignVideoCompositor::composeFrame(request, 100, 100, instruction).pixelColor(10, 10),
            Qt::white));
        request.time = 2.0;
        QVERIFY(near(
            DesignVideoCompositor::composeFrame(request, 100, 100, instruction).pixelColor(10, 10),
            Qt::black));
    }
};

QUILTRA_TEST_MAIN(TestDesignVideoCompositor)
#include "tst_DesignVideoCompositor.moc"
