#include "render/CaptionRenderer.h"
#include "support/TestMain.h"

using namespace CaptionRenderer;

namespace
{

TelopStyle karaokeStyle()
{
    TelopStyle s;
    s.band = TelopStyle::Band::None;
    s.stroke = true;
    s.doubleOutline = false;
    s.strokeColorHex = QStringLiteral("#000000");
    s.textColorHex = QStringLiteral("#FFFFFF");
    s.karaoke = true;
    s.karaokeColorHex = QStringLiteral("#FF0000");
    return s;
}

bool near(const QColor& a, const QColor& b, int tolerance = 30)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance
        && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace

class TestKaraokeLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void wordsAreFoundInOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QList<int>>("spanStarts"); // index of the input word per span
        QTest::newRow("missing word is skipped")
            << QStringLiteral("今日は晴れ")
            << QStringList { QStringLiteral("今日"), QStringLiteral("雨"), QStringLiteral("は") }
            << QList<int> { 0, 2 };
        QTest::newRow("same character twice")
            << QStringLiteral("ああ") << QStringList { QStringLiteral("あ"), QStringLiteral("あ") }
            << QList<int> { 0, 1 };
        QTest::newRow("case-sensitive")
            << QStringLiteral("abc") << QStringList { QStringLiteral("A"), QStringLiteral("b") }
            << QList<int> { 1 };
        QTest::newRow("blank words are skipped")
            << QStringLiteral("字幕") << QStringList { QStringLiteral(" "), QStringLiteral(" 字 ") }
            << QList<int> { 1 };
        QTest::newRow("searched only after the previous match")
            << QStringLiteral("字幕") << QStringList { QStringLiteral("幕"), QStringLiteral("字") }
            << QList<int> { 0 };
    }
    void wordsAreFoundInOrder()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QFETCH(QList<int>, spanStarts);
        QList<KaraokeWordInput> inputs;
        for (int i = 0; i < words.size(); ++i)
            inputs.append({ words[i], double(i), double(i) + 0.5 });
        const auto layout = renderKaraoke(text, karaokeStyle(), QImage(), inputs, 60, 2000);
        QVERIFY(layout);
        QCOMPARE(layout->wordSpans.size(), spanStarts.size());
        for (int k = 0; k < spanStarts.size(); ++k) {
            QCOMPARE(layout->wordSpans[k].start, double(spanStarts[k]));
            QCOMPARE(layout->wordSpans[k].end, double(spanStarts[k]) + 0.5);
            QCOMPARE(layout->wordSpans[k].rects.size(), 1);
        }
        if (spanStarts.size() == 2)
            QVERIFY(
                layout->wordSpans[1].rects[0].left() >= layout->wordSpans[0].rects[0].right() - 1);
    }

    void wrappedWordCoversTwoLines()
    {
        const QString text = QStringLiteral("あいうえおかきくけこ");
        const auto layout
            = renderKaraoke(text, karaokeStyle(), QImage(), { { text, 0.0, 2.0 } }, 60, 400);
        QVERIFY(layout);
        QCOMPARE(layout->wordSpans.size(), 1);
        const QList<QRectF> rects = layout->wordSpans[0].rects;
        QCOMPARE(rects.size(), 2);
        QVERIFY(rects[1].top() > rects[0].top());
    }

    void highlightKeepsOutlinesAndChangesTheFill()
    {
        const auto layout = renderKaraoke(QStringLiteral("■"), karaokeStyle(), QImage(),
            { { QStringLiteral("■"), 0, 1 } }, 100, 900);
        QVERIFY(layout && !layout->baseTextCG.isNull() && !layout->highlightTextCG.isNull());
        QVERIFY(layout->bandCG.isNull());
        QCOMPARE(layout->baseTextCG.size(), layout->size);
        QCOMPARE(layout->highlightTextCG.size(), layout->size);
        const QRectF r = layout->wordSpans[0].rects[0];
        const QPoint c = r.center().toPoint();
        QVERIFY(near(layout->baseTextCG.pixelColor(c), Qt::white));
        QVERIFY(near(layout->highlightTextCG.pixelColor(c), Qt::red));
        int outlineBase = 0;
        int outlineHighlight = 0;
        for (int x = 0; x < c.x(); ++x) {
            outlineBase += near(layout->baseTextCG.pixelColor(x, c.y()), Qt::black) ? 1 : 0;
            outlineHighlight
                += near(layout->highlightTextCG.pixelColor(x, c.y()), Qt::black) ? 1 : 0;
        }
        QVERIFY(outlineBase > 0);
        QCOMPARE(outlineHighlight, outlineBase);
    }

    void karaokeCarriesNoEmphasisAndKeepsTheBand()
    {
        TelopStyle s = karaokeStyle();
        s.band = TelopStyle::Band::Solid;
        const auto layout = renderKaraoke(QStringLiteral("字幕"), s, QImage(), {}, 60, 900);
        QVERIFY(layout && !layout->bandCG.isNull());
        QVERIFY(layout->wordSpans.isEmpty());
    }

    void inputsFromWords()
    {
        const QList<KaraokeWordInput> out
            = karaokeInputsFromWords({ { QStringLiteral("あいうえお"), 2.0, 3.0 },
                { QString(), 3.0, 4.0 }, { QStringLiteral("か\u3099き"), 4.0, 3.0 } });
        QCOMPARE(out.size(), 7);
        for (int j = 0; j < 5; ++j) {
            QCOMPARE(out[j].text, QStringLiteral("あいうえお").mid(j, 1));
            QVERIFY(std::abs(out[j].start - (2.0 + 0.2 * j)) < 1e-12);
            QVERIFY(std::abs(out[j].end - (2.2 + 0.2 * j)) < 1e-12);
        }
        // A word that ends before it starts lasts nothing; a combining mark stays with its base.
        QCOMPARE(out[5], (KaraokeWordInput { QStringLiteral("か\u3099"), 4.0, 4.0 }));
        QCOMPARE(out[6], (KaraokeWordInput { QStringLiteral("き"), 4.0, 4.0 }));
    }

    void inputsFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("count");
        QTest::newRow("three characters over a second") << QStringLiteral(" 字幕だ\n") << 1.0 << 3;
        QTest::newRow("duration of 0.05") << QStringLiteral("字幕だ") << 0.05 << 0;
        QTest::newRow("blank") << QStringLiteral("  ") << 1.0 << 0;
    }
    void inputsFromText()
    {
        QFETCH(QString, text);
        QFETCH(double, duration);
        QFETCH(int, count);
        const QList<KaraokeWordInput> out = karaokeWordInputs(text, {}, duration);
        QCOMPARE(out.size(), count);
        for (int i = 0; i < count; ++i) {
            QVERIFY(std::abs(out[i].start - duration * i / count) < 1e-12);
            QVERIFY(std::abs(out[i].end - duration * (i + 1) / count) < 1e-12);
        }
        // Words, when there are any, win over the text.
        QCOMPARE(
            karaokeWordInputs(text, { { QStringLiteral("字"), 1.0, 2.0 } }, duration).size(), 1);
    }
};

QUILTRA_TEST_MAIN(TestKaraokeLayout)
#include "tst_KaraokeLayout.moc"
