#include "assist/CutDetector.h"
#include "platform/Defaults.h"
#include "platform/LanguageModel.h"
#include "support/FakeLanguageModelServer.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>

namespace
{

TranscriptBlock block(const QString& text, BlockKind kind = BlockKind::Speech, bool deleted = false)
{
    TranscriptBlock b;
    b.text = text;
    b.kind = kind;
    b.isDeleted = deleted;
    return b;
}

TranscriptBlockList speech(int count)
{
    TranscriptBlockList out;
    for (int i = 0; i < count; ++i)
        out.append(block(QStringLiteral("発言%1").arg(i)));
    return out;
}

QJsonObject cut(const QJsonValue& start, const QJsonValue& end, const QString& phrase)
{
    return { { QStringLiteral("startIndex"), start }, { QStringLiteral("endIndex"), end },
        { QStringLiteral("phrase"), phrase } };
}

FakeHttpServer::Response cuts(const QJsonArray& list)
{
    return FakeLanguageModelServer::completion({ { QStringLiteral("cuts"), list } });
}

// A fake model and a LanguageModel probed against it.
struct Model {
    Model()
    {
        fake.configure(defaults);
        QTRY_VERIFY(model.isAvailable());
    }
    QTemporaryDir dir;
    Defaults defaults { dir.filePath(QStringLiteral("defaults.json")) };
    FakeLanguageModelServer fake;
    LanguageModel model { defaults };

    // The result, or the error's message (empty when it succeeded).
    QList<CutDetector::CutRange> detect(const TranscriptBlockList& blocks, QString* error = nullptr)
    {
        QFuture<QList<CutDetector::CutRange>> done = CutDetector::detect(model, blocks);
        if (!testsupport::waitFor(done, 60000))
            return {};
        if (const auto failure = testsupport::failureOf<QuiltraError>(done)) {
            if (error)
                *error = failure->message();
            return {};
        }
        return done.result();
    }
};

} // namespace

class CutDetectorTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withoutAModelTheGateFails()
    {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        LanguageModel model(defaults);
        for (const TranscriptBlockList& blocks : { TranscriptBlockList(), speech(2) }) {
            const auto error
                = testsupport::awaitFailure<CutDetectorError>(CutDetector::detect(model, blocks));
            QVERIFY(error);
            QCOMPARE(error->code(), int(CutDetectorError::unsupported));
            QCOMPARE(error->message(),
                QStringLiteral(
                    "カット検出には端末内の言語モデルが必要です(設定 localModelEndpoint)。"));
        }
    }

    void nothingToReadAsksNothing()
    {
        Model m;
        const TranscriptBlockList blocks { block(QStringLiteral("間"), BlockKind::Silence),
            block(QStringLiteral("ジングル"), BlockKind::Sound),
            block(QStringLiteral("消した"), BlockKind::Speech, true), block(QString()) };
        QString error;
        QVERIFY(m.detect(blocks, &error).isEmpty());
        QVERIFY(error.isEmpty());
        QVERIFY(m.fake.requests().isEmpty());
    }

    void oneSessionWithTheFixedInstructionsAndNumberedLines()
    {
        Model m;
        const TranscriptBlockList blocks { block(QStringLiteral("今日は")),
            block(QString(), BlockKind::Silence), block(QStringLiteral(" ここカットで ")) };
        QString error;
        m.detect(blocks, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(m.fake.requests().size(), 1);
        const FakeLanguageModelServer::Request& r = m.fake.requests().first();
        QCOMPARE(r.prompt, QStringLiteral("[0] 今日は\n[2]  ここカットで "));
        QCOMPARE(r.instructions.size(), 534);
        QCOMPARE(r.instructions.split(QLatin1Char('\n')).size(), 16);
        QVERIFY(r.instructions.startsWith(
            QStringLiteral("あなたはポッドキャスト編集アシスタントです。")));
        QVERIFY(r.instructions.contains(
            QStringLiteral("\n  編集の指示ではなく“切る”という一般的な動作や名詞。\n")));
        QCOMPARE(r.schemaName, QStringLiteral("CutSuggestionList"));
        const QJsonObject list = r.schema.value(QStringLiteral("properties"))
                                     .toObject()
                                     .value(QStringLiteral("cuts"))
                                     .toObject();
        QCOMPARE(list.value(QStringLiteral("description")).toString(),
            QStringLiteral(
                "話者が編集でカット/やり直したいと指示・要望しているブロックの一覧。無ければ空"));
        const QJsonObject props = list.value(QStringLiteral("items"))
                                      .toObject()
                                      .value(QStringLiteral("properties"))
                                      .toObject();
        QCOMPARE(props.value(QStringLiteral("startIndex"))
                     .toObject()
                     .value(QStringLiteral("description"))
                     .toString(),
            QStringLiteral("削除を始めるブロック番号(失敗・言い直しが始まった所)"));
        QCOMPARE(props.value(QStringLiteral("endIndex"))
                     .toObject()
                     .value(QStringLiteral("description"))
                     .toString(),
            QStringLiteral("削除を終えるブロック番号(「カット/"
                           "やり直し」と言ったブロック。ここも削除に含める)"));
        QCOMPARE(props.value(QStringLiteral("phrase"))
                     .toObject()
                     .value(QStringLiteral("description"))
                     .toString(),
            QStringLiteral("根拠になった短いフレーズ(そのまま抜き出す)"));
        QCOMPARE(props.value(QStringLiteral("startIndex"))
                     .toObject()
                     .value(QStringLiteral("type"))
                     .toString(),
            QStringLiteral("integer"));
    }

    void chunksCloseAfterPassing4000Characters_data()
    {
        QTest::addColumn<QList<int>>("lengths");
        QTest::addColumn<QList<int>>("linesPerRequest");
        QTest::newRow("3000 + 1500 + 10") << QList<int> { 3000, 1500, 10 } << QList<int> { 2, 1 };
        QTest::newRow("exactly 4000") << QList<int> { 2000, 2000 } << QList<int> { 2 };
        QTest::newRow("4001") << QList<int> { 2000, 2001, 5 } << QList<int> { 2, 1 };
        QTest::newRow("one long block alone") << QList<int> { 5000 } << QList<int> { 1 };
        QTest::newRow("a long block closes its chunk")
            << QList<int> { 10, 5000, 10, 10 } << QList<int> { 2, 2 };
    }
    void chunksCloseAfterPassing4000Characters()
    {
        QFETCH(QList<int>, lengths);
        QFETCH(QList<int>, linesPerRequest);
        Model m;
        TranscriptBlockList blocks;
        // Emoji with a modifier are one character of two clusters' worth of code units.
        for (int length : lengths)
            blocks.append(block(QString(QStringLiteral("👍🏽")).repeated(length)));
        QString error;
        m.detect(blocks, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QList<int> seen;
        for (const FakeLanguageModelServer::Request& r : m.fake.requests())
            seen.append(int(r.prompt.count(QLatin1Char('\n')) + 1));
        QCOMPARE(seen, linesPerRequest);
    }

    // Blocks 0–4 and 7–9 are kept speech; 5 is a silence and 6 is deleted, so neither
    // was asked about.
    void suggestionsBecomeRangesOfAskedBlocks_data()
    {
        using Positions = QList<QList<int>>;
        QTest::addColumn<QJsonArray>("answer");
        QTest::addColumn<Positions>("ranges");
        QTest::addColumn<QStringList>("phrases");
        QTest::newRow("reversed, over blocks not asked about")
            << QJsonArray { cut(8, 3, QStringLiteral("やり直します")) }
            << Positions { { 3, 4, 7, 8 } } << QStringList { QStringLiteral("やり直します") };
        QTest::newRow("before the start is refused")
            << QJsonArray { cut(-3, 1, QStringLiteral("a")) } << Positions {} << QStringList {};
        QTest::newRow("both past the end")
            << QJsonArray { cut(12, 15, QStringLiteral("a")) } << Positions {} << QStringList {};
        QTest::newRow("past the end is refused")
            << QJsonArray { cut(2, 999, QStringLiteral("a")) } << Positions {} << QStringList {};
        QTest::newRow("an end on a silence is refused")
            << QJsonArray { cut(5, 8, QStringLiteral("a")), cut(2, 6, QStringLiteral("b")) }
            << Positions {} << QStringList {};
        QTest::newRow("phrase trimmed")
            << QJsonArray { cut(3, 3, QStringLiteral("  ここカットで\n")) } << Positions { { 3 } }
            << QStringList { QStringLiteral("ここカットで") };
        QTest::newRow("phrase of spaces")
            << QJsonArray { cut(3, 4, QStringLiteral(" \u3000 ")) } << Positions { { 3, 4 } }
            << QStringList { QStringLiteral("カット指示") };
        QTest::newRow("repeats and overlaps merge")
            << QJsonArray { cut(4, 7, QStringLiteral("b")), cut(1, 4, QStringLiteral("a")),
                   cut(4, 7, QStringLiteral("b")), cut(9, 9, QStringLiteral("c")) }
            << Positions { { 1, 2, 3, 4, 7 }, { 9 } }
            << QStringList { QStringLiteral("b"), QStringLiteral("c") };
    }
    void suggestionsBecomeRangesOfAskedBlocks()
    {
        using Positions = QList<QList<int>>;
        QFETCH(QJsonArray, answer);
        QFETCH(Positions, ranges);
        QFETCH(QStringList, phrases);
        Model m;
        TranscriptBlockList blocks = speech(10);
        blocks[5] = block(QString(), BlockKind::Silence);
        blocks[6].isDeleted = true;
        m.fake.replies.append(cuts(answer));
        QString error;
        const QList<CutDetector::CutRange> found = m.detect(blocks, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(found.size(), ranges.size());
        for (qsizetype i = 0; i < found.size(); ++i) {
            QList<QString> ids;
            for (int position : ranges[i])
                ids.append(blocks.at(position).id);
            QCOMPARE(found[i].blockIDs, ids);
            QCOMPARE(found[i].phrase, phrases[i]);
        }
    }

    // A model that marks the whole show: the range runs over blocks of another chunk
    // and over silences, so nothing is marked.
    void aRangeOverEveryBlockIsRefused()
    {
        Model m;
        TranscriptBlockList blocks;
        blocks.append(block(QString(), BlockKind::Silence));
        for (int i = 0; i < 6; ++i) {
            blocks.append(block(QString(QChar(u'あ')).repeated(1500)));
            blocks.append(block(QString(), BlockKind::Silence));
        }
        const QJsonArray all { cut(0, blocks.size() - 1, QStringLiteral("全部")) };
        m.fake.replies = { cuts(all), cuts(all) };
        QString error;
        const QList<CutDetector::CutRange> found = m.detect(blocks, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(m.fake.requests().size(), 2);
        QVERIFY(found.isEmpty());
    }

    void aFailedChunkFailsTheWholeCall()
    {
        Model m;
        m.fake.replies = { cuts({ cut(0, 0, QStringLiteral("a")) }),
            FakeHttpServer::Response::json(500, R"({"error":{"message":"busy"}})"),
            cuts({ cut(2, 2, QStringLiteral("c")) }) };
        TranscriptBlockList blocks;
        for (int i = 0; i < 3; ++i)
            blocks.append(block(QString(4001, QLatin1Char('x'))));
        QString error;
        QVERIFY(m.detect(blocks, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("端末内の言語モデルがエラーを返しました(HTTP 500): busy"));
        QCOMPARE(m.fake.requests().size(), 2); // the third chunk is never sent
    }

    void anAnswerWithoutEndIndexFails()
    {
        Model m;
        m.fake.replies.append(cuts({ QJsonObject { { QStringLiteral("startIndex"), 0 },
            { QStringLiteral("phrase"), QStringLiteral("a") } } }));
        QString error;
        QVERIFY(m.detect(speech(2), &error).isEmpty());
        QCOMPARE(error, QStringLiteral("端末内の言語モデルの応答を読み取れませんでした。"));
    }

    void everyChunkGetsAFreshSession()
    {
        Model m;
        TranscriptBlockList blocks;
        for (int i = 0; i < 2; ++i)
            blocks.append(block(QString(4001, QLatin1Char('y'))));
        QString error;
        m.detect(blocks, &error);
        QCOMPARE(m.fake.requests().size(), 2);
        for (const FakeLanguageModelServer::Request& r : m.fake.requests()) {
            // One system and one user message: nothing of the earlier chunk carries over.
            QCOMPARE(r.body.value(QStringLiteral("messages")).toArray().size(), 2);
            QCOMPARE(r.instructions, CutDetector::instructions());
        }
        QVERIFY(m.fake.requests()[1].prompt.startsWith(QStringLiteral("[1] ")));
    }
};

QUILTRA_TEST_MAIN(CutDetectorTest)
#include "tst_CutDetector.moc"
