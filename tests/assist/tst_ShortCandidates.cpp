#include "assist/ShortCandidate.h"
#include "support/TestMain.h"

namespace
{

// Blocks laid end to end from 0, each `seconds` long.
struct Timeline {
    TranscriptBlockList blocks;
    double t = 0;

    TranscriptBlock& add(double seconds, const QString& text = QStringLiteral("話"),
        BlockKind kind = BlockKind::Speech, bool deleted = false)
    {
        TranscriptBlock b;
        b.start = t;
        b.end = t + seconds;
        b.text = text;
        b.kind = kind;
        b.isDeleted = deleted;
        t += seconds;
        blocks.append(b);
        return blocks.last();
    }
};

QList<ShortCandidate> find(
    const Timeline& line, const QList<BlockGroup>& groups = {}, const QStringList& keywords = {})
{
    return findShortCandidates(line.blocks, groups, keywords, 20, 60, 40, QStringLiteral("ja"));
}

BlockGroup group(const QString& title, const QList<QString>& ids)
{
    BlockGroup g;
    g.title = title;
    g.blockIDs = ids;
    return g;
}

} // namespace

class ShortCandidatesTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingToCut()
    {
        Timeline none;
        QVERIFY(find(none).isEmpty());
        Timeline blank;
        blank.add(30, QStringLiteral("  \n"));
        blank.add(30, QStringLiteral("x"), BlockKind::Silence);
        QVERIFY(find(blank).isEmpty());
        Timeline tooShort;
        tooShort.add(10);
        tooShort.add(9.5);
        QVERIFY(find(tooShort).isEmpty());
    }

    void windowsTileTheSpeechGreedily()
    {
        Timeline line;
        line.add(15);
        line.add(10);
        line.add(30);
        line.add(10); // would reach 65 s; alone it never reaches 20 s
        const QList<ShortCandidate> out = find(line);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].blockIDs.size(), 3);
        QCOMPARE(out[0].duration, 55.0);
        QCOMPARE(out[0].outputStart, 0.0);
    }

    void silencesAndDeletedBlocksOnTheTimeline()
    {
        Timeline line;
        line.add(5, QStringLiteral("x"), BlockKind::Speech, true); // takes no time
        line.add(3, QString(), BlockKind::Silence); // takes time, never in a window
        line.add(12, QStringLiteral("前半"));
        line.add(4, QString(), BlockKind::Sound);
        line.add(12, QStringLiteral("後半"));
        const QList<ShortCandidate> out = find(line);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].outputStart, 3.0);
        QCOMPARE(out[0].duration, 24.0); // the sound between is not counted
        QCOMPARE(out[0].title, QStringLiteral("前半後半"));
    }

    void aLongBlockIsAWindowOfItsOwn()
    {
        Timeline line;
        line.add(90);
        const QList<ShortCandidate> out = find(line);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].duration, 90.0);
        QCOMPARE(out[0].score, 0.0); // closeness 0 at 80 s and beyond
    }

    void scoresAndRanking()
    {
        // Eight 40 s windows; keywords lift the fourth, a topic start the seventh.
        Timeline line;
        for (int i = 0; i < 8; ++i)
            line.add(40, QStringLiteral("窓%1").arg(i));
        line.blocks[3].text = QStringLiteral("Podcast と podcast の話");
        const QList<BlockGroup> groups { group(QString(), { line.blocks[6].id }),
            group(QStringLiteral("後の題"), { line.blocks[6].id }) };
        const QList<ShortCandidate> out = find(
            line, groups, { QStringLiteral("PODCAST"), QStringLiteral("podcast"), QString() });
        QCOMPARE(out.size(), 6);
        // The six best in timeline order: ties keep the earlier windows.
        QList<double> starts;
        for (const ShortCandidate& c : out)
            starts.append(c.outputStart);
        QCOMPARE(starts, (QList<double> { 0, 40, 80, 120, 160, 240 }));
        QCOMPARE(out[3].score, 2 * 2 + 1.0); // two keywords, one hit each
        QCOMPARE(out[5].score, 1.5 + 1.0);
        // The first group holding the block has no title: the text stands in.
        QCOMPARE(out[5].title, QStringLiteral("窓6"));
        QCOMPARE(out[0].score, 1.0);
    }

    void titlesAndPreviewsCountCharacters()
    {
        Timeline line;
        const QString emoji = QStringLiteral("👨‍👩‍👧");
        line.add(25, emoji.repeated(10) + QStringLiteral("日本語のタイトルです。"));
        const TranscriptBlock& second = line.add(25, QStringLiteral("あ").repeated(80));
        Q_UNUSED(second);
        const QList<ShortCandidate> out = find(line);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].title, emoji.repeated(10) + QStringLiteral("日本語のタイトル"));
        QCOMPARE(out[0].previewText,
            emoji.repeated(10) + QStringLiteral("日本語のタイトルです。")
                + QStringLiteral("あ").repeated(49));
    }

    // Blocks written with spaces join with one space, and titles stop at a word's end.
    void englishTitlesKeepWordsWhole()
    {
        Timeline line;
        line.add(25, QStringLiteral("In the morning"));
        line.add(25, QStringLiteral("the sun came up over the hills and everyone woke"));
        const QList<ShortCandidate> out
            = findShortCandidates(line.blocks, {}, {}, 20, 60, 40, QStringLiteral("en"));
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].title, QStringLiteral("In the morning the"));
        QCOMPARE(out[0].previewText,
            QStringLiteral("In the morning the sun came up over the hills and everyone woke"));
    }

    void aTopicTitleWithoutTheBonus()
    {
        Timeline line;
        line.add(25, QStringLiteral("冒頭"));
        line.add(25, QStringLiteral("続き"));
        line.add(25, QStringLiteral("本題"));
        const QList<BlockGroup> groups { group(
            QStringLiteral("本編"), { line.blocks[0].id, line.blocks[1].id, line.blocks[2].id }) };
        const QList<ShortCandidate> out = find(line, groups);
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[0].title, QStringLiteral("本編"));
        QCOMPARE(out[0].score, 1.5 + 1 - 10.0 / 40);
        QCOMPARE(out[1].title, QStringLiteral("本編"));
        QCOMPARE(out[1].score, 1 - 15.0 / 40);
    }
};

QUILTRA_TEST_MAIN(ShortCandidatesTest)
#include "tst_ShortCandidates.moc"
