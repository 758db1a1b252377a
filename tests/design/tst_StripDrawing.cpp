#include "design/StripDrawing.h"
#include "support/TestMain.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace
{

QImage picture(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7 % 256, y * 5 % 256, (x * y) % 256, 200 + x % 56));
    return image;
}

using Paint = std::function<void(QPainter&, bool inStrips)>;

QImage paintOnce(const Paint& draw, qreal ratio, bool inStrips)
{
    QImage canvas(QSize(300, 240) * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(qRgb(30, 60, 90));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    draw(painter, inStrips);
    painter.end();
    canvas.setDevicePixelRatio(1);
    return canvas;
}

} // namespace

class TestStripDrawing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stripsGiveTheSinglePaintsPixels_data()
    {
        QTest::addColumn<Paint>("draw");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("largest"); // difference allowed in any channel

        const QImage image = picture(QSize(120, 90));
        QTest::newRow("shrunk at a fractional place") << Paint([image](QPainter& p, bool s) {
            const QRectF target(10.3, 7.6, 131.5, 161.25);
            s ? drawImageInStrips(p, target, image) : p.drawImage(target, image);
        }) << qreal(1) << 1;
        QTest::newRow("part of the picture, enlarged") << Paint([image](QPainter& p, bool s) {
            const QRectF target(0, 0, 300, 240);
            const QRectF source(20, 10, 60, 50);
            s ? drawImageInStrips(p, target, image, source) : p.drawImage(target, image, source);
        }) << qreal(1) << 1;
        // Painted once: strips would move its slanted edges.
        QTest::newRow("rotated and see-through") << Paint([image](QPainter& p, bool s) {
            p.translate(150, 120);
            p.rotate(23);
            p.scale(1.4, 1.4);
            p.setOpacity(0.7);
            const QRectF target(-60, -45, 120, 90);
            s ? drawImageInStrips(p, target, image) : p.drawImage(target, image);
        }) << qreal(1) << 1;
        QTest::newRow("rounded box filled and outlined") << Paint([](QPainter& p, bool s) {
            const QRectF box(12.5, 20.25, 260, 201);
            const auto outline = [&] {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(255, 200, 0, 26));
                p.drawRoundedRect(box, 4, 4);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(QColor(255, 200, 0), 2));
                p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
            };
            s ? paintInStrips(p, box, outline) : outline();
        }) << qreal(1) << 1;
        QTest::newRow("short enough for one paint") << Paint([image](QPainter& p, bool s) {
            const QRectF target(40.5, 100.5, 200, 15);
            s ? drawImageInStrips(p, target, image) : p.drawImage(target, image);
        }) << qreal(1) << 0;
        QTest::newRow("pixel ratio 2: one paint") << Paint([image](QPainter& p, bool s) {
            const QRectF target(10.3, 7.6, 131.5, 161.25);
            s ? drawImageInStrips(p, target, image) : p.drawImage(target, image);
        }) << qreal(2) << 0;
    }

    void stripsGiveTheSinglePaintsPixels()
    {
        QFETCH(Paint, draw);
        QFETCH(qreal, ratio);
        QFETCH(int, largest);
        const QImage once = paintOnce(draw, ratio, false);
        const QImage strips = paintOnce(draw, ratio, true);
        int apart = 0;
        int worst = 0;
        bool drewSomething = false;
        for (int y = 0; y < once.height(); ++y)
            for (int x = 0; x < once.width(); ++x) {
                const QRgb a = once.pixel(x, y);
                const QRgb b = strips.pixel(x, y);
                drewSomething = drewSomething || a != qRgb(30, 60, 90);
                if (a == b)
                    continue;
                ++apart;
                for (const int shift : { 0, 8, 16, 24 })
                    worst = std::max(
                        worst, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
            }
        QVERIFY(drewSomething);
        // Whole strips leave no seam: at most a smoothed edge pixel one level apart.
        QVERIFY2(worst <= largest && apart <= once.height(),
            qPrintable(QStringLiteral("%1 pixels apart, by up to %2").arg(apart).arg(worst)));
    }
};

QUILTRA_TEST_MAIN(TestStripDrawing)
#include "tst_StripDrawing.moc"
