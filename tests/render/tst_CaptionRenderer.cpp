#include "render/CaptionRenderer.h"
#include "model/PhraseBreaker.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFontMetricsF>

#include <thread>
#include <vector>

using namespace CaptionRenderer;

namespace
{

constexpr double kFont = 60.0;

TelopStyle plainStyle()
{
    TelopStyle s;
    s.stroke = false;
    s.doubleOutline = false;
    s.band = TelopStyle::Band::None;
    s.textColorHex = QStringLiteral("#FFFFFF");
    return s;
}

TelopStyle bandStyle(TelopStyle::Band band)
{
    TelopStyle s = plainStyle();
    s.band = band;
    s.bandColorHex = QStringLiteral("#2040C0");
    s.bandOpacity = 1.0;
    return s;
}

QColor px(const QImage& image, QPointF p)
{
    return image.pixelColor(int(p.x()), int(p.y()));
}

bool near(const QColor& a, const QColor& b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance
        && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Pixels close to colour inside (or, with outside set, outside) the rectangles.
int countColor(const QImage& image, const QColor& color, const QList<QRectF>& rects, bool outside)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            bool in = false;
            for (const QRectF& r : rects)
                in = in || r.contains(QPointF(x + 0.5, y + 0.5));
            if (in != outside && near(image.pixelColor(x, y), color, 40))
                ++n;
        }
    }
    return n;
}

// Line tops of the visible characters, so tests can tell which line each is on.
QList<double> lineTops(const QList<QRectF>& rects)
{
    QList<double> tops;
    for (const QRectF& r : rects)
        tops.append(r.top());
    return tops;
}

} // namespace

