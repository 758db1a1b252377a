/*
 * Checks the rules behind an editor's block list: which rows appear and in what order, how far a
 * trim may go, and the texts, colours, channels and gains that rows show. Qt Test runs a slot once
 * per row of the matching `_data` slot, and QFETCH reads that row's columns by name. The cases
 * build a small PodProject in memory, call free functions or static BlockRowDelegate functions on
 * it, and compare plain values, so no widget is created here. Projects are local to a test, so no
 * state passes between cases.
 */
#include "BlockListFixture.h"
#include "editor/ProjectEdits.h"
#include "editor/blocks/BlockEdits.h"
#include "editor/blocks/BlockListItems.h"
#include "editor/blocks/BlockRowDelegate.h"
#include "support/TestMain.h"

#include <limits>

namespace
{

// Blocks named b1…bN (their text), 1 s each.
PodProject namedBlocks(int count)
{
    PodProject p;
    // Block n runs from n-1 to n seconds, so the blocks touch without gaps and bn sits at list
    // index n-1. Tests below rely on both facts.
    for (int i = 1; i <= count; ++i)
        p.blocks.append(makeBlock(i - 1, i, QStringLiteral("b%1").arg(i)));
    return p;
}

// Flattens a display list so that one comparison checks both order and content: a header gives its
// group title, a block its text, as in "b1,A,b2".
QString itemsText(const QList<DisplayItem>& items)
{
    QStringList out;
    for (const DisplayItem& item : items)
        out.append(item.kind == DisplayItem::Kind::header ? item.group.title : item.block.text);
    return out.join(u',');
}

// Sets the title and members but leaves the group's id as BlockGroup creates it; tests that need
// the id read it back from the project.
BlockGroup group(const QString& title, const QList<QString>& ids)
{
    BlockGroup g;
    g.title = title;
    g.blockIDs = ids;
    return g;
}

QList<double> numbers(const QString& text)
{
    QList<double> out;
    // Skipping empty parts makes "" an empty list. Without it, the one empty part would convert to
    // 0 and the "no gains" row would pass a gain of 0.
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts))
        out.append(part.toDouble());
    return out;
}

} // namespace

class BlockListEditsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void displayItems_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("foldA");
        QTest::addColumn<bool>("showDeleted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no groups, deleted hidden")
            << "none" << false << false << "b1,b2,b4,b5,b6,b7";
        QTest::newRow("no groups, deleted shown")
            << "none" << false << true << "b1,b2,b3,b4,b5,b6,b7";
        QTest::newRow("A at b2, B at b5") << "AB" << false << true << "b1,A,b2,b3,b4,B,b5,b6,b7";
        // Folding removes b2 to b4 but keeps the header itself, so A is directly followed by B.
        QTest::newRow("A folded") << "AB" << true << true << "b1,A,B,b5,b6,b7";
        // Both groups begin at b2. A comes first in the project and gets the header; B gets none,
        // not even at b5, which it also lists.
        QTest::newRow("shared first id: first group wins")
            << "shared" << false << true << "b1,A,b2,b3,b4,b5,b6,b7";
        // A header needs a first id that matches a block. E has no ids, and M starts with an
        // unknown one, so M gets no header at b4 either, although b4 is a member.
        QTest::newRow("empty group and missing first id")
            << "empty" << false << true << "b1,b2,b3,b4,b5,b6,b7";
        // The group starts at b3, which is deleted and hidden. Its header still appears at that
        // place, ahead of b4.
        QTest::newRow("header over a hidden deleted first block")
            << "deletedFirst" << false << false << "b1,b2,C,b4,b5,b6,b7";
    }
    void displayItems()
    {
        QFETCH(QString, setup);
        QFETCH(bool, foldA);
        QFETCH(bool, showDeleted);
        QFETCH(QString, expected);
        PodProject p = namedBlocks(7);
        p.blocks[2].isDeleted = true;
        // Takes the 1-based number from the block's text, so id(2) is the id of b2.
        const auto id = [&](int n) { return p.blocks.at(n - 1).id; };
        if (setup == QLatin1String("AB") || setup == QLatin1String("shared"))
            p.groups.append(group(QStringLiteral("A"), { id(2), id(3), id(4) }));
        if (setup == QLatin1String("AB"))
            p.groups.append(group(QStringLiteral("B"), { id(5), id(6), id(7) }));
        if (setup == QLatin1String("shared"))
            p.groups.append(group(QStringLiteral("B"), { id(2), id(5) }));
        if (setup == QLatin1String("empty")) {
            p.groups.append(group(QStringLiteral("E"), {}));
            p.groups.append(group(QStringLiteral("M"), { QStringLiteral("NOPE"), id(4) }));
        }
        if (setup == QLatin1String("deletedFirst"))
            p.groups.append(group(QStringLiteral("C"), { id(3), id(4) }));
        QSet<QString> folded;
        // Folding is keyed by group id, not title. The emptiness check is needed because first()
        // must not be called on an empty list.
        if (foldA && !p.groups.isEmpty())
            folded.insert(p.groups.first().id);
        // The leading :: is required: inside the class the plain name finds the test slot, which
        // hides the free function.
        QCOMPARE(itemsText(::displayItems(p, folded, showDeleted)), expected);
    }

    void itemIds()
    {
        PodProject p = namedBlocks(1);
        // The upper-case id must come through unchanged, so the expected row id below is upper
        // case too.
        p.blocks[0].id = QStringLiteral("a1b2c3d4-0000-4000-8000-000000000001").toUpper();
        p.groups.append(group(QStringLiteral("T"), { p.blocks[0].id }));
        const auto items = ::displayItems(p, {}, false);
        // The group's first member is the only block, so the header is item 0 and the block item
        // 1. The prefixes keep the two kinds of row id apart.
        QCOMPARE(items.at(0).id(), QStringLiteral("group-") + p.groups[0].id);
        QCOMPARE(items.at(1).id(), QStringLiteral("block-A1B2C3D4-0000-4000-8000-000000000001"));
    }

    void trim_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("proposal"); // "start:x" or "end:x" or "both:x,y"
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        // The trimmed block is the middle one of 10–12 (sound: 0–2), 12–14, 14–18.
        QTest::newRow("sound to -1") << int(BlockKind::Sound) << "start:-1" << 0.0 << 2.0;
        // A start must stay 0.05 s before the block's own end: 2 - 0.05 = 1.95.
        QTest::newRow("sound past its end") << int(BlockKind::Sound) << "start:9" << 1.95 << 2.0;
        // The lower limit is the previous block's start plus 0.05, not its end: 10 + 0.05 = 10.05.
        // A speech block may therefore reach back over its neighbour.
        QTest::newRow("speech before the previous start")
            << int(BlockKind::Speech) << "start:9" << 10.05 << 14.0;
        // The same rule on the other side: the next block ends at 18, so the end stops at 17.95.
        QTest::newRow("speech past the next end")
            << int(BlockKind::Speech) << "end:30" << 12.0 << 17.95;
        QTest::newRow("silence shortened below the minimum")
            << int(BlockKind::Silence) << "end:11" << 12.0 << 12.05;
        // Order matters. The start is held against the old end, 14 - 0.05 = 13.95, then the end
        // against that new start, 13.95 + 0.05 = 14. Taking the end first would accept 13 and push
        // the start back to 12.95.
        QTest::newRow("both: start first, end against it")
            << int(BlockKind::Speech) << "both:13.99,13" << 13.95 << 14.0;
    }
    void trim()
    {
        QFETCH(int, kind);
        QFETCH(QString, proposal);
        QFETCH(double, start);
        QFETCH(double, end);
        PodProject p;
        // The sound block keeps its own 0–2 range between neighbours at 10–12 and 14–18, so a
        // limit wrongly taken from a neighbour would show up in the sound rows.
        p.blocks = { makeBlock(10, 12, QStringLiteral("a")),
            kind == int(BlockKind::Sound) ? makeBlock(0, 2, QStringLiteral("s"), BlockKind::Sound)
                                          : makeBlock(12, 14, QStringLiteral("m"), BlockKind(kind)),
            makeBlock(14, 18, QStringLiteral("c")) };
        // Splits "both:13.99,13" into the word before the colon and the list of numbers after it.
        const auto [what, values]
            = std::pair(proposal.section(u':', 0, 0), numbers(proposal.section(u':', 1)));
        std::optional<double> newStart;
        std::optional<double> newEnd;
        if (what == QLatin1String("start"))
            newStart = values.at(0);
        else if (what == QLatin1String("end"))
            newEnd = values.at(0);
        else {
            newStart = values.at(0);
            newEnd = values.at(1);
        }
        trimBlock(p, p.blocks[1].id, newStart, newEnd);
        QCOMPARE(p.blocks[1].start, start);
        QCOMPARE(p.blocks[1].end, end);
        // Trimming may overlap the neighbours but must not move their edges.
        QCOMPARE(p.blocks[0].end, 12.0);
        QCOMPARE(p.blocks[2].start, 14.0);
    }

    void trimLastBlockHasNoLimit()
    {
        PodProject p = namedBlocks(2);
        // An absent start means leave it alone. With no following block there is no upper limit,
        // so 5000 is taken as given.
        trimBlock(p, p.blocks[1].id, std::nullopt, 5000);
        QCOMPARE(p.blocks[1].end, 5000.0);
    }

    void rowTimeText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "00:00.0";
        // Tenths are cut, not rounded; rounding 59.99 would give 60.0 in the seconds field.
        QTest::newRow("59.99 truncated") << 59.99 << "00:59.9";
        QTest::newRow("60") << 60.0 << "01:00.0";
        QTest::newRow("75.96") << 75.96 << "01:15.9";
        QTest::newRow("725.5") << 725.5 << "12:05.5";
        // Minutes do not roll over into hours: 6000 / 60 = 100.
        QTest::newRow("6000 uncapped minutes") << 6000.0 << "100:00.0";
        // The sign goes in front and the rest is formatted from the magnitude, 1.5.
        QTest::newRow("negative while dragging") << -1.5 << "-00:01.5";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "00:00.0";
    }
    void rowTimeText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(::rowTimeText(seconds), text);
    }

    void speakerColor_data()
    {
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<int>("index"); // -1: the hash rule
        QTest::newRow("digit 1") << "話者1" << 0;
        QTest::newRow("digit 2") << "Speaker 2" << 1;
        // Numbers are 1-based and wrap around the four-colour palette: (5 - 1) % 4 = 0.
        QTest::newRow("digit 5 wraps") << "5" << 0;
        QTest::newRow("Han numeral three") << "話者三" << 2;
        QTest::newRow("full-width 4") << "話者４" << 3;
        QTest::newRow("circled 2") << "話者②" << 1;
        // A final 0 has no 1-based place in the palette, so the name falls back to the hash rule
        // like one without a number.
        QTest::newRow("ends in 0") << "Speaker 10" << -1;
        QTest::newRow("no number") << "Alice" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void speakerColor()
    {
        QFETCH(QString, speaker);
        QFETCH(int, index);
        const QList<QColor> palette { Qt::red, Qt::green, Qt::blue, Qt::yellow };
        const QColor colour = ::speakerColor(speaker, palette);
        // For unnumbered names the expected colour is recomputed from the hash, as the palette
        // index is not readable from the name.
        if (index >= 0)
            QCOMPARE(colour, palette.at(index));
        else
            QCOMPARE(colour, palette.at(qsizetype(qHash(speaker) % 4)));
    }

    void channelInfo_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("total");
        QTest::newRow("two mic names") << "mics"
                                       << "0 M1,1 M2" << 2;
        // A single mic name yields no channel list at all, while the total still reports both
        // channels.
        QTest::newRow("one mic name, two channels") << "oneMic"
                                                    << "" << 2;
        // Strip names cover the first channels, and the rest get "CH" plus index + 1. The list
        // ends at four entries although the total is 6.
        QTest::newRow("six channels, two strips") << "strips"
                                                  << "0 S1,1 S2,2 CH 3,3 CH 4" << 6;
        QTest::newRow("twelve channels, default strips") << "twelve"
                                                         << "0 Mic 1,1 Mic 2,2 Mic 3,3 Mic 4" << 12;
        QTest::newRow("no track") << "none"
                                  << "" << 2;
    }
    void channelInfo()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        QFETCH(int, total);
        PodProject p;
        Track t;
        if (setup == QLatin1String("mics"))
            t.micNames = QList<QString> { QStringLiteral("M1"), QStringLiteral("M2") };
        if (setup == QLatin1String("oneMic")) {
            t.micNames = QList<QString> { QStringLiteral("M1") };
            t.channelCount = 2;
        }
        if (setup == QLatin1String("strips")) {
            t.channelCount = 6;
            ChannelStrip a;
            a.name = QStringLiteral("S1");
            ChannelStrip b;
            b.name = QStringLiteral("S2");
            p.mixerStrips = QList<ChannelStrip> { a, b };
        }
        // Changes only the channel count, leaving the mixer strips as a new project has them.
        if (setup == QLatin1String("twelve"))
            t.channelCount = 12;
        if (setup != QLatin1String("none"))
            p.tracks.append(t);
        QStringList got;
        for (const ChannelInfo& c : ::channelInfo(p))
            got.append(QStringLiteral("%1 %2").arg(c.index).arg(c.name));
        QCOMPARE(got.join(u','), expected);
        QCOMPARE(totalChannels(p), total);
    }

    // b1 is deleted and b2 is silence, which leaves b3, from 2 to 3 s, as the first ordinary block
    // and thus the tour anchor.
    void rowValues()
    {
        PodProject p = namedBlocks(3);
        p.blocks[0].isDeleted = true;
        p.blocks[1].kind = BlockKind::Silence;
        Marker atStart;
        atStart.time = 2;
        Marker atEnd;
        atEnd.time = 3;
        Marker topic;
        topic.time = 2.5;
        topic.kind = MarkerKind::Topic;
        p.markers = { atEnd, topic, atStart };
        QCOMPARE(tourAnchorBlockID(p), p.blocks[2].id);
        // A block's marker range includes its start and excludes its end, so the marker at 2
        // belongs to b3 and the one at 3 does not. The topic marker at 2.5 lies inside but is left
        // out because of its kind.
        QCOMPARE(rowMarkers(p, p.blocks[2]), QList<Marker> { atStart });
        QCOMPARE(neighbourTimes(p, p.blocks[0].id).prevEnd, std::nullopt);
        // The 1.0 comes from b1, so a deleted block still counts as a neighbour.
        QCOMPARE(neighbourTimes(p, p.blocks[1].id).prevEnd, 1.0);
        QCOMPARE(neighbourTimes(p, p.blocks[2].id).nextStart, std::nullopt);
        // With no regions there is nothing to choose. Once one exists, the list starts with an
        // entry without an id, for the automatic choice.
        QVERIFY(focusOptions(p).isEmpty());
        FocusRegion r1;
        r1.name = QStringLiteral("R1");
        p.videoDesign.focusRegions = { r1 };
        // The outer parentheses stop the preprocessor from splitting the braced list at its commas
        // into extra macro arguments.
        QCOMPARE(focusOptions(p),
            (QList<FocusOption> {
                { std::nullopt, QStringLiteral("自動/全体") }, { r1.id, QStringLiteral("R1") } }));
        // A region id that matches no region gives no label rather than an empty or stale one.
        p.blocks[2].focusRegionID = QStringLiteral("GONE");
        QCOMPARE(focusLabel(p, p.blocks[2]), std::nullopt);
        p.blocks[1].sourceFileName = QStringLiteral("sound-x.wav");
        // A block's own file name is resolved in the folder of the main recording; a block without
        // one uses the main recording itself.
        QCOMPARE(blockAudioPath(p.blocks[1], QStringLiteral("/p/Audio/main.wav")),
            QStringLiteral("/p/Audio/sound-x.wav"));
        QCOMPARE(blockAudioPath(p.blocks[2], QStringLiteral("/p/Audio/main.wav")),
            QStringLiteral("/p/Audio/main.wav"));
    }

    void focusEdit()
    {
        PodProject p = namedBlocks(1);
        setBlockFocusRegion(p, p.blocks[0].id, std::nullopt);
        QCOMPARE(p.videoDesign.focusMode, FocusMode::Off);
        // Assigning a region turns the focus mode from Off to Auto even when the block id is
        // unknown, whereas clearing one, above, leaves it Off.
        setBlockFocusRegion(p, QStringLiteral("GONE"), QStringLiteral("R"));
        QCOMPARE(p.videoDesign.focusMode, FocusMode::Auto);
        setBlockFocusRegion(p, p.blocks[0].id, QStringLiteral("R"));
        QCOMPARE(p.blocks[0].focusRegionID, QStringLiteral("R"));
    }

    void gainsReport_data()
    {
        QTest::addColumn<QString>("gains");
        QTest::addColumn<QString>("report"); // "none" when every gain is 1
        // Gains pair with the listed channels by position, and the report is indexed by channel
        // number: 0.5 goes to slot 0, 0 to slot 2, and slots 1 and 3 stay at 1.
        QTest::newRow("channels 0 and 2 of 4") << "0.5,0"
                                               << "0.5,1,0,1";
        QTest::newRow("all exactly 1") << "1,1"
                                       << "none";
        // The comparison with 1 has no tolerance, so even 0.999 produces a full report.
        QTest::newRow("0.999 still reports") << "0.999,1"
                                             << "0.999,1,1,1";
        QTest::newRow("no gains") << ""
                                  << "none";
    }
    void gainsReport()
    {
        QFETCH(QString, gains);
        QFETCH(QString, report);
        // Channel 7 lies outside the four reported slots and must not lengthen the result.
        const QList<ChannelInfo> channels { { 0, QStringLiteral("A") }, { 2, QStringLiteral("B") },
            { 7, QStringLiteral("far") } };
        const auto got = channelGainsReport(channels, 4, numbers(gains));
        if (report == QLatin1String("none"))
            QCOMPARE(got, std::nullopt);
        else
            QCOMPARE(got, numbers(report));
    }

    void gainFill()
    {
        const QList<ChannelInfo> channels { { 0, QStringLiteral("A") },
            { 3, QStringLiteral("B") } };
        // The result has one gain per listed channel, not per channel number: two entries although
        // the second channel is number 3. Absent gains become 1, and surplus ones are cut off.
        QCOMPARE(fillChannelGains(channels, std::nullopt), (QList<double> { 1, 1 }));
        QCOMPARE(
            fillChannelGains(channels, QList<double> { 0.7, 1, 1 }), (QList<double> { 0.7, 1 }));
    }

    void percentText_data()
    {
        QTest::addColumn<double>("gain");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.0") << 1.0 << "100%";
        QTest::newRow("0.999 truncated") << 0.999 << "99%";
        // 0.29 * 100 is slightly below 29 in double arithmetic, so cutting the fraction gives 28.
        QTest::newRow("0.29 below 29") << 0.29 << "28%";
        QTest::newRow("1.5") << 1.5 << "150%";
        // The percentage is capped at 10^15, which keeps a huge gain from overflowing an integer
        // conversion.
        QTest::newRow("huge") << 1e300 << "1000000000000000%";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0%";
    }
    void percentText()
    {
        QFETCH(double, gain);
        QFETCH(QString, text);
        QCOMPARE(gainPercentText(gain), text);
    }

    void activeGains()
    {
        QVERIFY(!hasActiveChannelGains(std::nullopt));
        QVERIFY(!hasActiveChannelGains(QList<double> { 1, 1 }));
        QVERIFY(hasActiveChannelGains(QList<double> { 1, 0.5 }));
        // NaN is not equal to 1, so it counts as an active gain.
        QVERIFY(hasActiveChannelGains(QList<double> { std::numeric_limits<double>::quiet_NaN() }));
    }

    void deleteEvent_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("rounded");
        // Rounds to tenths with halves going up: 12.5 tenths become 13.
        QTest::newRow("1.25 → 1.3") << 1.25 << 1.3;
        QTest::newRow("0.04 → 0") << 0.04 << 0.0;
        QTest::newRow("negative → 0") << -1.0 << 0.0;
        // JSON has no number for infinity, so a non-finite length is reported as 0.
        QTest::newRow("infinite → 0") << std::numeric_limits<double>::infinity() << 0.0;
    }
    void deleteEvent()
    {
        QFETCH(double, seconds);
        QFETCH(double, rounded);
        const QJsonObject e
            = blockDeleteEvent(false, BlockKind::Speech, seconds, QStringLiteral("single"), 1);
        QCOMPARE(e.value(QStringLiteral("duration_s")).toDouble(), rounded);
        QCOMPARE(e.value(QStringLiteral("kind")).toString(), QStringLiteral("speech"));
        QCOMPARE(e.value(QStringLiteral("count")).toInteger(), 1);
    }

    void rowTexts()
    {
        // 2.34 s at rest, then the trailing handle 30 points out (0.6 s).
        const TranscriptBlock s = makeBlock(10, 12.34, {}, BlockKind::Silence);
        QCOMPARE(BlockRowDelegate::silenceDurationText(s, 0, 0), QStringLiteral("無音 2.3 秒"));
        // The handle offset is added before rounding: 2.34 + 0.6 = 2.94, shown as 2.9.
        QCOMPARE(BlockRowDelegate::silenceDurationText(s, 0, 0.6), QStringLiteral("無音 2.9 秒"));
        // Unlike the row times, this text rounds: 2.96 becomes 3.0 where cutting would give 2.9.
        QCOMPARE(BlockRowDelegate::silenceDurationText(makeBlock(10, 12.96, {}), 0, 0),
            QStringLiteral("無音 3.0 秒"));
        // An end before the start gives a length of -1, which is shown as 0.0.
        QCOMPARE(BlockRowDelegate::silenceDurationText(makeBlock(5, 4, {}), 0, 0),
            QStringLiteral("無音 0.0 秒"));
        // Five empty ids are enough, as the text depends on the number of members and not on
        // finding their blocks.
        BlockGroup g = group(QStringLiteral("T"), { {}, {}, {}, {}, {} });
        QCOMPARE(
            BlockRowDelegate::topicCountText(g, false), QStringLiteral("AI 生成 · 5 ブロック"));
        QCOMPARE(BlockRowDelegate::topicCountText(g, true), QStringLiteral("5 ブロックを畳み中"));
    }

    void captionText()
    {
        // Only the outer whitespace, line breaks included, is removed; the ideographic space
        // inside the caption stays.
        QCOMPARE(savedCaptionText(QStringLiteral("  \n字幕\u3000です \n")),
            QStringLiteral("字幕\u3000です"));
        // QString compares null and empty as equal, so this accepts either.
        QCOMPARE(savedCaptionText(QStringLiteral("   ")), QString());
    }
};

// The .moc include must stay below the class: it holds the meta-object code that Q_OBJECT needs
// for a class defined in a .cpp file.
QUILTRA_TEST_MAIN(BlockListEditsTest)
#include "tst_BlockListEdits.moc"
