#include "editor/ProjectEdits.h"
#include "support/TestMain.h"

#include <limits>

namespace
{

Marker marker(MarkerKind kind, double time, const QString& label = {})
{
    Marker m;
    m.kind = kind;
    m.time = time;
    m.label = label;
    return m;
}

TranscriptBlock block(double start, double end, const QString& text = QStringLiteral("word"),
    BlockKind kind = BlockKind::Speech)
{
    TranscriptBlock b;
    b.start = start;
    b.end = end;
    b.text = text;
    b.kind = kind;
    return b;
}

TranscriptBlockList blocks(int count)
{
    TranscriptBlockList out;
    for (int i = 0; i < count; ++i)
        out.append(block(i * 2.0, i * 2.0 + 1.5, QStringLiteral("b%1").arg(i)));
    return out;
}

// "kind@time label" for each marker, so a row reads like the rule.
QStringList describe(const QList<Marker>& markers)
{
    QStringList out;
    for (const Marker& m : markers)
        out.append(
            QStringLiteral("%1@%2 %3").arg(enumText(m.kind)).arg(m.time).arg(m.label).trimmed());
    return out;
}

LiveTranscriber::Line line(
    double time, const QString& text, std::optional<QString> channel = std::nullopt)
{
    LiveTranscriber::Line l;
    l.time = time;
    l.text = text;
    l.channelName = channel;
    return l;
}

} // namespace

class ProjectEditsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void transcriptionResult_data()
    {
        QTest::addColumn<QList<Marker>>("markers");
        QTest::addColumn<QList<double>>("claps");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("claps renewed after the others")
            << QList<Marker> { marker(MarkerKind::Manual, 5),
                   marker(MarkerKind::Clap, 2, QStringLiteral("Clap 1")),
                   marker(MarkerKind::Cut, 9) }
            << QList<double> { 1.5, 30 }
            << QStringList { QStringLiteral("manual@5"), QStringLiteral("cut@9"),
                   QStringLiteral("clap@1.5 Clap 1"), QStringLiteral("clap@30 Clap 2") };
        QTest::newRow("no claps removes the old ones")
            << QList<Marker> { marker(MarkerKind::Clap, 2, QStringLiteral("Clap 1")),
                   marker(MarkerKind::Topic, 1, QStringLiteral("T")) }
            << QList<double> {} << QStringList { QStringLiteral("topic@1 T") };
    }
    void transcriptionResult()
    {
        QFETCH(QList<Marker>, markers);
        QFETCH(QList<double>, claps);
        QFETCH(QStringList, expected);
        PodProject project;
        project.markers = markers;
        project.blocks = blocks(3);
        BlockGroup group;
        group.blockIDs = { project.blocks.first().id };
        project.groups = { group };
        const TranscriptBlockList fresh = blocks(2);
        applyTranscriptionResult(project, fresh, claps);
        QCOMPARE(describe(project.markers), expected);
        QCOMPARE(project.blocks, fresh);
        QVERIFY(project.groups.isEmpty());
        // Every clap marker is new.
        for (const Marker& m : project.markers) {
            for (const Marker& old : markers)
                QVERIFY(m.kind != MarkerKind::Clap || m.id != old.id);
        }
    }

    void cutRange_data()
    {
        QTest::addColumn<qint64>("startIndex");
        QTest::addColumn<qint64>("endIndex");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QList<int>>("positions"); // empty: no range
        QTest::addColumn<QString>("label");
        QTest::newRow("reversed") << qint64(7) << qint64(4) << QStringLiteral("カットで")
                                  << QList<int> { 4, 5 } << QStringLiteral("カットで");
        QTest::newRow("before the list")
            << qint64(-3) << qint64(-1) << QStringLiteral("x") << QList<int> {} << QString();
        QTest::newRow("after the list")
            << qint64(10) << qint64(12) << QStringLiteral("x") << QList<int> {} << QString();
        QTest::newRow("empty phrase") << qint64(1) << qint64(2) << QString() << QList<int> { 1, 2 }
                                      << QStringLiteral("カット指示");
        QTest::newRow("a space stays") << qint64(0) << qint64(0) << QStringLiteral(" ")
                                       << QList<int> { 0 } << QStringLiteral(" ");
    }
    void cutRange()
    {
        QFETCH(qint64, startIndex);
        QFETCH(qint64, endIndex);
        QFETCH(QString, phrase);
        QFETCH(QList<int>, positions);
        QFETCH(QString, label);
        const TranscriptBlockList list = blocks(6);
        const auto range = makeCutRange({ startIndex, endIndex, phrase }, list);
        if (positions.isEmpty()) {
            QVERIFY(!range);
            return;
        }
        QVERIFY(range);
        QList<QString> ids;
        for (int p : positions)
            ids.append(list.at(p).id);
        QCOMPARE(range->blockIDs, ids);
        QCOMPARE(range->phrase, label);
    }
    void cutRangeOnEmptyList() { QVERIFY(!makeCutRange({ 0, 0, QStringLiteral("x") }, {})); }

    void topicAnswer_data()
    {
        QTest::addColumn<QList<qint64>>("positions");
        QTest::addColumn<QList<int>>("expected"); // empty: group dropped
        QTest::newRow("repeats kept, outside skipped")
            << QList<qint64> { 2, 2, 99 } << QList<int> { 2, 2 };
        QTest::newRow("nothing inside") << QList<qint64> { -1, 10 } << QList<int> {};
        QTest::newRow("order kept") << QList<qint64> { 7, 0 } << QList<int> { 7, 0 };
    }
    void topicAnswer()
    {
        QFETCH(QList<qint64>, positions);
        QFETCH(QList<int>, expected);
        const TranscriptBlockList list = blocks(10);
        const QList<BlockGroup> groups
            = topicGroupsFromAnswer({ { QStringLiteral("話題"), positions } }, list);
        if (expected.isEmpty()) {
            QVERIFY(groups.isEmpty());
            return;
        }
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().title, QStringLiteral("話題"));
        QList<QString> ids;
        for (int p : expected)
            ids.append(list.at(p).id);
        QCOMPARE(groups.first().blockIDs, ids);
    }

    void topicMarkers()
    {
        PodProject project;
        project.blocks = blocks(4);
        project.markers = { marker(MarkerKind::Topic, 0.5, QStringLiteral("old")),
            marker(MarkerKind::Manual, 5), marker(MarkerKind::Cut, 2) };
        BlockGroup second;
        second.title = QStringLiteral("二つ目");
        second.blockIDs = { project.blocks.at(2).id, project.blocks.at(3).id };
        BlockGroup stale;
        stale.title = QStringLiteral("消えた");
        stale.blockIDs
            = { QStringLiteral("00000000-0000-4000-8000-000000000000"), project.blocks.at(0).id };
        BlockGroup first;
        first.title = QStringLiteral("一つ目");
        first.blockIDs = { project.blocks.at(0).id };
        project.groups = { second, stale, BlockGroup(), first };
        syncTopicMarkers(project);
        QCOMPARE(describe(project.markers),
            (QStringList { QStringLiteral("topic@0 一つ目"), QStringLiteral("cut@2"),
                QStringLiteral("topic@4 二つ目"), QStringLiteral("manual@5") }));
        const QStringList once = describe(project.markers);
        syncTopicMarkers(project);
        QCOMPARE(describe(project.markers), once);
        project.groups.clear();
        syncTopicMarkers(project);
        QCOMPARE(describe(project.markers),
            (QStringList { QStringLiteral("cut@2"), QStringLiteral("manual@5") }));
    }

    void cutMarkers()
    {
        PodProject project;
        project.blocks = blocks(5);
        project.markers
            = { marker(MarkerKind::Cut, 1, QStringLiteral("old")), marker(MarkerKind::Manual, 3) };
        CutDetector::CutRange range { { project.blocks.at(3).id, QStringLiteral("gone"),
                                          project.blocks.at(1).id },
            QStringLiteral("ここカット") };
        applyCutMarkers(project, { range });
        QCOMPARE(describe(project.markers),
            (QStringList { QStringLiteral("cut@2 ここカット"), QStringLiteral("manual@3"),
                QStringLiteral("cut@6 ここカット") }));
        applyCutMarkers(project, {});
        QCOMPARE(describe(project.markers), QStringList { QStringLiteral("manual@3") });
    }

    void cutMarkersStopAtTheCap()
    {
        PodProject project;
        CutDetector::CutRange range { {}, QStringLiteral("全部") };
        for (int i = 0; i < kMaxCutMarkers + 7; ++i) {
            TranscriptBlock b;
            b.start = i;
            b.end = i + 1;
            project.blocks.append(b);
            range.blockIDs.append(b.id);
        }
        QCOMPARE(applyCutMarkers(project, { range }), 7);
        QCOMPARE(project.markers.size(), kMaxCutMarkers);
        QCOMPARE(project.markers.last().time, double(kMaxCutMarkers - 1));
        QVERIFY(cutMarkerCapNote().contains(QString::number(kMaxCutMarkers)));
        range.blockIDs.resize(3);
        QCOMPARE(applyCutMarkers(project, { range }), 0);
        QCOMPARE(project.markers.size(), 3);
    }

    void liveTranscript_data()
    {
        QTest::addColumn<QList<LiveTranscriber::Line>>("lines");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QList<double>>("ends");
        QTest::newRow("10 s file") << QList<LiveTranscriber::Line> { line(0, QStringLiteral("a")),
            line(3, QStringLiteral("b")), line(7.5, QStringLiteral("c")) }
                                   << 10.0 << QList<double> { 3.0, 7.5, 10.0 };
        QTest::newRow("unsorted lines") << QList<LiveTranscriber::Line> {
            line(3, QStringLiteral("b")), line(0, QStringLiteral("a"))
        } << 10.0 << QList<double> { 3.0, 9.0 };
        QTest::newRow("close lines last 0.3 s") << QList<LiveTranscriber::Line> {
            line(1, QStringLiteral("a")), line(1.1, QStringLiteral("b"))
        } << 10.0 << QList<double> { 1.3, 7.1 };
        QTest::newRow("dropped next line still ends the block") << QList<LiveTranscriber::Line> {
            line(0, QStringLiteral("a")), line(4, QStringLiteral(" ")), line(6, QStringLiteral("c"))
        } << 8.0 << QList<double> { 4.0, 8.0 };
        QTest::newRow("unreadable file: 6 s after the line")
            << QList<LiveTranscriber::Line> { line(2, QStringLiteral("a")) }
            << std::numeric_limits<double>::infinity() << QList<double> { 8.0 };
    }
    void liveTranscript()
    {
        QFETCH(QList<LiveTranscriber::Line>, lines);
        QFETCH(double, duration);
        QFETCH(QList<double>, ends);
        QList<double> got;
        for (const TranscriptBlock& b : provisionalBlocks(lines, duration))
            got.append(b.end);
        QCOMPARE(got, ends);
    }
    void liveTranscriptSpeakerAndShape()
    {
        const TranscriptBlockList shaped = liveTranscriptBlocks(
            { line(1, QStringLiteral(" こんにちは "), QStringLiteral("Mic 1")),
                line(6, QStringLiteral("b")) },
            10);
        QCOMPARE(shaped.first().kind, BlockKind::Silence);
        const TranscriptBlock& speech = shaped.at(1);
        QCOMPARE(speech.text, QStringLiteral("こんにちは"));
        QCOMPARE(speech.speaker, std::optional<QString>(QStringLiteral("Mic 1")));
        QVERIFY(speech.words.isEmpty());
        QCOMPARE(shaped.last().end, 10.0);
        QVERIFY(!shaped.at(2).speaker);
    }

    void elapsedLabel_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("label");
        QTest::newRow("75 s") << qint64(75) << false
                              << QStringLiteral("経過 1:15 ・ 端末内で処理中");
        QTest::newRow("3725 s") << qint64(3725) << false
                                << QStringLiteral("経過 62:05 ・ 端末内で処理中");
        QTest::newRow("59 s") << qint64(59) << false
                              << QStringLiteral("経過 0:59 ・ 端末内で処理中");
        QTest::newRow("60 s") << qint64(60) << false
                              << QStringLiteral("経過 1:00 ・ 端末内で処理中");
        QTest::newRow("below 1 s")
            << qint64(-2) << false << QStringLiteral("経過 0:00 ・ 端末内で処理中");
        QTest::newRow("cloud route")
            << qint64(75) << true << QStringLiteral("経過 1:15 ・ クラウドで処理中");
    }
    void elapsedLabel()
    {
        QFETCH(qint64, seconds);
        QFETCH(bool, cloud);
        QFETCH(QString, label);
        QCOMPARE(transcriptionElapsedLabel(seconds, cloud), label);
    }

    void aiLines_data()
    {
        QTest::addColumn<int>("speech");
        QTest::addColumn<int>("expectedLines");
        QTest::newRow("600 speech blocks") << 600 << 500;
        QTest::newRow("a few") << 3 << 3;
    }
    void aiLines()
    {
        QFETCH(int, speech);
        QFETCH(int, expectedLines);
        // Every speech block follows a silence; a deleted and an empty block come first.
        TranscriptBlockList list;
        TranscriptBlock deleted = block(0, 1, QStringLiteral("消した"));
        deleted.isDeleted = true;
        list.append(deleted);
        list.append(block(1, 2, QString()));
        for (int i = 0; i < speech; ++i) {
            list.append(block(i, i + 0.5, QString(), BlockKind::Silence));
            list.append(block(i + 0.5, i + 1, QStringLiteral("line %1").arg(i)));
        }
        const QList<HostingAPI::TranscriptLine> lines = pipelineAILines(list);
        QCOMPARE(lines.size(), expectedLines);
        for (int i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines.at(i).index, qint64(2 + 2 * i + 1));
            QCOMPARE(lines.at(i).text, QStringLiteral("line %1").arg(i));
        }
    }

    void rangeFit()
    {
        // A silence block 120…126 s whose range held one speech block 121…123 s.
        TranscriptBlock speech = block(121, 123, QStringLiteral("hello"));
        speech.words = { { QStringLiteral("hello"), 121.2, 122.8 } };
        TranscriptBlock late = block(125.5, 127, QStringLiteral("late"));
        late.words = { { QStringLiteral("late"), 125.6, 126.9 } };
        const TranscriptBlockList fitted
            = fitRangeBlocks({ late, speech }, 120, 126, QStringLiteral("b.wav"));
        QVERIFY(fitted.size() >= 3);
        QCOMPARE(fitted.first().kind, BlockKind::Silence);
        QCOMPARE(fitted.first().start, 120.0);
        QCOMPARE(fitted.last().end, 126.0);
        const auto hello = std::find_if(fitted.cbegin(), fitted.cend(),
            [](const TranscriptBlock& b) { return b.text == QStringLiteral("hello"); });
        QVERIFY(hello != fitted.cend());
        QCOMPARE(hello->id, speech.id);
        QVERIFY(hello->start < 121 && hello->start >= 120.7 - 1e-9);
        QVERIFY(hello->end > 123);
        QCOMPARE(hello->words.first().start, 121.2);
        // A block past the span is cut back to its end; its words keep their times.
        const auto cut = std::find_if(fitted.cbegin(), fitted.cend(),
            [](const TranscriptBlock& b) { return b.text == QStringLiteral("late"); });
        QCOMPARE(cut->end, 126.0);
        QCOMPARE(cut->words.first().end, 126.9);
        for (const TranscriptBlock& b : fitted)
            QCOMPARE(b.sourceFileName, std::optional<QString>(QStringLiteral("b.wav")));
    }

    void splice()
    {
        PodProject project;
        project.blocks = blocks(3);
        const TranscriptBlockList fresh = blocks(2);
        spliceTranscribedBlocks(project, project.blocks.at(1).id, fresh);
        QCOMPARE(project.blocks.size(), 4);
        QCOMPARE(project.blocks.at(1), fresh.at(0));
        QCOMPARE(project.blocks.at(2), fresh.at(1));
        const PodProject before = project;
        spliceTranscribedBlocks(project, QStringLiteral("missing"), fresh);
        QCOMPARE(project.blocks, before.blocks);
    }
};

QUILTRA_TEST_MAIN(ProjectEditsTest)
#include "tst_ProjectEdits.moc"
