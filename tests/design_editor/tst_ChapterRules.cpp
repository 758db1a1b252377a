/*
 * Checks the chapter rules on small projects made of ten-second blocks, so a block's position
 * times ten is its start time. Adding or removing a chapter rebuilds the groups so that they cover
 * the blocks without gaps or overlaps, and keeps the topic markers at the chapter starts. The
 * helpers turn groups and markers into short strings, which lets each table row state a whole
 * expected result. The last tests cover the time labels, including deleted blocks, absent blocks
 * and numbers that are not finite.
 */
#include "design_editor/ChapterRules.h"
#include "editor/ProjectEdits.h"
#include "support/TestMain.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// Blocks b0…b(n−1), 10 s each.
PodProject blocksProject(int count)
{
    PodProject p;
    for (int i = 0; i < count; ++i) {
        // No id is set here: the helpers and the rules rely on the distinct one that a new
        // TranscriptBlock already carries.
        TranscriptBlock b;
        b.start = i * 10.0;
        b.end = b.start + 10.0;
        b.text = QStringLiteral("b%1").arg(i);
        p.blocks.append(b);
    }
    return p;
}

// The range is half open: from 0 to 5 lists b0 to b4. Both ends must lie within the project's
// blocks.
BlockGroup groupOver(const PodProject& p, const QString& title, int from, int to)
{
    BlockGroup g;
    g.title = title;
    for (int i = from; i < to; ++i)
        g.blockIDs.append(p.blocks.at(i).id);
    return g;
}

// "title:first-last" per group, block positions, e.g. "A:0-9,新しい章:10-19".
QString describe(const PodProject& p)
{
    QStringList parts;
    for (const BlockGroup& g : p.groups) {
        QStringList positions;
        for (const QString& id : g.blockIDs) {
            // Turns each id back into a block position. An id that matches no block is left out,
            // so a group with only such ids prints as its title and a bare colon.
            for (int i = 0; i < p.blocks.size(); ++i) {
                if (p.blocks.at(i).id == id)
                    positions.append(QString::number(i));
            }
        }
        // Only the first and last positions are printed, in the order the group lists them; what
        // lies between is not part of the string.
        const QString range = positions.isEmpty()
            ? QString()
            : positions.first() + u'-' + positions.last();
        parts.append(g.title + u':' + range);
    }
    return parts.join(u',');
}

// Markers of other kinds are skipped. A whole number prints without decimals, so a chapter at
// block 10 gives "新しい章@100".
QStringList topicMarkers(const PodProject& p)
{
    QStringList out;
    for (const Marker& m : p.markers) {
        if (m.kind == MarkerKind::Topic)
            out.append(QStringLiteral("%1@%2").arg(m.label).arg(m.time));
    }
    return out;
}

QSet<QString> groupIds(const PodProject& p)
{
    QSet<QString> ids;
    for (const BlockGroup& g : p.groups)
        ids.insert(g.id);
    return ids;
}

} // namespace

