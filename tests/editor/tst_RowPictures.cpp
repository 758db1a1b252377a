/*
 * Draws a text or a dot directly with QPainter and again through the picture helpers, then demands
 * that both images are identical pixel for pixel. Both images start from the same background and
 * use a painter set up by the same lambda, so a difference can come only from the copying. Each
 * helper call is made twice, which covers making a picture as well as reusing it. The rows vary
 * opacity, position and background, because blending and rounding are where a copy would drift
 * from the drawing.
 */
#include "editor/blocks/ShapePictures.h"
#include "editor/blocks/TextPictures.h"
#include "support/TestMain.h"
#include "ui/TextStyle.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <functional>

// The rows copy kept pictures of texts and dots in place of drawing them: every copy
// must leave the pixels the drawing would, on any background the row lies over.
namespace
{

// Builds a fresh 160 by 40 image on each call, so drawing and copy never share a buffer. A kind
// other than clear or opaque, such as the rows' ramp, falls to the last branch.
QImage background(const QString& kind)
{
    QImage image(160, 40, QImage::Format_ARGB32_Premultiplied);
    if (kind == QLatin1String("clear")) {
        image.fill(Qt::transparent);
    } else if (kind == QLatin1String("opaque")) {
        image.fill(QColor(246, 244, 250));
    } else {
        // Half see-through, as a card's fill over the window leaves it, with a ramp so
        // every glyph edge meets other values.
        for (int y = 0; y < image.height(); ++y) {
            // Over the image red runs from 30 to 189, green from 40 to 157 and alpha from 60 to
            // 139, all within 0 to 255, so no value is clamped and neighbouring pixels differ.
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, QColor(30 + x, 40 + y * 3, 120, 60 + x / 2));
        }
    }
    return image;
}

// Takes the colour by value, so the caller's colour stays as it was.
QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

} // namespace

// The comparisons are exact on purpose: a tolerance would hide the one-step rounding differences
// that blending through a kept picture can bring.
class RowPicturesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textCopiesLeaveTheDrawnPixels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QString>("back");
        // Whole pixels only. Even with the largest shifts the text rectangle stays inside the
        // image: moved by 7 and 3 it spans 17 to 137 across and 11 to 31 down.
        QTest::addColumn<QPoint>("shift"); // the painter's translation
        // A silence row's duration at its two opacities (kept, deleted).
        QTest::newRow("silence, clear")
            << QStringLiteral("無音 0.8 秒") << 0.85 << QStringLiteral("clear") << QPoint(0, 0);
        QTest::newRow("silence, opaque")
            << QStringLiteral("無音 0.8 秒") << 0.85 << QStringLiteral("opaque") << QPoint(0, 0);
        QTest::newRow("silence, see-through, moved")
            << QStringLiteral("無音 12.3 秒") << 0.85 << QStringLiteral("ramp") << QPoint(7, 3);
        QTest::newRow("deleted, opaque")
            << QStringLiteral("無音 2.5 秒") << 0.45 << QStringLiteral("opaque") << QPoint(-4, 5);
        QTest::newRow("full opacity, drawn as it is")
            << QStringLiteral("無音 0.8 秒") << 1.0 << QStringLiteral("ramp") << QPoint(0, 0);
    }
    void textCopiesLeaveTheDrawnPixels()
    {
        QFETCH(QString, text);
        QFETCH(double, opacity);
        QFETCH(QString, back);
        QFETCH(QPoint, shift);
        const QFont font = textFont(TextStyle::caption, QFont::Medium);
        // The pen is see-through by itself, and the painter's opacity comes on top: 0.65 times
        // 0.85 is about 0.55. A copy that applied either factor twice or not at all would differ.
        const QColor pen = withAlpha(QColor(28, 30, 46), 0.65);
        const QRect rect(10, 8, 120, 20);
        // The painter lives only inside this lambda, so painting has ended before the image is
        // compared.
        const auto paint = [&](QImage& image, const std::function<void(QPainter&)>& draw) {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(shift);
            p.setFont(font);
            p.setPen(pen);
            p.setOpacity(opacity);
            draw(p);
        };
        QImage drawn = background(back);
        paint(drawn, [&](QPainter& p) { p.drawText(rect, Qt::AlignVCenter, text); });
        // Lives outside the loop so that the second round finds the picture made by the first;
        // inside the loop the kept copy would never be tested.
        TextPictures pictures;
        // The first draw makes the picture, the second copies the kept one.
        for (int round = 0; round < 2; ++round) {
            QImage copied = background(back);
            paint(copied, [&](QPainter& p) { pictures.draw(p, rect, Qt::AlignVCenter, text); });
            QVERIFY2(copied == drawn, qPrintable(QStringLiteral("round %1").arg(round)));
        }
        // Guards against an empty success: if nothing were drawn at all, the images above would
        // match as well.
        QVERIFY(drawn != background(back));
    }

    void dotCopiesLeaveTheDrawnPixels_data()
    {
        // The first two rows use the same dot and colour at different opacities, so a picture kept
        // with the opacity already blended in would fail in the second.
        QTest::addColumn<QRectF>("dot");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QString>("back");
        // The speaker's dot sits half a pixel down; others at other fractions.
        QTest::newRow("speaker dot")
            << QRectF(20, 9.5, 6, 6) << QColor(235, 120, 80) << 1.0 << QStringLiteral("opaque");
        QTest::newRow("deleted row")
            << QRectF(20, 9.5, 6, 6) << QColor(235, 120, 80) << 0.6 << QStringLiteral("ramp");
        QTest::newRow("see-through colour, quarter pixels")
            << QRectF(33.25, 11.75, 8, 8) << withAlpha(QColor(90, 200, 140), 0.5) << 1.0
            << QStringLiteral("clear");
        QTest::newRow("odd size") << QRectF(60.5, 4, 5, 5) << QColor(40, 80, 220) << 0.85
                                  << QStringLiteral("ramp");
    }
    void dotCopiesLeaveTheDrawnPixels()
    {
        QFETCH(QRectF, dot);
        QFETCH(QColor, color);
        QFETCH(double, opacity);
        QFETCH(QString, back);
        const auto paint = [&](QImage& image, const std::function<void(QPainter&)>& draw) {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // A whole-pixel shift keeps the fraction of the dot's place: 9.5 becomes 11.5, still
            // half a pixel down, and 33.25 becomes 36.25.
            p.translate(3, 2);
            p.setOpacity(opacity);
            draw(p);
        };
        QImage drawn = background(back);
        paint(drawn, [&](QPainter& p) {
            // Without this the default pen would outline the ellipse. The copying painter below
            // keeps that default pen, so drawDot has to avoid an outline by itself.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(dot);
        });
        for (int round = 0; round < 2; ++round) {
            QImage copied = background(back);
            paint(copied, [&](QPainter& p) { drawDot(p, dot, color); });
            QVERIFY2(copied == drawn, qPrintable(QStringLiteral("round %1").arg(round)));
        }
    }
};

QUILTRA_TEST_MAIN(RowPicturesTest)
#include "tst_RowPictures.moc"
