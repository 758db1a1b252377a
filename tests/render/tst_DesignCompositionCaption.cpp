/*
 * Checks how a timed caption is drawn onto a video frame. Two data-driven tests call the timing
 * functions charRevealState and karaokeRevealRects directly and compare numbers. The remaining
 * tests set up a caption, call image() with a plain black frame and a time in seconds, and sample
 * pixels where the animation should or should not have arrived. Most sample points are given
 * relative to the caption's box, so they hold wherever the box sits in the frame. The style is
 * flat on purpose: white text, blue band and red karaoke fill are easy to tell apart by channel.
 */
#include "render/CaptionRenderer.h"
#include "render/DesignCompositionCaption.h"
#include "support/TestMain.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace
{

const QColor kBackground(0, 0, 0);
const QColor kBand(0x20, 0x40, 0xC0);

// Compares channel by channel and ignores alpha. The default tolerance of 24 absorbs antialiasing
// yet still separates band from background, whose blue values differ by 192.
bool near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Turns off outlines, rounded corners and band transparency, so a pixel near the box corner shows
// the pure band colour and a glyph's interior shows pure white.
TelopStyle style()
{
    TelopStyle s;
    s.stroke = false;
    s.doubleOutline = false;
    s.band = TelopStyle::Band::Solid;
    s.bandColorHex = kBand.name();
    s.bandOpacity = 1.0;
    s.bandCornerFrac = 0;
    s.textColorHex = QStringLiteral("#FFFFFF");
    s.karaokeColorHex = QStringLiteral("#FF0000");
    return s;
}

// A caption as the export builds it: band and text apart, one slice per character.
DesignCompositionCaption caption(const QString& text, double fontSize = 60)
{
    const auto layers
        = CaptionRenderer::renderLayers(text, style(), std::nullopt, QImage(), fontSize, 1000);
    DesignCompositionCaption c;
    // A start other than zero makes a mix-up of absolute frame time and time since the caption
    // began show up in the tests.
    c.start = 10.0;
    c.end = 12.0;
    c.originX = 40;
    c.originY = 30;
    c.boxW = layers->size.width();
    c.boxH = layers->size.height();
    c.bandCI = layers->band;
    c.textCI = layers->text;
    c.fontSize = fontSize;
    // Each slice is cut from the text layer on whole pixels, while its stored position and size
    // keep the fractional values of the character rectangle.
    for (const QRectF& r : layers->charRects)
        c.slices.append({ layers->text.copy(r.toRect()), r.x(), r.y(), r.width(), r.height() });
    c.emphasisRects = layers->charRects;
    return c;
}

QImage frame()
{
    QImage image(700, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    return image;
}

// A frame point given in the caption's box.
QPoint at(const DesignCompositionCaption& c, double x, double y)
{
    // The cast truncates towards zero, which equals rounding down here because the small negative
    // offsets used below still give positive frame coordinates.
    return QPoint(int(c.originX + x), int(c.originY + y));
}

} // namespace

class TestDesignCompositionCaption : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void characterEntrances_data()
    {
        QTest::addColumn<int>("reveal");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("u");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("down");
        QTest::addColumn<double>("right");
        // Repeats the pseudo-random scatter expected of Assemble, so the rows can state exact
        // offsets. The result lies from -1 up to but not including 1. For x = 0 the sine is 0 and
        // the result is exactly -1, which is why index 0 starts at -1.6 to the right, that is, on
        // the left.
        const auto N = [](double x) {
            const double v = std::sin(x) * 43758.5453;
            return 2 * (v - std::floor(v)) - 1;
        };
        // A negative time must give the starting pose, fully transparent and at the full offset of
        // 0.7, instead of extrapolating beyond it.
        QTest::newRow("before its start")
            << int(TextReveal::RiseUp) << 3 << -0.1 << 0.0 << 1.0 << 0.7 << 0.0;
        QTest::newRow("typewriter halfway")
            << int(TextReveal::Typewriter) << 10 << 0.05 << 0.5 << 1.0 << 0.0 << 0.0;
        QTest::newRow("typewriter done")
            << int(TextReveal::Typewriter) << 10 << 0.1 << 1.0 << 1.0 << 0.0 << 0.0;
        // Opacity is linear while the offset eases out: at half time 0.7 * (1 - 0.5)^2 = 0.175
        // remains.
        QTest::newRow("riseUp halfway")
            << int(TextReveal::RiseUp) << 0 << 0.14 << 0.5 << 1.0 << 0.175 << 0.0;
        QTest::newRow("pop start") << int(TextReveal::Pop) << 0 << 0.0 << 0.0 << 0.4 << 0.0 << 0.0;
        // 1.0876975 is the ease-out-back curve at half time: 1 - 2.70158 * 0.125 + 1.70158 * 0.25.
        // It exceeds 1, so the scale reaches about 1.053 before settling at 1.
        QTest::newRow("pop overshoots")
            << int(TextReveal::Pop) << 0 << 0.13 << 0.5 << 0.4 + 0.6 * 1.0876975 << 0.0 << 0.0;
        QTest::newRow("wave start")
            << int(TextReveal::Wave) << 0 << 0.0 << 0.0 << 1.0 << 0.9 << 0.0;
        // The same overshoot makes the remaining offset negative, about -0.079, so the character
        // is briefly higher than its final place.
        QTest::newRow("wave above its place")
            << int(TextReveal::Wave) << 0 << 0.15 << 0.5 << 1.0 << 0.9 * (1 - 1.0876975) << 0.0;
        QTest::newRow("assemble index 0 starts left")
            << int(TextReveal::Assemble) << 0 << 0.0 << 0.0 << 1.0 << 1.6 * N(7.3) << -1.6;
        // At half time a quarter of the scatter is left. The vertical offset uses the same seed
        // shifted by 7.3, so the two directions differ.
        QTest::newRow("assemble index 4")
            << int(TextReveal::Assemble) << 4 << 0.17 << 0.5 << 1.0
            << 0.25 * 1.6 * N(12.9898 * 4 + 7.3) << 0.25 * 1.6 * N(12.9898 * 4);
        QTest::newRow("kinetic start")
            << int(TextReveal::Kinetic) << 0 << 0.0 << 0.0 << 1.8 << 0.0 << 0.0;
        // The scale comes down from 1.8 and overshoots to about 0.93, below its final size.
        // Opacity runs faster than the scale and is already full here.
        QTest::newRow("kinetic opaque at 0.17")
            << int(TextReveal::Kinetic) << 0 << 0.17 << 1.0 << 1.8 - 0.8 * 1.0876975 << 0.0 << 0.0;
        QTest::newRow("kinetic settled")
            << int(TextReveal::Kinetic) << 0 << 2.0 << 1.0 << 1.0 << 0.0 << 0.0;
    }
    void characterEntrances()
    {
        QFETCH(int, reveal);
        QFETCH(int, index);
        QFETCH(double, u);
        QFETCH(double, opacity);
        QFETCH(double, scale);
        QFETCH(double, down);
        QFETCH(double, right);
        const CharRevealState s = charRevealState(TextReveal(reveal), index, u);
        QVERIFY2(std::abs(s.opacity - opacity) < 1e-6, qPrintable(QString::number(s.opacity)));
        QVERIFY2(std::abs(s.scale - scale) < 1e-6, qPrintable(QString::number(s.scale)));
        QVERIFY2(std::abs(s.down - down) < 1e-6, qPrintable(QString::number(s.down)));
        QVERIFY2(std::abs(s.right - right) < 1e-6, qPrintable(QString::number(s.right)));
    }

    void karaokeReveal_data()
    {
        QTest::addColumn<QList<QRectF>>("rects");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("e");
        QTest::addColumn<QList<QRectF>>("lit");
        const QList<QRectF> one { QRectF(10, 5, 100, 40) };
        // The first rectangle lies further right than the second, as when a word wraps to the next
        // line. The fill must follow list order, not x.
        const QList<QRectF> two { QRectF(200, 0, 60, 40), QRectF(0, 40, 40, 40) };
        QTest::newRow("before") << one << 1.0 << 2.0 << 0.99 << QList<QRectF> {};
        QTest::newRow("halfway") << one << 1.0 << 2.0 << 1.5
                                 << QList<QRectF> { QRectF(10, 5, 50, 40) };
        QTest::newRow("at the end") << one << 1.0 << 2.0 << 2.0 << one;
        // Progress is measured over the summed width of 100, so half way lights 50 of the first
        // rectangle and nothing of the second.
        QTest::newRow("two lines halfway")
            << two << 1.0 << 2.0 << 1.5 << QList<QRectF> { QRectF(200, 0, 50, 40) };
        // 80 of 100 is lit: all 60 of the first line, then 20 of the second.
        QTest::newRow("two lines at 0.8")
            << two << 1.0 << 2.0 << 1.8
            << QList<QRectF> { QRectF(200, 0, 60, 40), QRectF(0, 40, 20, 40) };
        QTest::newRow("instant word before") << one << 1.0 << 1.0 << 0.9 << QList<QRectF> {};
        // A word of zero length is complete as soon as its time comes, with no division by its
        // duration showing through.
        QTest::newRow("instant word at its time") << one << 1.0 << 1.0 << 1.0 << one;
        // The real length is 0.004 s, but progress is 0.002 / 0.01 = 0.2, so 20 is lit instead of
        // 50.
        QTest::newRow("short word counts 0.01 s")
            << one << 1.0 << 1.004 << 1.002 << QList<QRectF> { QRectF(10, 5, 20, 40) };
        QTest::newRow("no rectangles") << QList<QRectF> {} << 1.0 << 2.0 << 1.5 << QList<QRectF> {};
    }
    void karaokeReveal()
    {
        QFETCH(QList<QRectF>, rects);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(double, e);
        QFETCH(QList<QRectF>, lit);
        const QList<QRectF> got = karaokeRevealRects(rects, start, end, e);
        // A failed comparison leaves the function, so the loop below can index both lists with the
        // same i.
        QCOMPARE(got.size(), lit.size());
        for (int i = 0; i < got.size(); ++i) {
            QVERIFY(std::abs(got[i].x() - lit[i].x()) < 1e-6);
            QVERIFY(std::abs(got[i].width() - lit[i].width()) < 1e-6);
            QCOMPARE(got[i].height(), lit[i].height());
        }
    }

    void staticBandShowsFromTheFirstFrame()
    {
        const DesignCompositionCaption c = caption(QStringLiteral("■"));
        const QImage out = c.image(frame(), c.start);
        QVERIFY(near(out.pixelColor(at(c, 3, 3)), kBand));
        QVERIFY(near(out.pixelColor(at(c, -3, 3)), kBackground));
        QVERIFY(near(out.pixelColor(at(c, c.boxW / 2, c.boxH / 2)), Qt::white));
    }

    void wipeRunsAheadByTheLeadDelay()
    {
        DesignCompositionCaption c = caption(QStringLiteral("字幕テスト"));
        c.animated = true;
        c.bandReveal = BandReveal::Wipe;
        c.bandLeadDelay = 0.2;
        // 0.2 s into 0.32 s: width 1 - (1 - 0.625)^2 = 0.859 of the box.
        const QImage out = c.image(frame(), c.start);
        // These two points bracket the wipe's edge at 0.859 of the width. Both lie near the top of
        // the box, where the band's own colour is expected, not a glyph.
        QVERIFY(near(out.pixelColor(at(c, c.boxW * 0.80, 2)), kBand));
        QVERIFY(near(out.pixelColor(at(c, c.boxW * 0.92, 2)), kBackground));
        // Without the lead the wipe has zero width at the start, so even the leftmost part is
        // still background.
        c.bandLeadDelay = 0;
        QVERIFY(near(c.image(frame(), c.start).pixelColor(at(c, 2, 2)), kBackground));
    }

    void slideInStaysInsideTheBox()
    {
        DesignCompositionCaption c = caption(QStringLiteral("字幕テスト"));
        c.animated = true;
        c.bandReveal = BandReveal::SlideIn;
        // Half of 0.32 s eases to 0.75, so the band spans -0.25 to 0.75 of the box. The part left
        // of the box must be clipped, and the right end is still empty.
        const QImage out = c.image(frame(), c.start + 0.16); // a quarter box to the left
        QVERIFY(near(out.pixelColor(at(c, -2, 2)), kBackground));
        QVERIFY(near(out.pixelColor(at(c, c.boxW * 0.5, 2)), kBand));
        QVERIFY(near(out.pixelColor(at(c, c.boxW * 0.85, 2)), kBackground));
    }

    void growScalesAboutTheCentre()
    {
        DesignCompositionCaption c = caption(QStringLiteral("字幕テスト"));
        c.animated = true;
        c.bandReveal = BandReveal::Grow;
        const QImage early = c.image(frame(), c.start + 0.04);
        // A quarter of the band's blue 192 is 48, so 30 proves that something is drawn without
        // fixing the exact blend.
        QVERIFY(early.pixelColor(at(c, c.boxW * 0.5, 2)).blue() > 30); // a quarter opaque
        QVERIFY(near(early.pixelColor(at(c, c.boxW * 0.05, 2)), kBackground));
        const QImage done = c.image(frame(), c.start + 0.5);
        QVERIFY(near(done.pixelColor(at(c, c.boxW * 0.05, 2)), kBand));
    }

    void fadesOutAtTheEnd()
    {
        DesignCompositionCaption c = caption(QStringLiteral("■"));
        // With the band gone, the glyph is white over black, so the red channel reads directly as
        // the text's opacity.
        c.bandCI = QImage();
        const QPoint p = at(c, c.boxW / 2, c.boxH / 2);
        c.animated = true;
        // Half way through a 0.3 s fade the opacity is 0.5, giving 128. At 0.31 s before the end
        // the fade has not begun, and a caption that is not animated stays opaque to the last
        // moment.
        QVERIFY(std::abs(c.image(frame(), c.end - 0.15).pixelColor(p).red() - 128) <= 2);
        QVERIFY(near(c.image(frame(), c.end - 0.31).pixelColor(p), Qt::white));
        c.animated = false;
        QVERIFY(near(c.image(frame(), c.end - 0.01).pixelColor(p), Qt::white));
    }

    void textFadesInOnlyForFade()
    {
        DesignCompositionCaption c = caption(QStringLiteral("■"));
        c.bandCI = QImage();
        const QPoint p = at(c, c.boxW / 2, c.boxH / 2);
        c.textReveal = TextReveal::Fade;
        // The fade-in also takes 0.3 s, and it works here without the animated flag being set.
        QVERIFY(std::abs(c.image(frame(), c.start + 0.15).pixelColor(p).red() - 128) <= 2);
        c.textReveal = TextReveal::None;
        QVERIFY(near(c.image(frame(), c.start).pixelColor(p), Qt::white));
        // A per-character reveal without slices shows the text at once.
        c.textReveal = TextReveal::Typewriter;
        c.slices.clear();
        QVERIFY(near(c.image(frame(), c.start).pixelColor(p), Qt::white));
    }

    void typewriterRevealsCharacterByCharacter()
    {
        DesignCompositionCaption c = caption(QStringLiteral("■■■■■■"));
        c.bandCI = QImage();
        c.textReveal = TextReveal::Typewriter;
        c.charStagger = 0.035;
        auto centre = [&](int i) {
            const auto& s = c.slices[i];
            return at(c, s.x + s.w / 2, s.y + s.h / 2);
        };
        // Character i starts at i * 0.035 s and takes 0.1 s to appear. At 0.12 s index 0 is done,
        // index 2 is 0.05 s in and half opaque, and index 5 does not start until 0.175 s.
        const QImage out = c.image(frame(), c.start + 0.05 + 0.035 * 2);
        QVERIFY(near(out.pixelColor(centre(0)), Qt::white));
        QVERIFY(std::abs(out.pixelColor(centre(2)).red() - 128) <= 2);
        QVERIFY(near(out.pixelColor(centre(5)), kBackground));
    }

    void karaokeHalfway()
    {
        const auto layout = CaptionRenderer::renderKaraoke(QStringLiteral("■■"), style(), QImage(),
            { { QStringLiteral("■"), 0.0, 1.0 }, { QStringLiteral("■"), 1.0, 2.0 } }, 80, 1000);
        // The layout is optional and its first two spans are indexed below, so both must be
        // confirmed first.
        QVERIFY(layout && layout->wordSpans.size() == 2);
        DesignCompositionCaption c;
        c.start = 5;
        c.end = 8;
        c.originX = 20;
        c.originY = 20;
        c.boxW = layout->size.width();
        c.boxH = layout->size.height();
        c.bandCI = layout->bandCG;
        c.textCI = layout->baseTextCG;
        c.highlightCI = layout->highlightTextCG;
        c.fontSize = 80;
        c.karaoke = true;
        c.textReveal = TextReveal::Typewriter; // ignored by karaoke captions
        for (const auto& span : layout->wordSpans)
            c.words.append({ span.start, span.end, span.rects });
        // Word times count from the caption's start. At 1.5 s the first word is fully red and the
        // second is filled to its middle, so samples at 0.3 and 0.7 of its width fall on either
        // side of the edge.
        const QImage out = c.image(frame(), c.start + 1.5);
        const QRectF first = layout->wordSpans[0].rects[0];
        const QRectF second = layout->wordSpans[1].rects[0];
        const double y = first.center().y();
        QVERIFY(near(out.pixelColor(at(c, first.center().x(), y)), Qt::red));
        QVERIFY(near(out.pixelColor(at(c, second.left() + second.width() * 0.3, y)), Qt::red));
        QVERIFY(near(out.pixelColor(at(c, second.left() + second.width() * 0.7, y)), Qt::white));
        QVERIFY(near(out.pixelColor(at(c, 3, 3)), kBand));
    }

    void pulseDrawsEnlargedCopies()
    {
        DesignCompositionCaption c = caption(QStringLiteral("■字"));
        c.bandCI = QImage();
        // The motion tests pass times before the caption's start: the motion's phase follows the
        // frame time itself, and 0.0 serves as the rest position.
        const QImage still = c.image(frame(), 0.0);
        c.emphasisMotion = EmphasisMotion::Bounce;
        // Bounce must leave this image identical in every pixel, even at a time other than zero.
        QCOMPARE(c.image(frame(), std::numbers::pi / 6.4), still);
        c.emphasisMotion = EmphasisMotion::Pulse;
        QCOMPARE(c.image(frame(), 0.0).pixelColor(at(c, 0, 0)), still.pixelColor(at(c, 0, 0)));
        const double peak = std::numbers::pi / 8.4; // index 0 at 1.09
        const QImage pulsed = c.image(frame(), peak);
        const QRectF r = c.emphasisRects[0];
        const QPoint c0 = at(c, r.center().x(), r.center().y());
        // The square reaches further left than when still.
        int stillLeft = c0.x();
        // Walks left from the glyph's centre until the white drops below half, which finds the
        // edge despite antialiasing.
        while (still.pixelColor(stillLeft - 1, c0.y()).red() > 128)
            --stillLeft;
        int pulsedLeft = c0.x();
        while (pulsed.pixelColor(pulsedLeft - 1, c0.y()).red() > 128)
            --pulsedLeft;
        QVERIFY2(pulsedLeft < stillLeft - 1,
            qPrintable(QStringLiteral("%1 %2").arg(pulsedLeft).arg(stillLeft)));
    }

    void idleWiggleStaysWithinItsAmplitude()
    {
        DesignCompositionCaption c = caption(QStringLiteral("■"), 100);
        c.bandCI = QImage();
        c.idleWiggle = true;
        // This reference keeps its band, which does not disturb leftEdge: the band's red is only
        // 32, well under the threshold of 128.
        const QImage still = caption(QStringLiteral("■"), 100).image(frame(), 0);
        auto leftEdge = [&](const QImage& image) {
            const int y = int(c.originY + c.boxH / 2);
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).red() > 128)
                    return x;
            return -1;
        };
        const int base = leftEdge(still);
        const double peak = std::numbers::pi / 3.4; // sin(1.7 t) = 1: 0.035 font sizes right
        // At font size 100 the peak shift is 0.035 * 100 = 3.5 pixels, while an edge can only be
        // found on whole pixels, hence the tolerance of 1.
        QVERIFY(std::abs(leftEdge(c.image(frame(), peak)) - base - 3.5) <= 1.0);
        // Samples many phases of the motion. The limit of 4 is the 3.5 pixel amplitude rounded up
        // to a whole pixel.
        for (double t = 0; t < 8; t += 0.37)
            QVERIFY(std::abs(leftEdge(c.image(frame(), t)) - base) <= 4);
    }
};

QUILTRA_TEST_MAIN(TestDesignCompositionCaption)
#include "tst_DesignCompositionCaption.moc"
