/*
 * Exercises the planner's helpers, from clock text and block lookup to moving topics, applying
 * coverage results and writing the episode note. The builders in the anonymous namespace fill in
 * only the fields a case needs, and each test assembles its own project or topic list, so nothing
 * passes between tests. Blocks and topics are recognised by id rather than by position, which lets
 * the coverage test reorder its list halfway. The last two tests write real files, each into its
 * own temporary folder.
 */
#include "assist/TopicPlanning.h"
#include "platform/QuiltraError.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>

namespace
{

// The id stays as default construction made it. Tests find blocks again through p.blocks[i].id, so
// two built blocks must come with different ids.
TranscriptBlock block(
    double start, double end, const QString& text = QStringLiteral("x"), bool deleted = false)
{
    TranscriptBlock b;
    b.start = start;
    b.end = end;
    b.text = text;
    b.isDeleted = deleted;
    return b;
}

Marker marker(double time, MarkerKind kind, const QString& label = QString())
{
    Marker m;
    m.time = time;
    m.kind = kind;
    m.label = label;
    return m;
}

PlannedTopic topic(const QString& title, bool done = false)
{
    PlannedTopic t;
    t.title = title;
    t.isDone = done;
    return t;
}

QStringList titlesOf(const QList<PlannedTopic>& topics)
{
    QStringList out;
    for (const PlannedTopic& t : topics)
        out.append(t.title);
    return out;
}

} // namespace

class TopicPlanningTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Fractions of a second are dropped, not rounded: 3725.9 is 3600 + 120 + 5.9 and reads
    // 01:02:05. Hours may take three digits, as 360000 / 3600 = 100 shows.
    void clockText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << QStringLiteral("00:00:00");
        QTest::newRow("59.99") << 59.99 << QStringLiteral("00:00:59");
        QTest::newRow("just short of an hour") << 3599.9 << QStringLiteral("00:59:59");
        QTest::newRow("1 h 2 min 5.9 s") << 3725.9 << QStringLiteral("01:02:05");
        QTest::newRow("100 h") << 360000.0 << QStringLiteral("100:00:00");
    }
    void clockText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(plannerClockText(seconds), text);
    }

    void anchorsAndBlocksAtTimes()
    {
        PodProject p;
        p.blocks = { block(0, 10), block(10, 20, QStringLiteral("d"), true), block(20, 30),
            block(40, 50) };
        BlockGroup g;
        // Project order decides, a kept block first.
        g.blockIDs = { p.blocks[2].id, p.blocks[1].id };
        // The deleted block 1 comes earlier in the project, yet block 2 is the anchor because it
        // is kept. The next case shows that a deleted block still serves when no kept one is left.
        QCOMPARE(groupAnchorBlock(p, g)->id, p.blocks[2].id);
        g.blockIDs = { p.blocks[1].id };
        QCOMPARE(groupAnchorBlock(p, g)->id, p.blocks[1].id);
        // An id that matches no block gives an empty result, which callers must test before
        // reading a block through it.
        g.blockIDs = { QStringLiteral("NONE") };
        QVERIFY(!groupAnchorBlock(p, g));

        QCOMPARE(blockAtTime(p, 5)->id, p.blocks[0].id);
        // The end of a block is exclusive: 10 is not inside block 0, which runs from 0 to 10.
        // Block 1 starts at distance 0, so a deleted block can be returned.
        QCOMPARE(blockAtTime(p, 10)->id, p.blocks[1].id); // inside a deleted block: nearest start
        // Time 30 falls in the gap before 40, and the starts 20 and 40 are both 10 away.
        QCOMPARE(blockAtTime(p, 30)->id, p.blocks[2].id); // a tie: the earlier
        QCOMPARE(blockAtTime(p, 44)->id, p.blocks[3].id);
        QVERIFY(!blockAtTime(PodProject(), 1));
    }

    // Blocks 3, 4 and 5 each hold a cut marker and touch one another, so they form one range. The
    // marker at 70 adds nothing because block 7 runs from 70 to 70, and the Topic marker at 0
    // opens no range.
    void cutRangesFollowTheMarkers()
    {
        PodProject p;
        for (int i = 0; i < 8; ++i)
            p.blocks.append(block(i * 10, i * 10 + 10, i == 3 ? QString() : QStringLiteral("t")));
        p.blocks[7].end = p.blocks[7].start; // empty length: holds no marker
        p.markers = { marker(30, MarkerKind::Cut, QStringLiteral("a")),
            marker(40, MarkerKind::Cut, QStringLiteral("b")),
            marker(45, MarkerKind::Cut, QStringLiteral("ignored")), marker(50, MarkerKind::Cut),
            marker(50, MarkerKind::Manual, QStringLiteral("m")),
            marker(70, MarkerKind::Cut, QStringLiteral("z")), marker(0, MarkerKind::Topic) };
        const QList<CutRangeRow> ranges = cutRanges(p);
        QCOMPARE(ranges.size(), 1);
        QCOMPARE(ranges[0].blocks.size(), 3);
        QCOMPARE(ranges[0].blocks.first().id, p.blocks[3].id);
        // Label "a" sits on the block with empty text, "ignored" is the second cut inside block 4,
        // and "m" belongs to a Manual marker, which leaves "b" as the phrase.
        QCOMPARE(ranges[0].phrase, QStringLiteral("b"));
    }

    // Cut and Topic markers get no row, so five markers give three rows ordered by time. Clap and
    // Cue share time 20 and keep their order from p.markers, which an unstable sort could swap.
    void markerRowsSortedWithTheirBlock()
    {
        PodProject p;
        p.blocks = { block(0, 15), block(15, 30) };
        p.markers = { marker(20, MarkerKind::Clap), marker(10, MarkerKind::Manual),
            marker(5, MarkerKind::Cut), marker(1, MarkerKind::Topic), marker(20, MarkerKind::Cue) };
        const QList<MarkerRow> rows = markerRows(p);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].marker.kind, MarkerKind::Manual);
        QCOMPARE(rows[1].marker.kind, MarkerKind::Clap);
        QCOMPARE(rows[2].marker.kind, MarkerKind::Cue);
        QCOMPARE(rows[1].block->id, p.blocks[1].id);
    }

    // The destination is an insertion point counted before the moved items are taken out. Moving A
    // from 0 to 3 in ABCD therefore puts it in front of D, giving BCAD, and 4 means after the last
    // item.
    void listMoves_data()
    {
        QTest::addColumn<QList<int>>("sources");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("order");
        QTest::newRow("first to 3") << QList<int> { 0 } << 3 << QStringLiteral("BCAD");
        QTest::newRow("last to 0") << QList<int> { 3 } << 0 << QStringLiteral("DABC");
        QTest::newRow("to the end") << QList<int> { 1 } << 4 << QStringLiteral("ACDB");
        QTest::newRow("onto itself") << QList<int> { 1 } << 1 << QStringLiteral("ABCD");
        QTest::newRow("two keep their order") << QList<int> { 2, 0 } << 4 << QStringLiteral("BDAC");
    }
    void listMoves()
    {
        QFETCH(QList<int>, sources);
        QFETCH(int, destination);
        QFETCH(QString, order);
        const QList<PlannedTopic> topics { topic(QStringLiteral("A")), topic(QStringLiteral("B")),
            topic(QStringLiteral("C")), topic(QStringLiteral("D")) };
        // A set has no order, so in the case {2, 0} the moved A and C take their order from the
        // list and not from the selection.
        const QSet<int> set(sources.cbegin(), sources.cend());
        QCOMPARE(titlesOf(movedTopics(topics, set, destination)).join(QString()), order);
    }

    void addFieldTrimsSpacesAndTabsOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("spaces") << QStringLiteral("  旅 ") << QStringLiteral("旅");
        QTest::newRow("full-width and tabs")
            << QStringLiteral("\u3000\t旅\t\u3000") << QStringLiteral("旅");
        QTest::newRow("only blanks") << QStringLiteral(" \u3000\t") << QString();
        QTest::newRow("line breaks stay") << QStringLiteral(" \n旅\n ") << QStringLiteral("\n旅\n");
    }
    void addFieldTrimsSpacesAndTabsOnly()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(trimmedTopicText(text), trimmed);
    }

    // A theme of only spaces and line breaks counts as missing, and the project name takes its
    // place. A theme comes back trimmed, but a name keeps its outer spaces.
    void suggestionThemes()
    {
        PodProject p;
        p.showTheme = QStringLiteral(" \n");
        QCOMPARE(suggestionTheme(p), QString());
        p.name = QStringLiteral(" 旅ラジオ ");
        QCOMPARE(suggestionTheme(p), QStringLiteral(" 旅ラジオ "));
        p.showTheme = QStringLiteral(" 食 ");
        QCOMPARE(suggestionTheme(p), QStringLiteral("食"));
    }

    void transcriptTexts()
    {
        QList<PlannerLine> lines;
        for (int i = 1; i <= 55; ++i)
            lines.append({ i % 2 ? std::optional<QString>(QStringLiteral("山田")) : std::nullopt,
                QString::number(i) });
        // Of 55 lines the last 40 are kept, so the text begins at 55 - 40 + 1 = 16. Even numbers
        // have no speaker and are written bare.
        const QString text = plannerTranscriptText(lines, 40);
        QVERIFY(text.startsWith(QStringLiteral("16\n山田: 17\n")));
        QVERIFY(text.endsWith(QStringLiteral("\n山田: 55")));
        // The thumb and its skin tone are two code points but count as one character, so the cut
        // does not split the emoji.
        QCOMPARE(lastCharacters(QStringLiteral("a👍🏽b"), 2), QStringLiteral("👍🏽b"));
        // An empty speaker differs from none: only std::nullopt drops the colon.
        QCOMPARE(plannerTranscriptText({ { QString(), QStringLiteral("t") } }, 20),
            QStringLiteral(": t"));
    }

    // Coverage answers name topics by their position when the request was made, and sent.idAt
    // turns those positions back into ids. That is how the tick still reaches T2 after it has
    // moved.
    void coverageAppliesByIdAndCapsTheList()
    {
        QList<PlannedTopic> topics;
        for (int i = 0; i < 29; ++i)
            topics.append(topic(QStringLiteral("T%1").arg(i), i == 1));
        const CoverageRequest sent = coverageRequest(topics);
        QCOMPARE(sent.pending.size(), 28);
        // T1 is done and left out of pending, but positions still count it, so the second entry is
        // T2 with index 2.
        QCOMPARE(sent.pending[1].index, 2);
        // The user moves T2 to the front while the check runs.
        topics = movedTopics(topics, { 2 }, 0);
        // The repeated 2 has no further effect, and 29 and -1 match no position among 29 topics,
        // so only T2 is ticked. One of the three new titles fits, as 29 + 1 reaches the limit of
        // 30.
        applyCoverage(topics, sent.idAt,
            { { 2, 2, 29, -1 },
                { QStringLiteral("新1"), QStringLiteral("新2"), QStringLiteral("新3") } });
        QCOMPARE(topics.size(), 30);
        QCOMPARE(topics[0].title, QStringLiteral("T2"));
        QVERIFY(topics[0].isDone);
        QCOMPARE(completedTopicCount(topics), 2);
        QCOMPARE(topics.last().title, QStringLiteral("新1"));
        QVERIFY(topics.last().isSuggested);
        // An exactly equal title is not added; one with spaces is.
        applyCoverage(topics, {}, { {}, { QStringLiteral("T3") } });
        QCOMPARE(topics.size(), 30);
        QList<PlannedTopic> few { topic(QStringLiteral("A")) };
        applyCoverage(few, {}, { {}, { QStringLiteral("A"), QStringLiteral(" A ") } });
        QCOMPARE(titlesOf(few), (QStringList { QStringLiteral("A"), QStringLiteral(" A ") }));
    }

    void episodeNote()
    {
        PodProject p;
        p.name = QStringLiteral("Ep1");
        p.showTheme = QStringLiteral(" 旅 ");
        PlannedTopic a = topic(QStringLiteral("A"), true);
        a.isSuggested = true;
        a.note = QStringLiteral("n");
        a.keyPhrases = { QStringLiteral("p") };
        p.plannedTopics = { a, topic(QStringLiteral("B")) };
        p.blocks = { block(0, 1), block(3725.9, 3730), block(3730, 3740) };
        p.blocks[0].speaker = QStringLiteral("山田");
        p.blocks[1].speaker = QStringLiteral("佐藤");
        p.blocks[2].speaker = QStringLiteral("山田");
        BlockGroup g;
        g.title = QStringLiteral("G");
        // The ids are listed against project order. The chapter time still comes from the earlier
        // block at 3725.9, hence 01:02:05.
        g.blockIDs = { p.blocks[2].id, p.blocks[1].id };
        p.groups = { g };
        QCOMPARE(episodeNoteMarkdown(p),
            QStringLiteral("# Ep1 エピソードノート\n\n## テーマ\n\n旅\n\n## トピック消化(1/2)\n\n"
                           "- [x] A ✨ — n\n  - 💬 p\n- [ ] B\n\n## チャプター(AIトピック抽出)\n\n"
                           "- 01:02:05 G\n\n## 話者\n\n佐藤, 山田\n"));
        PodProject bare;
        bare.name = QStringLiteral("x");
        BlockGroup lost;
        lost.title = QStringLiteral("L");
        // A chapter whose blocks cannot be found stays in the note without a time, while sections
        // with no content lose their heading too.
        lost.blockIDs = { QStringLiteral("NONE") };
        bare.groups = { lost };
        QCOMPARE(episodeNoteMarkdown(bare),
            QStringLiteral("# x エピソードノート\n\n## チャプター(AIトピック抽出)\n\n- L\n\n"));
    }

    // Slashes and backslashes in the name become hyphens, so the whole name stays one file name
    // inside the chosen folder.
    void noteFileLandsInTheFolder()
    {
        QTemporaryDir dir;
        PodProject p;
        p.name = QStringLiteral("../a/b\\c");
        const QString path = writeEpisodeNote(p, dir.path());
        QCOMPARE(path, dir.filePath(QStringLiteral("..-a-b-c エピソードノート.md")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), episodeNoteMarkdown(p));
        // A second write replaces the file.
        p.showTheme = QStringLiteral("t");
        QCOMPARE(writeEpisodeNote(p, dir.path()), path);

        try {
            // Missing folders are not created; the failure arrives as a QuiltraError.
            writeEpisodeNote(p, dir.filePath(QStringLiteral("missing/folder")));
            QFAIL("no error");
        } catch (const QuiltraError& error) {
            QVERIFY(error.message().startsWith(QStringLiteral("書き出しに失敗: ")));
        }
    }

    void longNameIsCutToFitTheFileSystem()
    {
        QTemporaryDir dir;
        PodProject p;
        // Each of these characters takes three bytes in UTF-8, so 100 would need 300. Cut to 74
        // they take 222, and the ending adds 28, giving 250 bytes, under the 255 that common file
        // systems allow for a name.
        p.name = QString(100, QChar(0x3042));
        p.showTheme = QStringLiteral("t");
        QCOMPARE(writeEpisodeNote(p, dir.path()),
            dir.filePath(QString(74, QChar(0x3042)) + QStringLiteral(" エピソードノート.md")));
    }
};

QUILTRA_TEST_MAIN(TopicPlanningTest)
#include "tst_TopicPlanning.moc"
