/*
 * Runs extractTopics against a fake language model server and checks both what is sent and what is
 * made of the answer. A typical test queues replies in the order of the chunks they answer, awaits
 * the groups, then compares them, the error text or the recorded requests. Transcript positions
 * serve as the numbers in the prompt and in the model's startIndex and endIndex, so the helpers
 * turn positions into block ids when expected groups are built. makeTopicGroups, which joins the
 * groups of successive chunks, is also called directly with groups made by hand.
 */
#include "assist/TopicExtractor.h"
#include "support/LanguageModelFixture.h"
#include "support/TestMain.h"

#include <QJsonArray>

namespace
{

// No id is set here. Tests read ids back from the finished list, and comparing groups by id only
// means something if blocks do not share one.
TranscriptBlock block(const QString& text, BlockKind kind = BlockKind::Speech, bool deleted = false)
{
    TranscriptBlock b;
    b.text = text;
    b.kind = kind;
    b.isDeleted = deleted;
    return b;
}

// The texts run from 発言0 upwards, so none is empty and each block gets a number in the prompt
// until a test changes it.
TranscriptBlockList speech(int count)
{
    TranscriptBlockList out;
    for (int i = 0; i < count; ++i)
        out.append(block(QStringLiteral("発言%1").arg(i)));
    return out;
}

// Both ends are inclusive and are transcript positions, not line numbers within a prompt: 3 to 5
// covers blocks 3, 4 and 5.
QJsonObject segment(const QString& title, int start, int end)
{
    return { { QStringLiteral("title"), title }, { QStringLiteral("startIndex"), start },
        { QStringLiteral("endIndex"), end } };
}

FakeHttpServer::Response topics(const QJsonArray& list)
{
    return FakeLanguageModelServer::completion({ { QStringLiteral("topics"), list } });
}

// Positions must lie inside the list, and their order is kept, since the groups are compared as
// ordered lists.
QList<QString> idsOf(const TranscriptBlockList& blocks, const QList<int>& positions)
{
    QList<QString> ids;
    for (int i : positions)
        ids.append(blocks.at(i).id);
    return ids;
}

BlockGroup group(const QString& title, const QList<QString>& ids)
{
    BlockGroup g;
    g.title = title;
    g.blockIDs = ids;
    return g;
}

} // namespace

class TopicExtractorTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The model is checked before the blocks: an empty list also gives unsupported here, not
    // noBlocks.
    void withoutAModelTheGateFailsEvenWithoutBlocks()
    {
        // The defaults file does not exist in the fresh folder, so the model finds no connection
        // settings.
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        LanguageModel model(defaults);
        for (const TranscriptBlockList& blocks : { TranscriptBlockList(), speech(2) }) {
            const auto error
                = testsupport::awaitFailure<TopicExtractorError>(extractTopics(model, blocks));
            QVERIFY(error);
            QCOMPARE(error->code(), int(TopicExtractorError::unsupported));
        }
    }

    void nothingSelectableIsNoBlocks()
    {
        LanguageModelFixture m;
        // Three ways to be left out: silence and sound are dropped even though they carry text,
        // and speech is dropped when its text is empty.
        const TranscriptBlockList blocks { block(QStringLiteral("間"), BlockKind::Silence),
            block(QStringLiteral("ジングル"), BlockKind::Sound), block(QString()) };
        const auto error
            = testsupport::awaitFailure<TopicExtractorError>(extractTopics(m.model, blocks));
        QVERIFY(error);
        QCOMPARE(error->code(), int(TopicExtractorError::noBlocks));
        QCOMPARE(error->message(),
            QStringLiteral("文字起こしブロックがありません。先に文字起こしを実行してください。"));
        // The check comes before any network traffic, so the server must not have seen a request.
        QVERIFY(m.fake.requests().isEmpty());
    }

    void numberedPromptWithTheFixedInstructionsAndSchema()
    {
        LanguageModelFixture m;
        // Deleted speech is sent too; a text of spaces is selected.
        const TranscriptBlockList blocks { block(QStringLiteral("a")),
            block(QString(), BlockKind::Silence),
            block(QStringLiteral("b"), BlockKind::Speech, true), block(QStringLiteral(" ")) };
        QString error;
        // No reply is queued, so the fake's own default answer is used; this test looks only at
        // the request.
        m.await(extractTopics(m.model, blocks), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(m.fake.requests().size(), 1);
        const FakeLanguageModelServer::Request& r = m.fake.requests().first();
        // The silence at position 1 leaves a gap instead of shifting the numbers, so a number in
        // the answer can be used directly as a position. The last line ends in two spaces: the
        // separator and the block's own text.
        QCOMPARE(r.prompt, QStringLiteral("[0] a\n[2] b\n[3]  "));
        QCOMPARE(r.instructions, topicExtractionInstructions());
        QCOMPARE(r.instructions.split(QLatin1Char('\n')).size(), 3);
        QCOMPARE(r.schemaName, QStringLiteral("TopicSegmentList"));
        // toObject gives an empty object for a missing key, so a level missing from the schema
        // shows up below as an empty description, not as a crash.
        const QJsonObject list = r.schema.value(QStringLiteral("properties"))
                                     .toObject()
                                     .value(QStringLiteral("topics"))
                                     .toObject();
        QCOMPARE(list.value(QStringLiteral("description")).toString(),
            QStringLiteral("会話をトピックごとに区切ったリスト。順番どおり、抜け・重複なし"));
        const QJsonObject title = list.value(QStringLiteral("items"))
                                      .toObject()
                                      .value(QStringLiteral("properties"))
                                      .toObject()
                                      .value(QStringLiteral("title"))
                                      .toObject();
        QCOMPARE(title.value(QStringLiteral("description")).toString(),
            QStringLiteral("トピックの短い日本語見出し(15文字以内)"));
    }

    void chunksCloseAfterPassing4000Characters_data()
    {
        QTest::addColumn<QList<int>>("lengths");
        QTest::addColumn<QList<int>>("linesPerRequest");
        // A chunk is closed only when its total is above 4000: 2000 + 2000 is exactly 4000 and
        // leaves it open.
        QTest::newRow("exactly 4000") << QList<int> { 2000, 2000 } << QList<int> { 2 };
        QTest::newRow("4001") << QList<int> { 2000, 2001 } << QList<int> { 2 };
        // The block that passes the limit stays in its chunk: 2000 + 2001 = 4001 closes it with
        // two lines, and the 5 opens the next. In the row before nothing follows, and no empty
        // request may be sent.
        QTest::newRow("4001 then more") << QList<int> { 2000, 2001, 5 } << QList<int> { 2, 1 };
        // The limit is looked at after a block is added, so the 5000 joins the 10 already there
        // and only the 7 goes into a second request.
        QTest::newRow("one long block alone") << QList<int> { 10, 5000, 7 } << QList<int> { 2, 1 };
    }
    void chunksCloseAfterPassing4000Characters()
    {
        QFETCH(QList<int>, lengths);
        QFETCH(QList<int>, linesPerRequest);
        LanguageModelFixture m;
        // The emoji with its skin tone takes 4 UTF-16 units. Counting with QString::size would
        // make 2000 of them 8000 and split the first row into two requests.
        TranscriptBlockList blocks;
        // One character of several code units: counted as one.
        for (int length : lengths)
            blocks.append(block(QString(QStringLiteral("👍🏽")).repeated(length)));
        QString error;
        m.await(extractTopics(m.model, blocks), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QList<int> seen;
        // The texts hold no line breaks, so newlines plus one is the number of blocks in that
        // request.
        for (const FakeLanguageModelServer::Request& r : m.fake.requests())
            seen.append(int(r.prompt.count(QLatin1Char('\n')) + 1));
        QCOMPARE(seen, linesPerRequest);
    }

    void segmentsBecomeGroups_data()
    {
        QTest::addColumn<QJsonArray>("answer");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<QList<int>>>("positions");
        // -4 is raised to 0 and 99 lowered to 5, the ends of the chunk. Within 0 to 2 only 0 and 2
        // are numbered, within 3 to 5 only 3 and 5. The title is trimmed as well.
        QTest::newRow("clamped to the chunk")
            << QJsonArray { segment(QStringLiteral(" 旅行 \n"), -4, 2),
                   segment(QStringLiteral("食"), 3, 99) }
            << QStringList { QStringLiteral("旅行"), QStringLiteral("食") }
            << QList<QList<int>> { { 0, 2 }, { 3, 5 } };
        QTest::newRow("end before start skipped")
            << QJsonArray { segment(QStringLiteral("x"), 5, 3) } << QStringList {}
            << QList<QList<int>> {};
        QTest::newRow("only an unselected number skipped")
            << QJsonArray { segment(QStringLiteral("x"), 1, 1) } << QStringList {}
            << QList<QList<int>> {};
        // A title of spaces counts as missing, like an empty one. The number in the fallback is
        // the topic's place, not a count of untitled ones: the first and third lack a title,
        // giving 1 and 3.
        QTest::newRow("untitled numbered within the chunk")
            << QJsonArray { segment(QStringLiteral("  "), 0, 0), segment(QStringLiteral("x"), 2, 2),
                   segment(QString(), 3, 5) }
            << QStringList { QStringLiteral("トピック 1"), QStringLiteral("x"),
                   QStringLiteral("トピック 3") }
            << QList<QList<int>> { { 0 }, { 2 }, { 3, 5 } };
        // Block 3 is claimed by both segments and stays in both groups; the groups follow the
        // answer's order, not the transcript's.
        QTest::newRow("overlaps and order kept")
            << QJsonArray { segment(QStringLiteral("b"), 3, 5), segment(QStringLiteral("a"), 0, 3) }
            << QStringList { QStringLiteral("b"), QStringLiteral("a") }
            << QList<QList<int>> { { 3, 5 }, { 0, 2, 3 } };
    }
    void segmentsBecomeGroups()
    {
        QFETCH(QJsonArray, answer);
        QFETCH(QStringList, titles);
        QFETCH(QList<QList<int>>, positions);
        LanguageModelFixture m;
        // Position 1 is silence, 4 is a speech block without text: neither is numbered.
        TranscriptBlockList blocks = speech(6);
        blocks[1] = block(QString(), BlockKind::Silence);
        blocks[4].text.clear();
        m.fake.replies.append(topics(answer));
        QString error;
        const QList<BlockGroup> groups = m.await(extractTopics(m.model, blocks), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList seenTitles;
        QList<QList<QString>> seenIds;
        for (const BlockGroup& g : groups) {
            seenTitles.append(g.title);
            seenIds.append(g.blockIDs);
        }
        QList<QList<QString>> expectedIds;
        for (const QList<int>& p : positions)
            expectedIds.append(idsOf(blocks, p));
        QCOMPARE(seenTitles, titles);
        QCOMPARE(seenIds, expectedIds);
    }

    void aTopicRunsOnAcrossChunksOnlyBetweenNeighbours_data()
    {
        QTest::addColumn<bool>("silenceBetween");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("neighbours merge") << false << QStringList { QStringLiteral("A") };
        QTest::newRow("a silence between keeps both")
            << true << QStringList { QStringLiteral("A"), QStringLiteral("B") };
    }
    void aTopicRunsOnAcrossChunksOnlyBetweenNeighbours()
    {
        QFETCH(bool, silenceBetween);
        QFETCH(QStringList, titles);
        LanguageModelFixture m;
        // One block of 4001 characters passes the limit by itself, so the y after it goes into a
        // second request.
        TranscriptBlockList blocks { block(QString(4001, QLatin1Char('x'))) };
        if (silenceBetween)
            blocks.append(block(QString(), BlockKind::Silence));
        blocks.append(block(QStringLiteral("y")));
        // The silence takes a position too: the y is number 1 without it and number 2 with it, and
        // the second reply has to use that number.
        const int second = int(blocks.size()) - 1;
        m.fake.replies = { topics({ segment(QStringLiteral("A"), 0, 0) }),
            topics({ segment(QStringLiteral("B"), second, second) }) };
        QString error;
        const QList<BlockGroup> groups = m.await(extractTopics(m.model, blocks), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList seen;
        for (const BlockGroup& g : groups)
            seen.append(g.title);
        QCOMPARE(seen, titles);
        // The merged group keeps the earlier title, A, and holds the blocks of both chunks.
        if (!silenceBetween)
            QCOMPARE(groups.first().blockIDs, idsOf(blocks, { 0, 1 }));
    }

    void makeTopicGroupsJoinsAtBoundaries()
    {
        const TranscriptBlockList blocks = speech(6);
        const BlockGroup a = group(QStringLiteral("A"), idsOf(blocks, { 0, 1 }));
        const BlockGroup b = group(QStringLiteral("B"), idsOf(blocks, { 2, 3 }));
        const BlockGroup c = group(QStringLiteral("C"), idsOf(blocks, { 4 }));
        // An empty chunk between does not stop the run-on; unknown ids are ignored.
        BlockGroup withStranger = b;
        // The stranger comes first on purpose: the neighbour test has to skip it and find block 2,
        // which follows A's last block 1. The joined group still lists the unknown id.
        withStranger.blockIDs.prepend(QStringLiteral("STRANGER"));
        const QList<BlockGroup> joined
            = makeTopicGroups({ { a }, {}, { withStranger, c } }, blocks);
        QCOMPARE(joined.size(), 2);
        QCOMPARE(joined[0].id, a.id);
        QCOMPARE(joined[0].title, QStringLiteral("A"));
        QCOMPARE(joined[0].blockIDs, a.blockIDs + withStranger.blockIDs);
        // C starts right after B's last block, yet stays separate: joining happens only across a
        // chunk boundary, not inside one chunk.
        QCOMPARE(joined[1], c);
        // A gap of one block keeps both.
        const BlockGroup far = group(QStringLiteral("F"), idsOf(blocks, { 3 }));
        QCOMPARE(makeTopicGroups({ { a }, { far } }, blocks).size(), 2);
    }

    void aFailingSecondChunkFailsEverything()
    {
        LanguageModelFixture m;
        // The third reply must stay unused. It would be a valid answer, so going on after the
        // error would show in the request count below.
        m.fake.replies = { topics({ segment(QStringLiteral("A"), 0, 0) }),
            FakeHttpServer::Response::json(500, R"({"error":{"message":"busy"}})"),
            topics({ segment(QStringLiteral("C"), 2, 2) }) };
        TranscriptBlockList blocks;
        for (int i = 0; i < 3; ++i)
            blocks.append(block(QString(4001, QLatin1Char('x'))));
        QString error;
        // The first chunk was answered well, but its topic is not returned as a partial result.
        QVERIFY(m.await(extractTopics(m.model, blocks), &error).isEmpty());
        QCOMPARE(error, QStringLiteral("端末内の言語モデルがエラーを返しました(HTTP 500): busy"));
        QCOMPARE(m.fake.requests().size(), 2);
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// it.
QUILTRA_TEST_MAIN(TopicExtractorTest)
#include "tst_TopicExtractor.moc"