// Qt Test runs a slot once for every row of the slot with the same name plus "_data", and QFETCH
// reads that row's columns by name.
class ChapterRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The setup column names a project shape built in addChapter, and at is the position of the
    // block where the new chapter is asked for.
    void addChapter_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<QStringList>("markers");
        // With no groups yet, the new chapter takes all twenty blocks, so it and its marker start
        // at 0 and not at block 5.
        QTest::newRow("no groups, add at block 5")
            << "none" << 5 << "新しい章:0-19" << QStringList { "新しい章@0" };
        // A is cut at block 10: it keeps 0 to 9, the new chapter gets the rest, and its marker
        // lands at 10 × 10 s = 100.
        QTest::newRow("one chapter, add at block 10")
            << "one" << 10 << "A:0-9,新しい章:10-19" << QStringList { "A@0", "新しい章@100" };
        // A already starts at block 0, so no second chapter is made there and the title A stays.
        QTest::newRow("add where one starts")
            << "one" << 0 << "A:0-19" << QStringList { "A@0" };
        // A lists blocks 0 to 11 but B starts at 5. Only the starts count, so A ends at 4, and the
        // new chapter then cuts B at 15.
        QTest::newRow("group listing blocks past the next start")
            << "overlap" << 15 << "A:0-4,B:5-14,新しい章:15-19"
            << QStringList { "A@0", "B@50", "新しい章@150" };
        QTest::newRow("shared first block: the later title stays")
            << "shared" << 10 << "B:0-9,新しい章:10-19" << QStringList { "B@0", "新しい章@100" };
        QTest::newRow("empty and dangling groups are dropped")
            << "dangling" << 12 << "A:0-11,新しい章:12-19"
            << QStringList { "A@0", "新しい章@120" };
    }
    void addChapter()
    {
        QFETCH(QString, setup);
        QFETCH(int, at);
        QFETCH(QString, groups);
        QFETCH(QStringList, markers);
        PodProject p = blocksProject(20);
        if (setup == QLatin1String("one")) {
            p.groups = { groupOver(p, QStringLiteral("A"), 0, 20) };
        } else if (setup == QLatin1String("overlap")) {
            p.groups = { groupOver(p, QStringLiteral("A"), 0, 12),
                groupOver(p, QStringLiteral("B"), 5, 20) };
        } else if (setup == QLatin1String("shared")) {
            p.groups = { groupOver(p, QStringLiteral("A"), 0, 5),
                groupOver(p, QStringLiteral("B"), 0, 20) };
        } else if (setup == QLatin1String("dangling")) {
            BlockGroup empty;
            empty.title = QStringLiteral("empty");
            BlockGroup gone;
            gone.title = QStringLiteral("gone");
            gone.blockIDs = { QStringLiteral("00000000-0000-0000-0000-000000000001") };
            p.groups = { groupOver(p, QStringLiteral("A"), 0, 20), empty, gone };
        }
        // A marker that is not a chapter's, placed at 55 s so that it falls between chapter starts
        // in several rows. It must survive, hence the one extra marker in the count below.
        Marker manual;
        manual.time = 55;
        manual.label = QStringLiteral("keep");
        p.markers = { manual };
        // Taken before the call, because rebuilding replaces every group with one that has a new
        // id; code holding an old group id cannot find it afterwards.
        const QSet<QString> before = groupIds(p);

        addChapterStart(p, p.blocks.at(at));

        QCOMPARE(describe(p), groups);
        QCOMPARE(topicMarkers(p), markers);
        QVERIFY(groupIds(p).intersect(before).isEmpty()); // no id survives
        // The other markers stay, in time order.
        QCOMPARE(p.markers.size(), markers.size() + 1);
        for (int i = 1; i < p.markers.size(); ++i)
            QVERIFY(p.markers.at(i - 1).time <= p.markers.at(i).time);
    }

    // A block outside the project adds no chapter, but the rebuild still runs: A, listing only
    // blocks 1 and 2, is stretched to cover all four.
    void addChapterAtUnknownBlockRebuildsOnly()
    {
        PodProject p = blocksProject(4);
        p.groups = { groupOver(p, QStringLiteral("A"), 1, 3) };
        TranscriptBlock stranger;
        addChapterStart(p, stranger);
        QCOMPARE(describe(p), QStringLiteral("A:0-3"));
    }

    // Eighteen blocks are split evenly, so three chapters have six each: 0-5, 6-11 and 12-17.
    // Removing the second gives its blocks to the one before, and removing the first gives them to
    // the one after, whose marker moves to 0.
    void removeChapter_data()
    {
        QTest::addColumn<int>("chapters");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<QStringList>("markers");
        QTest::newRow("2nd of 3") << 3 << 1 << "C0:0-11,C2:12-17" << QStringList { "C0@0", "C2@120" };
        QTest::newRow("1st of 2") << 2 << 0 << "C1:0-17" << QStringList { "C1@0" };
        QTest::newRow("only") << 1 << 0 << "" << QStringList {};
    }
    // The rule is called with a leading :: because this slot has the same name and would hide it.
    void removeChapter()
    {
        QFETCH(int, chapters);
        QFETCH(int, removed);
        QFETCH(QString, groups);
        QFETCH(QStringList, markers);
        PodProject p = blocksProject(18);
        // Works out evenly only when the number of chapters divides 18, as 1, 2 and 3 do.
        const int size = 18 / chapters;
        for (int c = 0; c < chapters; ++c)
            p.groups.append(groupOver(p, QStringLiteral("C%1").arg(c), c * size, (c + 1) * size));
        // Groups filled in by hand bring no markers, so they are made first; otherwise the test
        // could not show that removal takes one away.
        syncTopicMarkers(p);
        QCOMPARE(topicMarkers(p).size(), chapters);

        ::removeChapter(p, p.groups.at(removed));

        QCOMPARE(describe(p), groups);
        QCOMPARE(topicMarkers(p), markers);
    }

    // The starts come from a real chapter, but the list of blocks passed along is empty, so no
    // chapter can be formed and the old group is cleared.
    void rebuildWithoutBlocksClearsGroups()
    {
        PodProject p = blocksProject(3);
        p.groups = { groupOver(p, QStringLiteral("A"), 0, 3) };
        rebuildChapters(chapterStarts(p), {}, p);
        QVERIFY(p.groups.isEmpty());
    }

    // A deleted block stays in the block list with its flag set, so positions do not shift: the
    // cut at 2 gives 0-1 and 2-5 over all six.
    void deletedBlocksStayInTheirChapter()
    {
        PodProject p = blocksProject(6);
        p.blocks[3].isDeleted = true;
        p.groups = { groupOver(p, QStringLiteral("A"), 0, 6) };
        addChapterStart(p, p.blocks.at(2));
        QCOMPARE(describe(p), QStringLiteral("A:0-1,新しい章:2-5"));
    }

    // The group lists blocks 2, 3 and 4, which start at 20, 30 and 40 s. The label shows the
    // earliest block that is not deleted, falls back to the earliest deleted one, and reads
    // "--:--" when the project has none of them.
    void firstBlock_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("label");
        QTest::newRow("first listed block") << "plain" << "0:20";
        QTest::newRow("earliest in the project, not first listed") << "reversed" << "0:20";
        QTest::newRow("skips a deleted block") << "deletedFirst" << "0:30";
        QTest::newRow("all deleted: the first of them") << "allDeleted" << "0:20";
        QTest::newRow("first listed gone, others there") << "goneFirst" << "0:30";
        QTest::newRow("no block of the project") << "none" << "--:--";
        QTest::newRow("empty group") << "empty" << "--:--";
    }
    void firstBlock()
    {
        QFETCH(QString, setup);
        QFETCH(QString, label);
        PodProject p = blocksProject(6);
        // Built before the setups change the project, so removing block 2 leaves its id in the
        // group with nothing behind it.
        BlockGroup g = groupOver(p, QStringLiteral("A"), 2, 5);
        if (setup == QLatin1String("reversed"))
            std::reverse(g.blockIDs.begin(), g.blockIDs.end());
        else if (setup == QLatin1String("deletedFirst"))
            p.blocks[2].isDeleted = true;
        else if (setup == QLatin1String("allDeleted"))
            p.blocks[2].isDeleted = p.blocks[3].isDeleted = p.blocks[4].isDeleted = true;
        else if (setup == QLatin1String("goneFirst"))
            p.blocks.removeAt(2);
        else if (setup == QLatin1String("none"))
            g.blockIDs = { QStringLiteral("00000000-0000-0000-0000-000000000009") };
        else if (setup == QLatin1String("empty"))
            g.blockIDs.clear();
        QCOMPARE(chapterTimeLabel(p, g), label);
    }

    // Fractions are cut off, not rounded, so 59.9 stays 0:59. Minutes do not roll over into hours:
    // 3725 = 62 × 60 + 5 gives 62:05. Negative and non-finite input reads 0:00.
    void minuteSecond_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("59.9") << 59.9 << "0:59";
        QTest::newRow("60") << 60.0 << "1:00";
        QTest::newRow("3725") << 3725.0 << "62:05";
        QTest::newRow("zero") << 0.0 << "0:00";
        QTest::newRow("negative") << -1.0 << "0:00";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "0:00";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "0:00";
    }
    void minuteSecond()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(minuteSecondText(seconds), text);
    }
};

QUILTRA_TEST_MAIN(ChapterRulesTest)
#include "tst_ChapterRules.moc"
