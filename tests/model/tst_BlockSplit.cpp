#include "model/BlockSplit.h"
#include "model/PhraseBreaker.h"
#include "model/RecordId.h"
#include "model/TextRules.h"
#include "support/TestMain.h"

#include <tuple>

Q_DECLARE_METATYPE(TranscriptBlock)
Q_DECLARE_METATYPE(BlockSplitRefusal)

namespace
{

using Words = QList<WordTimestamp>;

TranscriptBlock block(double start, double end, const QString& text, const Words& words = {},
    BlockKind kind = BlockKind::Speech)
{
    TranscriptBlock b;
    b.start = start;
    b.end = end;
    b.text = text;
    b.words = words;
    b.kind = kind;
    return b;
}

// Words laid out as (text, start, end) triples.
Words words(std::initializer_list<std::tuple<const char16_t*, double, double>> list)
{
    Words out;
    for (const auto& [text, start, end] : list)
        out.append(WordTimestamp { QString::fromUtf16(text), start, end });
    return out;
}

const Words kJapanese
    = words({ { u"今日は", 0.0, 0.5 }, { u"いい", 0.6, 1.0 }, { u"天気", 1.2, 1.6 } });
const Words kEnglish = words({ { u"In", 0.0, 0.3 }, { u" the", 0.4, 0.6 },
    { u"morning ", 0.7, 1.2 }, { u"the", 1.3, 1.5 }, { u" sun", 1.6, 2.0 } });

} // namespace

class BlockSplitTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void split_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<TranscriptBlock>("block");
        QTest::addColumn<double>("time");
        QTest::addColumn<BlockSplitRefusal>("refusal");
        QTest::addColumn<double>("at");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<int>("headWords");
        QTest::addColumn<int>("tailWords");
        const QString ja = QStringLiteral("ja");
        const QString en = QStringLiteral("en");
        const TranscriptBlock sunny = block(0, 2, QStringLiteral("今日はいい天気"), kJapanese);
        const auto ok = BlockSplitRefusal::none;

        // Japanese: words run together, characters where no word helps.
        QTest::newRow("ja word boundary")
            << ja << sunny << 0.55 << ok << 0.6 << QStringLiteral("今日は")
            << QStringLiteral("いい天気") << 1 << 2;
        QTest::newRow("ja early: the next word boundary")
            << ja << sunny << 0.15 << ok << 0.6 << QStringLiteral("今日は")
            << QStringLiteral("いい天気") << 1 << 2;
        QTest::newRow("ja past the last word start: characters")
            << ja << sunny << 1.85 << ok << 1.85 << QStringLiteral("今日はいい天")
            << QStringLiteral("気") << 0 << 0;
        QTest::newRow("ja before the first word: characters, words dropped")
            << ja
            << block(0, 2, QStringLiteral("abcd"),
                   words({ { u"ab", 0.5, 1.0 }, { u"cd", 1.2, 1.8 } }))
            << 0.3 << ok << 0.3 << QStringLiteral("a") << QStringLiteral("bcd") << 0 << 0;
        QTest::newRow("ten characters, no words")
            << ja << block(0, 10, QStringLiteral("あいうえおかきくけこ")) << 3.5 << ok << 3.5
            << QStringLiteral("あいう") << QStringLiteral("えおかきくけこ") << 0 << 0;
        QTest::newRow("skin-toned thumb is one character")
            << ja << block(0, 4, QStringLiteral("👍🏽いうえおかきくけこ")) << 1.0 << ok
            << 1.0 << QStringLiteral("👍🏽い") << QStringLiteral("うえおかきくけこ") << 0 << 0;
        QTest::newRow("family emoji stays whole")
            << ja << block(0, 2, QStringLiteral("👨‍👩‍👧x")) << 1.1 << ok << 1.1
            << QStringLiteral("👨‍👩‍👧") << QStringLiteral("x") << 0 << 0;
        QTest::newRow("two characters")
            << ja << block(0, 4, QStringLiteral("ab")) << 3.5 << ok << 3.5 << QStringLiteral("a")
            << QStringLiteral("b") << 0 << 0;
        QTest::newRow("one character stays in the first half")
            << ja << block(0, 10, QStringLiteral("字")) << 5.0 << ok << 5.0 << QStringLiteral("字")
            << QString() << 0 << 0;
        QTest::newRow("no text, no words: two empty halves")
            << ja << block(0, 4, {}, {}, BlockKind::Silence) << 1.0 << ok << 1.0 << QString()
            << QString() << 0 << 0;
        QTest::newRow("0.1 s from the start is outside")
            << ja << block(10, 14, QStringLiteral("テキスト")) << 10.05
            << BlockSplitRefusal::outsideBlock << 0.0 << QString() << QString() << 0 << 0;
        QTest::newRow("0.1 s from the end is outside")
            << ja << block(10, 14, QStringLiteral("テキスト")) << 13.95
            << BlockSplitRefusal::outsideBlock << 0.0 << QString() << QString() << 0 << 0;
        QTest::newRow("a block of 0.2 s has no inside")
            << ja << block(0, 0.2, QStringLiteral("x")) << 0.1 << BlockSplitRefusal::outsideBlock
            << 0.0 << QString() << QString() << 0 << 0;
        QTest::newRow("a word starting in the last 0.05 s")
            << ja << block(0, 2, QStringLiteral("ab"), words({ { u"a", 0, 1 }, { u"b", 1.97, 2 } }))
            << 1.5 << BlockSplitRefusal::tooNearBoundary << 0.0 << QString() << QString() << 0 << 0;

        // Written with spaces: whole words, one space between them, none at the ends.
        QTest::newRow("en word boundary")
            << en << block(0, 2.2, QStringLiteral("In the morning the sun"), kEnglish) << 1.25 << ok
            << 1.3 << QStringLiteral("In the morning") << QStringLiteral("the sun") << 3 << 2;
        QTest::newRow("en words with stray spaces")
            << en << block(0, 2.2, QStringLiteral(" In  the morning the sun "), kEnglish) << 0.35
            << ok << 0.4 << QStringLiteral("In") << QStringLiteral("the morning the sun") << 1 << 4;
        QTest::newRow("en no words: the word nearest the share")
            << en << block(0, 4, QStringLiteral("thank you for having me")) << 2.3 << ok << 2.3
            << QStringLiteral("thank you for") << QStringLiteral("having me") << 0 << 0;
        QTest::newRow("en past the last word start: at a space")
            << en << block(0, 2.2, QStringLiteral("In the morning the sun"), kEnglish) << 1.9 << ok
            << 1.9 << QStringLiteral("In the morning the") << QStringLiteral("sun") << 0 << 0;
        QTest::newRow("en one long word is cut all the same")
            << en << block(0, 4, QStringLiteral("supercalifragilistic")) << 2.0 << ok << 2.0
            << QStringLiteral("supercalif") << QStringLiteral("ragilistic") << 0 << 0;

        // Text edited since it was recognised keeps the edit on both halves.
        QTest::newRow("ja edit before the split")
            << ja
            << block(0, 2, QStringLiteral("大阪に行きました"),
                   words({ { u"東京", 0.0, 0.5 }, { u"に", 0.5, 0.7 }, { u"行き", 1.0, 1.4 },
                       { u"ました", 1.4, 1.9 } }))
            << 0.9 << ok << 1.0 << QStringLiteral("大阪に") << QStringLiteral("行きました") << 2
            << 2;
        QTest::newRow("ja edit after the split")
            << ja
            << block(0, 2, QStringLiteral("東京に行きませんでした"),
                   words({ { u"東京", 0.0, 0.5 }, { u"に", 0.5, 0.7 }, { u"行き", 1.0, 1.4 },
                       { u"ました", 1.4, 1.9 } }))
            << 0.9 << ok << 1.0 << QStringLiteral("東京に") << QStringLiteral("行きませんでした")
            << 2 << 2;
        QTest::newRow("en corrected word")
            << en
            << block(0, 3, QStringLiteral("I live in Osaka now"),
                   words({ { u"I", 0.0, 0.2 }, { u"live", 0.3, 0.7 }, { u"in", 0.8, 1.0 },
                       { u"Tokyo", 1.1, 1.8 }, { u"now", 2.0, 2.5 } }))
            << 0.75 << ok << 0.8 << QStringLiteral("I live") << QStringLiteral("in Osaka now") << 2
            << 3;
        QTest::newRow("en split right after the corrected word")
            << en
            << block(0, 3, QStringLiteral("I live in Osaka now"),
                   words({ { u"I", 0.0, 0.2 }, { u"live", 0.3, 0.7 }, { u"in", 0.8, 1.0 },
                       { u"Tokyo", 1.1, 1.8 }, { u"now", 2.0, 2.5 } }))
            << 1.9 << ok << 2.0 << QStringLiteral("I live in Osaka") << QStringLiteral("now") << 4
            << 1;
        QTest::newRow("en rewritten: the word nearest the share")
            << en
            << block(0, 4, QStringLiteral("we met them at the station"),
                   words({ { u"wee", 0.0, 0.4 }, { u"mat", 0.5, 1.0 }, { u"them", 1.1, 1.9 },
                       { u"add", 2.0, 2.3 }, { u"this", 2.4, 2.9 }, { u"nation", 3.0, 3.8 } }))
            << 2.0 << ok << 2.0 << QStringLiteral("we met them") << QStringLiteral("at the station")
            << 3 << 3;
    }
    void split()
    {
        QFETCH(QString, language);
        QFETCH(TranscriptBlock, block);
        QFETCH(double, time);
        QFETCH(BlockSplitRefusal, refusal);
        block.speaker = QStringLiteral("話者1");
        const BlockSplitResult result = splitBlockAt(block, time, language);
        QCOMPARE(result.refusal, refusal);
        QCOMPARE(result.halves.has_value(), refusal == BlockSplitRefusal::none);
        if (!result.halves)
            return;
        QFETCH(double, at);
        QFETCH(QString, head);
        QFETCH(QString, tail);
        QFETCH(int, headWords);
        QFETCH(int, tailWords);
        const BlockHalves& h = *result.halves;
        QCOMPARE(h.first.id, block.id);
        QVERIFY(h.second.id != block.id);
        QCOMPARE(h.first.start, block.start);
        QCOMPARE(h.first.end, at);
        QCOMPARE(h.second.start, at);
        QCOMPARE(h.second.end, block.end);
        QCOMPARE(h.first.text, head);
        QCOMPARE(h.second.text, tail);
        QCOMPARE(h.first.words.size(), headWords);
        QCOMPARE(h.second.words.size(), tailWords);
        // Every word stays inside its half.
        for (const WordTimestamp& w : h.first.words)
            QVERIFY(w.start >= h.first.start && w.end <= h.first.end);
        for (const WordTimestamp& w : h.second.words)
            QVERIFY(w.start >= h.second.start && w.end <= h.second.end);
        QCOMPARE(h.second.kind, block.kind);
        QCOMPARE(h.second.speaker, block.speaker);
    }

    // A split landing inside an edit cuts the edited text at one of its phrases, and
    // the halves together are the edited text.
    void editInsideTheSplitCutsAtAPhrase()
    {
        const QString edited = QStringLiteral("大阪へ向かう電車に乗りました");
        const TranscriptBlock b = block(0, 3, edited,
            words({ { u"東京", 0.0, 0.5 }, { u"に", 0.6, 0.9 }, { u"行く", 1.0, 1.4 },
                { u"電車", 1.5, 2.0 }, { u"ました", 2.1, 2.8 } }));
        const BlockSplitResult result = splitBlockAt(b, 0.55, QStringLiteral("ja"));
        QVERIFY(result.halves);
        const BlockHalves& h = *result.halves;
        QCOMPARE(h.first.text + h.second.text, edited);
        QVERIFY(!h.first.text.isEmpty() && !h.second.text.isEmpty());
        QStringList phrases = splitIntoPhrases(edited);
        QString prefix;
        QStringList starts;
        for (const QString& phrase : phrases) {
            prefix += phrase;
            starts.append(prefix);
        }
        QVERIFY2(starts.contains(h.first.text), qPrintable(h.first.text));
        QCOMPARE(h.first.words.size() + h.second.words.size(), b.words.size());
    }

    // Before the first word the edited text is cut by time and the words go to the
    // half they start in.
    void editedTextBeforeTheFirstWord()
    {
        const TranscriptBlock b = block(0, 4, QStringLiteral("good morning everyone here"),
            words({ { u"could", 1.0, 1.5 }, { u"morning", 1.6, 2.2 }, { u"every", 2.3, 3.0 },
                { u"one", 3.0, 3.5 } }));
        const BlockSplitResult result = splitBlockAt(b, 0.8, QStringLiteral("en"));
        QVERIFY(result.halves);
        QCOMPARE(result.halves->first.text, QStringLiteral("good"));
        QCOMPARE(result.halves->second.text, QStringLiteral("morning everyone here"));
        QVERIFY(result.halves->first.words.isEmpty());
        QCOMPARE(result.halves->second.words, b.words);
    }

    void bothHalvesKeepEveryBlockSetting()
    {
        TranscriptBlock b = block(10, 14, QStringLiteral("abcd"), {}, BlockKind::Silence);
        b.sourceFileName = QStringLiteral("clip-2.wav");
        b.channelGains = QList<double> { 0.5, 1.0 };
        b.focusRegionID = newRecordId();
        b.speaker = QStringLiteral("A");
        b.isDeleted = true;
        const BlockSplitResult result = splitBlockAt(b, 12, QStringLiteral("ja"));
        QVERIFY(result.halves);
        for (const TranscriptBlock& half : { result.halves->first, result.halves->second }) {
            QCOMPARE(half.kind, b.kind);
            QCOMPARE(half.sourceFileName, b.sourceFileName);
            QCOMPARE(half.channelGains, b.channelGains);
            QCOMPARE(half.focusRegionID, b.focusRegionID);
            QCOMPARE(half.speaker, b.speaker);
            QCOMPARE(half.isDeleted, b.isDeleted);
        }
    }

    void halvesReplaceTheirBlock()
    {
        PodProject project;
        project.blocks = { block(0, 10, QStringLiteral("x")), block(10, 14, QStringLiteral("abcd")),
            block(14, 20, QStringLiteral("y")) };
        const BlockHalves halves
            = *splitBlockAt(project.blocks[1], 12, QStringLiteral("ja")).halves;
        QVERIFY(applyBlockHalves(project, halves));
        QCOMPARE(project.blocks.size(), 4);
        QCOMPARE(project.blocks[1], halves.first);
        QCOMPARE(project.blocks[2], halves.second);
        // A block gone meanwhile: nothing changes.
        BlockHalves gone = halves;
        gone.first.id = newRecordId();
        QVERIFY(!applyBlockHalves(project, gone));
        QCOMPARE(project.blocks.size(), 4);
    }
};

QUILTRA_TEST_MAIN(BlockSplitTest)
#include "tst_BlockSplit.moc"
