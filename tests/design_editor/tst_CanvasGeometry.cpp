#include "design_editor/CanvasBox.h"
#include "design_editor/DesignCompositeView.h"
#include "design_editor/PlacedLayer.h"
#include "design_editor/RectHandleOverlay.h"
#include "design_editor/TextPositionHandle.h"
#include "support/TestMain.h"

#include <cmath>

using Aspect = VideoExportOptions::Aspect;
using Corner = RectHandleOverlay::Corner;

Q_DECLARE_METATYPE(NormRect)

namespace
{

bool near(double a, double b, double eps = 1e-9)
{
    return std::abs(a - b) <= eps;
}

bool near(const NormRect& a, const NormRect& b, double eps = 1e-9)
{
    return near(a.x, b.x, eps) && near(a.y, b.y, eps) && near(a.w, b.w, eps)
        && near(a.h, b.h, eps);
}

QString text(const NormRect& r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x).arg(r.y).arg(r.w).arg(r.h);
}

} // namespace

class TestCanvasGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boxFitsTheAspect_data()
    {
        QTest::addColumn<int>("aspect");
        QTest::addColumn<QSizeF>("offered");
        QTest::addColumn<QSizeF>("box");
        QTest::newRow("landscape 1600x900") << int(Aspect::Landscape) << QSizeF(1600, 900)
                                            << QSizeF(1600, 900);
        QTest::newRow("landscape 1600x800") << int(Aspect::Landscape) << QSizeF(1600, 800)
                                            << QSizeF(800 * 16.0 / 9.0, 800);
        QTest::newRow("portrait 900x900") << int(Aspect::Portrait) << QSizeF(900, 900)
                                          << QSizeF(506.25, 900);
        QTest::newRow("square 900x900") << int(Aspect::Square) << QSizeF(900, 900)
                                        << QSizeF(900, 900);
        QTest::newRow("pane 316x300 portrait") << int(Aspect::Portrait) << QSizeF(316, 300)
                                               << QSizeF(168.75, 300);
        QTest::newRow("0x300") << int(Aspect::Landscape) << QSizeF(0, 300) << QSizeF(0, 0);
        QTest::newRow("negative") << int(Aspect::Square) << QSizeF(300, -1) << QSizeF(0, 0);
    }

    void boxFitsTheAspect()
    {
        QFETCH(int, aspect);
        QFETCH(QSizeF, offered);
        QFETCH(QSizeF, box);
        const QSizeF got = DesignCompositeView::boxSize(offered, Aspect(aspect));
        QVERIFY2(near(got.width(), box.width(), 1e-6) && near(got.height(), box.height(), 1e-6),
            qPrintable(QStringLiteral("%1x%2").arg(got.width()).arg(got.height())));
    }

    void boxIsCentred()
    {
        const QRectF box = canvasbox::centred(QSizeF(1600, 800), canvasbox::ratio(Aspect::Landscape));
        QVERIFY(near(box.center().x(), 800) && near(box.center().y(), 400));
        // The stage's example: 1000 × 400 at 16/9, and 400 × 1000.
        QVERIFY(near(canvasbox::fit(QSizeF(1000, 400), 16.0 / 9.0).width(), 711.111, 1e-3));
        QCOMPARE(canvasbox::fit(QSizeF(400, 1000), 16.0 / 9.0), QSizeF(400, 225));
    }

    void layerFrameAndContent_data()
    {
        QTest::addColumn<NormRect>("crop");
        QTest::addColumn<NormRect>("dest");
        QTest::addColumn<bool>("contain");
        QTest::addColumn<QSizeF>("natural");
        QTest::addColumn<QSizeF>("frame");
        QTest::addColumn<QRectF>("area"); // the whole content on the 1000 × 500 box
        QTest::newRow("whole crop fills unshifted")
            << NormRect { 0, 0, 1, 1 } << NormRect { 0.1, 0.2, 0.5, 0.4 } << false
            << QSizeF(500, 200) << QSizeF(500, 200) << QRectF(100, 100, 500, 200);
        // The export's rule: the crop is taken first and then fitted.
        QTest::newRow("contain crops first")
            << NormRect { 0.5, 0.5, 0.1, 0.1 } << NormRect { 0, 0, 1, 1 } << true
            << QSizeF(1000, 500) << QSizeF(1000, 500) << QRectF(-5000, -2500, 10000, 5000);
        // A square crop in a 2:1 frame covers it with its aspect kept, centred.
        QTest::newRow("right half fills the frame")
            << NormRect { 0.5, 0, 0.5, 1 } << NormRect { 0, 0, 1, 1 } << false << QSizeF(1000, 500)
            << QSizeF(1000, 500) << QRectF(-1000, -250, 2000, 1000);
        QTest::newRow("zero crop enlarges twenty times")
            << NormRect { 0.5, 0.5, 0, 0 } << NormRect { 0, 0, 0.1, 0.1 } << false
            << QSizeF(100, 50) << QSizeF(100, 50) << QRectF(-950, -475, 2000, 1000);
        QTest::newRow("tiny dest keeps one point")
            << NormRect { 0, 0, 1, 1 } << NormRect { 0.5, 0.5, 0.0001, 0 } << false
            << QSizeF(100, 100) << QSizeF(1, 1) << QRectF(500, 250, 1, 1);
    }

    void layerFrameAndContent()
    {
        QFETCH(NormRect, crop);
        QFETCH(NormRect, dest);
        QFETCH(bool, contain);
        QFETCH(QSizeF, natural);
        QFETCH(QSizeF, frame);
        QFETCH(QRectF, area);
        const PlacedLayer layer { QSizeF(1000, 500), crop, dest, 0, contain, 0 };
        QCOMPARE(layer.frameSize(), frame);
        const QRectF got = layer.contentRect(natural);
        QVERIFY2(near(got.x(), area.x(), 1e-6) && near(got.y(), area.y(), 1e-6)
                && near(got.width(), area.width(), 1e-6)
                && near(got.height(), area.height(), 1e-6),
            qPrintable(QStringLiteral("%1 %2 %3 %4")
                           .arg(got.x())
                           .arg(got.y())
                           .arg(got.width())
                           .arg(got.height())));
    }

    void layerCentreAndCorner()
    {
        const LayerPlacement placement { {}, { 0.62, 0.06, 0.34, 0.34 }, 0.08, false };
        const PlacedLayer layer = PlacedLayer::of(QSizeF(1600, 900), placement, 30);
        QVERIFY(near(layer.centre().x(), (0.62 + 0.17) * 1600));
        QVERIFY(near(layer.centre().y(), (0.06 + 0.17) * 900));
        QVERIFY(
            near(PlacedLayer::cornerRadiusPoints(QSizeF(1600, 900), placement), 0.34 * 900 * 0.08));
        QVERIFY(near(layer.placement(QSizeF(100, 100)).cornerRadius, 0.34 * 900 * 0.08));
        QCOMPARE(layer.rotation, 30.0);
        // Image content keeps its aspect: fitted when contained, covering otherwise.
        PlacedLayer fit { QSizeF(1000, 1000), {}, { 0, 0, 1, 0.5 }, 0, true, 0 };
        QCOMPARE(fit.contentRect(QSizeF(100, 100)), QRectF(250, 0, 500, 500));
        fit.contain = false;
        QCOMPARE(fit.contentRect(QSizeF(100, 100)), QRectF(0, -250, 1000, 1000));
    }

    void freeResize_data()
    {
        QTest::addColumn<NormRect>("start");
        QTest::addColumn<int>("corner");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<NormRect>("expected");
        QTest::newRow("bottomRight two box widths right")
            << NormRect { 0.5, 0.2, 0.3, 0.3 } << int(Corner::BottomRight) << 2.0 << 0.0
            << NormRect { 0, 0.2, 1, 0.3 };
        QTest::newRow("topLeft half a box right and down")
            << NormRect { 0.2, 0.2, 0.3, 0.3 } << int(Corner::TopLeft) << 0.5 << 0.5
            << NormRect { 0.7, 0.7, 0.05, 0.05 };
        QTest::newRow("topRight up and right")
            << NormRect { 0.2, 0.4, 0.3, 0.3 } << int(Corner::TopRight) << 0.1 << -0.1
            << NormRect { 0.2, 0.3, 0.4, 0.4 };
        QTest::newRow("bottomLeft past the edge")
            << NormRect { 0.2, 0.2, 0.3, 0.3 } << int(Corner::BottomLeft) << -0.5 << 0.0
            << NormRect { 0, 0.2, 0.8, 0.3 };
    }

    void freeResize()
    {
        QFETCH(NormRect, start);
        QFETCH(int, corner);
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(NormRect, expected);
        const NormRect got = RectHandleOverlay::resizeRect(start, Corner(corner), dx, dy);
        QVERIFY2(near(got, expected), qPrintable(text(got)));
    }

    void lockedResize_data()
    {
        QTest::addColumn<NormRect>("start");
        QTest::addColumn<int>("corner");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("k");
        QTest::addColumn<NormRect>("expected");
        QTest::newRow("k=1 bottomRight +0.6 stops at the room below")
            << NormRect { 0.2, 0.5, 0.2, 0.2 } << int(Corner::BottomRight) << 0.6 << 1.0
            << NormRect { 0.2, 0.5, 0.5, 0.5 };
        QTest::newRow("k=1 topLeft +0.28 stops at width 0.06")
            << NormRect { 0.2, 0.2, 0.3, 0.3 } << int(Corner::TopLeft) << 0.28 << 1.0
            << NormRect { 0.44, 0.44, 0.06, 0.06 };
        QTest::newRow("16/9 on a 4/3 camera, vertical drag only")
            << NormRect { 0.3, 0.3, 0.3, 0.5 } << int(Corner::BottomRight) << 0.0 << 0.75
            << NormRect { 0.3, 0.3, 0.3, 0.225 };
        QTest::newRow("height floor 0.04 beats the width floor")
            << NormRect { 0.5, 0.5, 0.1, 0.1 } << int(Corner::BottomRight) << -1.0 << 0.1
            << NormRect { 0.5, 0.5, 0.4, 0.04 };
    }

    void lockedResize()
    {
        QFETCH(NormRect, start);
        QFETCH(int, corner);
        QFETCH(double, dx);
        QFETCH(double, k);
        QFETCH(NormRect, expected);
        const NormRect got = RectHandleOverlay::resizeRectLocked(start, Corner(corner), dx, k);
        QVERIFY2(near(got, expected), qPrintable(text(got)));
    }

    void lockOnACameraPicture()
    {
        // k comes from the box the handle measures in: a 4/3 camera picture, lock 16/9.
        const QRectF box = RectHandleOverlay::fittedBox(QSizeF(800, 600), Aspect::Landscape, 4.0 / 3.0);
        const double k = box.width() / (box.height() * (16.0 / 9.0));
        QVERIFY(near(k, 0.75));
        const NormRect got = RectHandleOverlay::resizeRectLocked(
            NormRect { 0.1, 0.1, 0.3, 0.3 }, Corner::BottomRight, 0, k);
        QVERIFY(near(got.h, 0.225));
        QVERIFY(near(got.w, 0.3));
    }

    void moveKeepsSizeAndStaysInside_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<NormRect>("expected");
        QTest::newRow("far right and down") << 5.0 << 5.0 << NormRect { 0.7, 0.7, 0.3, 0.3 };
        QTest::newRow("far left and up") << -5.0 << -5.0 << NormRect { 0, 0, 0.3, 0.3 };
        QTest::newRow("a little") << 0.1 << -0.1 << NormRect { 0.3, 0.1, 0.3, 0.3 };
    }

    void moveKeepsSizeAndStaysInside()
    {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(NormRect, expected);
        const NormRect got = RectHandleOverlay::moveRect(NormRect { 0.2, 0.2, 0.3, 0.3 }, dx, dy);
        QVERIFY2(near(got, expected), qPrintable(text(got)));
    }

    void textAnchorStaysInTheBox()
    {
        QCOMPARE(TextPositionHandle::movePoint(QPointF(0.5, 0.88), 2, 0.5), QPointF(1, 1));
        QCOMPARE(TextPositionHandle::movePoint(QPointF(0.5, 0.12), -2, -0.5), QPointF(0, 0));
        const QPointF p = TextPositionHandle::movePoint(QPointF(0.5, 0.5), 0.1, -0.2);
        QVERIFY(near(p.x(), 0.6) && near(p.y(), 0.3));
    }

    void labelSitsNearTheTopLeftCorner()
    {
        const QPointF c = RectHandleOverlay::labelCentre(QRectF(100, 50, 200, 100),
            QStringLiteral("0123456789"));
        QCOMPARE(c, QPointF(165, 60));
    }
};

QUILTRA_TEST_MAIN(TestCanvasGeometry)
#include "tst_CanvasGeometry.moc"