class TestCaptionRenderer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingToDraw_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<double>("boxWidth");
        QTest::newRow("spaces and newlines") << QStringLiteral(" \n\t　\n") << kFont << 1000.0;
        QTest::newRow("empty") << QString() << kFont << 1000.0;
        QTest::newRow("font size 1") << QStringLiteral("字幕") << 1.0 << 1000.0;
        QTest::newRow("box width 1") << QStringLiteral("字幕") << kFont << 1.0;
    }
    void nothingToDraw()
    {
        QFETCH(QString, text);
        QFETCH(double, fontSize);
        QFETCH(double, boxWidth);
        const TelopStyle s = bandStyle(TelopStyle::Band::Solid);
        QVERIFY(!measure(text, s, std::nullopt, fontSize, boxWidth));
        QVERIFY(renderImage(text, s, std::nullopt, QImage(), fontSize, boxWidth).isNull());
        QVERIFY(!renderLayers(text, s, std::nullopt, QImage(), fontSize, boxWidth));
        QVERIFY(!renderKaraoke(text, s, QImage(), {}, fontSize, boxWidth));
    }

    void surroundingNewlinesNeverReachTheImage()
    {
        const TelopStyle s = bandStyle(TelopStyle::Band::Solid);
        const auto padded = measure(QStringLiteral("\n\n字幕\n "), s, std::nullopt, kFont, 1000);
        const auto bare = measure(QStringLiteral("字幕"), s, std::nullopt, kFont, 1000);
        QVERIFY(padded && bare);
        QCOMPARE(padded->text, QStringLiteral("字幕"));
        QCOMPARE(padded->size, bare->size);
    }

    void captionWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fullWidth");
        QTest::addColumn<double>("boxWidth");
        QTest::newRow("one character, full width") << QStringLiteral("字") << true << 900.0;
        QTest::newRow("one character, fitted") << QStringLiteral("字") << false << 900.0;
        QTest::newRow("long text, fitted")
            << QStringLiteral("とても長い字幕の文章がここに続いていきます") << false << 500.0;
    }
    void captionWidth()
    {
        QFETCH(QString, text);
        QFETCH(bool, fullWidth);
        QFETCH(double, boxWidth);
        TelopStyle s = bandStyle(TelopStyle::Band::Solid);
        s.bandFullWidth = fullWidth;
        const auto m = measure(text, s, std::nullopt, kFont, boxWidth);
        QVERIFY(m);
        const double padH = s.bandPadH * kFont;
        if (fullWidth)
            QCOMPARE(m->size.width(), boxWidth);
        else
            QCOMPARE(m->size.width(), std::min(2 * padH + m->textRect.width(), boxWidth));
        QVERIFY(m->size.width() <= boxWidth);
        QCOMPARE(m->size.height(), 2 * s.bandPadV * kFont + m->textRect.height());
        QCOMPARE(m->textRect.center().x(), m->size.width() / 2);
        const QImage image = renderImage(text, s, std::nullopt, QImage(), kFont, boxWidth);
        QCOMPARE(image.size(), QSize(int(m->size.width()), int(m->size.height())));
    }

    void verticalCaptionIsOneCharacterWide()
    {
        TelopStyle s = bandStyle(TelopStyle::Band::Solid);
        s.vertical = true;
        const auto m = measure(QStringLiteral("縦書"), s, std::nullopt, kFont, 1000);
        QVERIFY(m);
        QVERIFY(m->textRect.width() <= 1.2 * kFont);
        QVERIFY(m->textRect.width() >= 0.9 * kFont);
        QCOMPARE(m->size.width(), 2 * s.bandPadH * kFont + m->textRect.width());
        const QList<QRectF> chars = characterRects(m->fillAttr, m->textRect);
        QCOMPARE(chars.size(), 2);
        QVERIFY(chars[1].top() > chars[0].top());
        QVERIFY(std::abs(chars[0].center().x() - chars[1].center().x()) <= 1.0);
    }

    void phraseHintsDecideWhereLinesBreak()
    {
        const QString plain = QStringLiteral("この番組では毎週新しい話題をお届けします");
        const QStringList phrases = splitIntoPhrases(plain);
        QVERIFY(phrases.size() > 3);
        QList<int> phraseStarts; // visible-character index of each phrase's start
        int index = 0;
        for (const QString& p : phrases) {
            phraseStarts.append(index);
            index += int(p.size());
        }
        const TelopStyle s = plainStyle();
        for (double box : { 480.0, 560.0, 640.0, 730.0 }) {
            const auto hinted = measure(insertPhraseBreaks(plain), s, std::nullopt, kFont, box);
            const auto unhinted = measure(plain, s, std::nullopt, kFont, box);
            QVERIFY(hinted && unhinted);
            const QList<QRectF> hintedChars = characterRects(hinted->fillAttr, hinted->textRect);
            const QList<QRectF> plainChars = characterRects(unhinted->fillAttr, unhinted->textRect);
            // Break hints draw nothing and get no rectangle.
            QCOMPARE(hintedChars.size(), plain.size());
            QCOMPARE(plainChars.size(), plain.size());
            const QList<double> tops = lineTops(hintedChars);
            for (int i = 1; i < tops.size(); ++i) {
                if (tops[i] != tops[i - 1])
                    QVERIFY2(phraseStarts.contains(i),
                        qPrintable(
                            QStringLiteral("box %1 breaks before %2").arg(box).arg(plain.at(i))));
            }
            QVERIFY(tops.last() > tops.first());
        }
        // The hints themselves take no room.
        const auto wideHinted = measure(insertPhraseBreaks(plain), s, std::nullopt, kFont, 3000);
        const auto widePlain = measure(plain, s, std::nullopt, kFont, 3000);
        QVERIFY(std::abs(wideHinted->textRect.width() - widePlain->textRect.width()) <= 1);
        QCOMPARE(wideHinted->size.height(), widePlain->size.height());
        // Without hints a line is filled to the last character that fits.
        const auto unhinted = measure(plain, s, std::nullopt, kFont, 610);
        const QList<double> tops = lineTops(characterRects(unhinted->fillAttr, unhinted->textRect));
        const auto firstBreak
            = std::find_if(tops.begin(), tops.end(), [&](double t) { return t != tops.first(); });
        QVERIFY(!phraseStarts.contains(int(firstBreak - tops.begin())));
    }

    // Text written with spaces breaks only between words, at every width.
    void englishBreaksOnlyAtSpaces()
    {
        const QString text = QStringLiteral("thank you for having me on the show today");
        QList<int> wordStarts; // visible-character index of each word's start
        int visible = 0;
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char(' '))
                continue;
            if (i == 0 || text.at(i - 1) == QLatin1Char(' '))
                wordStarts.append(visible);
            ++visible;
        }
        for (double box : { 400.0, 520.0, 640.0, 760.0 }) {
            const auto m = measure(text, plainStyle(), std::nullopt, kFont, box);
            QVERIFY(m);
            if (const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR"); !dir.isEmpty())
                renderImage(text, plainStyle(), std::nullopt, QImage(), kFont, box)
                    .save(QDir(dir).filePath(QStringLiteral("caption-en-%1.png").arg(int(box))));
            const QList<double> tops = lineTops(characterRects(m->fillAttr, m->textRect));
            QCOMPARE(tops.size(), visible);
            QVERIFY2(tops.last() > tops.first(), qPrintable(QString::number(box)));
            for (int i = 1; i < tops.size(); ++i) {
                if (tops[i] != tops[i - 1])
                    QVERIFY2(wordStarts.contains(i),
                        qPrintable(
                            QStringLiteral("box %1 breaks inside a word at %2").arg(box).arg(i)));
            }
        }
    }

    void phraseWiderThanALineStillBreaks()
    {
        const QString text = insertPhraseBreaks(QStringLiteral("ポッドキャストを収録しました"));
        const auto m = measure(text, plainStyle(), std::nullopt, kFont, 300);
        QVERIFY(m);
        QVERIFY(m->size.width() <= 300);
        const QList<double> tops = lineTops(characterRects(m->fillAttr, m->textRect));
        QCOMPARE(tops.size(), 14);
        QVERIFY(tops[7] != tops[0]); // ポッドキャストを is wider than a line
    }

    // Heavy captions (the bold switch, bold emphasis) use the family's Black face, which
    // must be installed to look any different from Bold. Latin letters widen with the
    // weight; ideographs keep one em in every face.
    void heavyWeightDrawsWiderThanBold()
    {
        const QString text = QStringLiteral("Podcast 2024 ON AIR");
        TelopStyle heavy = plainStyle();
        heavy.bold = true;
        TelopStyle regular = plainStyle();
        regular.bold = false;
        const auto h = measure(text, heavy, std::nullopt, kFont, 4000);
        const auto r = measure(text, regular, std::nullopt, kFont, 4000);
        QVERIFY(h && r);

        // The Bold face measured as the renderer measures: one point is one pixel.
        QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
        device.setDotsPerMeterX(2835);
        device.setDotsPerMeterY(2835);
        QFont bold = captionFont(kFont, true);
        bold.setWeight(QFont::Bold);
        const double boldWidth = QFontMetricsF(bold, &device).horizontalAdvance(text);
        QVERIFY2(h->textRect.width() > 1.015 * boldWidth,
            qPrintable(
                QStringLiteral("heavy %1, bold %2").arg(h->textRect.width()).arg(boldWidth)));
        QVERIFY(h->textRect.width() > r->textRect.width());
        const QImage image = renderImage(text, heavy, std::nullopt, QImage(), kFont, 4000);
        QCOMPARE(image.width(), int(h->size.width()));

        CaptionEmphasis emphasis;
        emphasis.words = { QStringLiteral("Podcast") };
        emphasis.bold = true;
        const auto emphasised = measure(text, regular, emphasis, kFont, 4000);
        QVERIFY(emphasised);
        QVERIFY(emphasised->textRect.width() > r->textRect.width());
    }

    void solidBand()
    {
        TelopStyle s = bandStyle(TelopStyle::Band::Solid);
        s.bandOpacity = 0.5;
        s.bandCornerFrac = 0.28;
        const QImage image
            = renderImage(QStringLiteral("字"), s, std::nullopt, QImage(), kFont, 900);
        QVERIFY(!image.isNull());
        QVERIFY(near(px(image, { image.width() / 2.0, 2 }), QColor(0x20, 0x40, 0xC0, 128)));
        QVERIFY(near(px(image, { 2, image.height() / 2.0 }), QColor(0x20, 0x40, 0xC0, 128)));
        QCOMPARE(px(image, { 0, 0 }).alpha(), 0); // rounded corner
        QCOMPARE(px(image, { image.width() - 1.0, image.height() - 1.0 }).alpha(), 0);
    }

    void gradientBandIsClearAtTheBottomAndFullAtTheTop()
    {
        const TelopStyle s = bandStyle(TelopStyle::Band::Gradient);
        const QImage image
            = renderImage(QStringLiteral("字"), s, std::nullopt, QImage(), kFont, 900);
        const double x = image.width() / 2.0;
        QVERIFY(px(image, { x, 1 }).alpha() > 240);
        QVERIFY(px(image, { x, image.height() - 1.0 }).alpha() < 12);
        const int quarter = px(image, { 3, image.height() * 0.75 }).alpha();
        QVERIFY(quarter > 40 && quarter < 90);
        QVERIFY(near(px(image, { x, 1 }), QColor(0x20, 0x40, 0xC0, 255), 12));
    }

    void unparsableColoursFallBack()
    {
        TelopStyle s = bandStyle(TelopStyle::Band::Solid);
        s.bandColorHex = QStringLiteral("not a colour");
        s.textColorHex = QStringLiteral("#12");
        const QImage image
            = renderImage(QStringLiteral("■"), s, std::nullopt, QImage(), kFont, 900);
        QVERIFY(near(px(image, { image.width() / 2.0, 2 }), QColor(0, 0, 0, 255)));
        QVERIFY(near(px(image, { image.width() / 2.0, image.height() / 2.0 }), Qt::white));
    }

    void bandPictureFillsTheBandAndIgnoresItsColour()
    {
        QImage picture(4, 2, QImage::Format_ARGB32);
        picture.fill(QColor(0, 200, 0));
        TelopStyle s = bandStyle(TelopStyle::Band::None);
        const auto layers
            = renderLayers(QStringLiteral("字"), s, std::nullopt, picture, kFont, 900);
        QVERIFY(layers && !layers->band.isNull());
        QVERIFY(near(px(layers->band, { layers->size.width() / 2.0, 3 }), QColor(0, 200, 0)));
        QVERIFY(renderLayers(QStringLiteral("字"), s, std::nullopt, QImage(), kFont, 900)
                    ->band.isNull());
    }

    void textLayers_data()
    {
        QTest::addColumn<bool>("stroke");
        QTest::addColumn<bool>("doubleOutline");
        QTest::addColumn<QColor>("edge");
        QTest::newRow("fill only") << false << false << QColor(Qt::white);
        QTest::newRow("stroke") << true << false << QColor(Qt::black);
        QTest::newRow("double outline") << true << true << QColor(Qt::red);
    }
    void textLayers()
    {
        QFETCH(bool, stroke);
        QFETCH(bool, doubleOutline);
        QFETCH(QColor, edge);
        TelopStyle s = plainStyle();
        s.stroke = stroke;
        s.doubleOutline = doubleOutline;
        s.strokeColorHex = QStringLiteral("#000000");
        s.outlineOuterHex = QStringLiteral("#FF0000");
        s.outlineWidth = 1.0;
        const auto layers = renderLayers(QStringLiteral("■"), s, std::nullopt, QImage(), 100, 900);
        QVERIFY(layers && !layers->text.isNull() && layers->band.isNull());
        QCOMPARE(layers->charRects.size(), 1);
        const QImage& image = layers->text;
        const QPointF centre = layers->charRects.first().center();
        QVERIFY(near(px(image, centre), Qt::white));
        QCOMPARE(px(image, { 0, 0 }).alpha(), 0);
        // Walk in from the left edge of the image to the first opaque pixel.
        const int y = int(centre.y());
        int x = 0;
        while (x < centre.x() && px(image, { double(x), double(y) }).alpha() < 255)
            ++x;
        QVERIFY2(near(px(image, { x + 1.0, double(y) }), edge, 40),
            qPrintable(px(image, { x + 1.0, double(y) }).name()));
        int blacks = 0;
        for (; x < centre.x(); ++x)
            blacks += near(px(image, { double(x), double(y) }), Qt::black, 30) ? 1 : 0;
        QCOMPARE(blacks > 0, stroke);
    }

    void thinnestOutlineIsAFifth()
    {
        TelopStyle s = plainStyle();
        s.doubleOutline = true;
        s.outlineOuterHex = QStringLiteral("#FF0000");
        auto inked = [&](double width) {
            s.outlineWidth = width;
            const QImage image
                = renderImage(QStringLiteral("■"), s, std::nullopt, QImage(), 100, 900);
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += image.pixelColor(x, y).alpha() > 128 ? 1 : 0;
            return n;
        };
        const int zero = inked(0.0);
        QCOMPARE(inked(0.2), zero);
        QVERIFY(inked(1.0) > zero);
    }

    void emphasisColoursEveryOccurrenceIgnoringCase()
    {
        CaptionEmphasis e;
        e.words = { QStringLiteral("a"), QString() };
        e.colorHex = QStringLiteral("#00FF00");
        e.scale = 1.0;
        e.bold = true;
        TelopStyle s = plainStyle();
        s.bold = true;
        const QString text = QStringLiteral("A字a幕");
        const auto layers = renderLayers(text, s, e, QImage(), kFont, 900);
        QVERIFY(layers);
        QCOMPARE(layers->emphasisRects.size(), 2);
        QVERIFY(countColor(layers->text, QColor(0, 255, 0), layers->emphasisRects, false) > 50);
        QCOMPARE(countColor(layers->text, QColor(0, 255, 0), layers->emphasisRects, true), 0);
        // Same scale and weight: no change of geometry.
        const auto plainLayers = renderLayers(text, s, std::nullopt, QImage(), kFont, 900);
        QCOMPARE(layers->charRects, plainLayers->charRects);
        QCOMPARE(layers->size, plainLayers->size);
    }

    void emphasisScaleEnlargesTheWord()
    {
        CaptionEmphasis e;
        e.words = { QStringLiteral("字幕") };
        e.scale = 1.5;
        e.bold = false;
        const TelopStyle s = plainStyle();
        const QString text = QStringLiteral("大きな字幕です");
        const auto big = renderLayers(text, s, e, QImage(), kFont, 2000);
        const auto flat = renderLayers(text, s, std::nullopt, QImage(), kFont, 2000);
        QVERIFY(big && flat);
        QCOMPARE(big->charRects.size(), 7);
        QVERIFY(big->charRects[3].width() > flat->charRects[3].width() * 1.3);
        QVERIFY(std::abs(big->charRects[0].width() - flat->charRects[0].width()) <= 1);
        QCOMPARE(big->emphasisRects.size(), 1);
        QVERIFY(big->emphasisRects[0].contains(big->charRects[3].center()));
        QVERIFY(big->emphasisRects[0].contains(big->charRects[4].center()));
    }

    void markers_data()
    {
        QTest::addColumn<bool>("gradient");
        QTest::newRow("flat") << false;
        QTest::newRow("gradient") << true;
    }
    void markers()
    {
        QFETCH(bool, gradient);
        CaptionEmphasis e;
        e.words = { QStringLiteral("字幕") };
        e.colorHex = QStringLiteral("#FFFFFF");
        e.marker = true;
        e.markerGradient = gradient;
        e.markerHex = QStringLiteral("#0000FF");
        e.markerHex2 = QStringLiteral("#00FF00");
        e.scale = 1.0;
        const TelopStyle s = plainStyle();
        const auto layers
            = renderLayers(QStringLiteral("大きな字幕です"), s, e, QImage(), kFont, 2000);
        QVERIFY(layers && layers->emphasisRects.size() == 1);
        const QRectF r = layers->emphasisRects.first();
        const QColor left = px(layers->text, { r.left() + 1, r.top() + 2 });
        const QColor right = px(layers->text, { r.right() - 2, r.top() + 2 });
        QVERIFY2(near(left, Qt::blue, 40), qPrintable(left.name()));
        QVERIFY2(near(right, gradient ? QColor(Qt::green) : QColor(Qt::blue), 40),
            qPrintable(right.name()));
        QCOMPARE(px(layers->text, { layers->charRects[0].left() + 1, r.top() + 2 }).alpha(), 0);
    }

    void severalCaptionsRenderAtOnce()
    {
        TelopStyle s = bandStyle(TelopStyle::Band::Gradient);
        s.doubleOutline = true;
        const QStringList texts { insertPhraseBreaks(QStringLiteral("同時に描かれる字幕です")),
            QStringLiteral("二つ目の字幕"), QStringLiteral("Third caption") };
        QList<QImage> expected;
        for (const QString& t : texts)
            expected.append(renderImage(t, s, std::nullopt, QImage(), kFont, 900));
        std::vector<QList<QImage>> results(6);
        std::vector<std::thread> threads;
        for (int k = 0; k < 6; ++k) {
            threads.emplace_back([&, k] {
                for (int round = 0; round < 3; ++round)
                    for (const QString& t : texts)
                        results[k].append(renderImage(t, s, std::nullopt, QImage(), kFont, 900));
            });
        }
        for (auto& t : threads)
            t.join();
        for (const auto& list : results) {
            QCOMPARE(list.size(), 9);
            for (int i = 0; i < list.size(); ++i)
                QVERIFY(list[i] == expected[i % 3]);
        }
    }

    void characterRectsSkipSpaces()
    {
        const auto m
            = measure(QStringLiteral("字 幕\u3000A"), plainStyle(), std::nullopt, kFont, 2000);
        QVERIFY(m);
        const QList<QRectF> rects = characterRects(m->fillAttr, m->textRect);
        QCOMPARE(rects.size(), 3);
        QVERIFY(rects[0].right() <= rects[1].left());
        for (const QRectF& r : rects) {
            QCOMPARE(r, QRectF(r.toAlignedRect()));
            QVERIFY(m->textRect.adjusted(-1, -1, 1, 1).contains(r));
        }
        QVERIFY(characterRects(m->fillAttr, QRectF(0, 0, 0.5, 100)).isEmpty());
        QVERIFY(
            rectsForRanges(m->fillAttr, { { 0, 1 } }, QRectF(0, 0, 0.5, 100)).first().isEmpty());
    }
};

QUILTRA_TEST_MAIN(TestCaptionRenderer)
#include "tst_CaptionRenderer.moc"
