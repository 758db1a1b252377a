#include "assist/PlannerGenerators.h"
#include "assist/TopicExtractor.h"
#include "support/LanguageModelFixture.h"
#include "support/TestMain.h"

#include <QJsonArray>

namespace
{

QJsonObject draft(const QString& title, const QString& note = QString())
{
    return { { QStringLiteral("title"), title }, { QStringLiteral("note"), note } };
}

FakeHttpServer::Response plan(const QJsonArray& drafts)
{
    return FakeLanguageModelServer::completion({ { QStringLiteral("topics"), drafts } });
}

const QString kFreeGenre
    = QStringLiteral("ジャンルは自由。日常・カルチャー・仕事・エンタメなど幅広く。");

} // namespace

Q_DECLARE_METATYPE(CoverageResult)

class PlannerGeneratorsTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withoutAModelEveryOneIsUnsupported()
    {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        LanguageModel model(defaults);
        auto code = [](auto future) {
            const auto error = testsupport::awaitFailure<TopicExtractorError>(future);
            return error ? error->code() : -1;
        };
        const int unsupported = TopicExtractorError::unsupported;
        QCOMPARE(code(suggestTopics(model, QString(), {}, 6)), unsupported);
        QCOMPARE(code(generateKeyPhrases(model, QStringLiteral("t"), QString())), unsupported);
        QCOMPARE(code(assessCoverage(model, {}, QString())), unsupported);
    }

    void anEmptyThemeAsksForAnyGenre_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces and line breaks") << QStringLiteral(" \n\u3000\t");
    }
    void anEmptyThemeAsksForAnyGenre()
    {
        QFETCH(QString, theme);
        LanguageModelFixture m;
        QString error;
        m.await(suggestTopics(m.model, theme, {}, 6), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const FakeLanguageModelServer::Request& r = m.fake.requests().first();
        QCOMPARE(r.prompt, QStringLiteral("面白いトークテーマを提案して"));
        QCOMPARE(r.instructions,
            QStringLiteral("あなたはポッドキャストの企画作家です。リスナーが思わず聞き入る、"
                           "面白くて話が広がるトークテーマを6件提案してください。\n")
                + kFreeGenre
                + QStringLiteral("\n各テーマは短い日本語の見出し(20文字以内)と、なぜ盛り上がるか/"
                                 "どう切り込むかの一言を添えてください。"));
        QCOMPARE(r.schemaName, QStringLiteral("TopicPlanDraft"));
    }

    void suggestionsAvoidPlannedTitles()
    {
        LanguageModelFixture m;
        QStringList planned;
        for (int i = 1; i <= 45; ++i)
            planned.append(QStringLiteral("話題%1").arg(i));
        planned.append(QStringLiteral(" 前に空白"));
        m.fake.replies.append(plan({ draft(QStringLiteral(" 話題40 "), QStringLiteral("n")),
            draft(QStringLiteral("新しい話"), QStringLiteral("  \n")),
            draft(QStringLiteral(" \u3000")),
            draft(QStringLiteral("前に空白"), QStringLiteral(" 理由 ")),
            draft(QStringLiteral("新しい話")) }));
        QString error;
        const QList<PlannedTopic> topics
            = m.await(suggestTopics(m.model, QStringLiteral(" 旅 "), planned, 3), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const FakeLanguageModelServer::Request& r = m.fake.requests().first();
        QCOMPARE(r.prompt, QStringLiteral("旅"));
        QVERIFY(r.instructions.contains(
            QStringLiteral("3件提案してください。\n番組のコンセプト/テーマ「旅」に沿って。\n")));
        QVERIFY(r.instructions.endsWith(
            QStringLiteral("\n次の話題とは重複しないでください:\n・話題1\n・話題2\n")
            + QStringLiteral(
                "・話題3\n・話題4\n・話題5\n・話題6\n・話題7\n・話題8\n・話題9\n・話題10\n")
            + QStringLiteral(
                "・話題11\n・話題12\n・話題13\n・話題14\n・話題15\n・話題16\n・話題17\n")
            + QStringLiteral(
                "・話題18\n・話題19\n・話題20\n・話題21\n・話題22\n・話題23\n・話題24\n")
            + QStringLiteral("・話題25\n・話題26\n・話題27\n・話題28\n・話題29\n・話題30")));
        // The 40th title is still dropped; a planned title with a space does not match.
        QCOMPARE(topics.size(), 3);
        QCOMPARE(topics[0].title, QStringLiteral("新しい話"));
        QCOMPARE(topics[0].note, QString());
        QCOMPARE(topics[1].title, QStringLiteral("前に空白"));
        QCOMPARE(topics[1].note, QStringLiteral("理由"));
        QCOMPARE(topics[2].title, QStringLiteral("新しい話"));
        for (const PlannedTopic& t : topics) {
            QVERIFY(t.isSuggested);
            QVERIFY(!t.isDone);
            QVERIFY(t.keyPhrases.isEmpty());
        }
        QVERIFY(topics[0].id != topics[2].id);
    }

    void keyPhrasesPrompt_data()
    {
        QTest::addColumn<QString>("recent");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("no recent text")
            << QStringLiteral(" \n ") << QStringLiteral("トークテーマ: 旅(夏)");
        QTest::newRow("trimmed") << QStringLiteral("\n山田: こんにちは \n")
                                 << QStringLiteral(
                                        "トークテーマ: 旅(夏)\n\n直近の会話:\n山田: こんにちは");
        QTest::newRow("last 1500 characters")
            << QString(2500, QLatin1Char('a')) + QString(1500, QChar(u'語'))
            << QStringLiteral("トークテーマ: 旅(夏)\n\n直近の会話:\n")
                + QString(1500, QChar(u'語'));
    }
    void keyPhrasesPrompt()
    {
        QFETCH(QString, recent);
        QFETCH(QString, prompt);
        LanguageModelFixture m;
        m.fake.replies.append(FakeLanguageModelServer::completion({ { QStringLiteral("phrases"),
            QJsonArray { QStringLiteral(" 一 "), QStringLiteral("  "), QStringLiteral("二"),
                QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("七") } } }));
        QString error;
        const QStringList phrases
            = m.await(generateKeyPhrases(m.model, QStringLiteral("旅(夏)"), recent), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(m.fake.requests().first().prompt, prompt);
        QCOMPARE(m.fake.requests().first().schemaName, QStringLiteral("KeyPhraseDraft"));
        QCOMPARE(phrases,
            (QStringList { QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("二"),
                QStringLiteral("三"), QStringLiteral("四"), QStringLiteral("五"),
                QStringLiteral("六"), QStringLiteral("七") }));
    }

    void coverage_data()
    {
        QTest::addColumn<QJsonArray>("covered");
        QTest::addColumn<QJsonArray>("fresh");
        QTest::addColumn<CoverageResult>("result");
        QTest::newRow("only pending indices, repeats kept")
            << QJsonArray { 5, 2, 2 } << QJsonArray {} << CoverageResult { { 2, 2 }, {} };
        QTest::newRow("five new topics give three")
            << QJsonArray {}
            << QJsonArray { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                   QStringLiteral("d"), QStringLiteral("e") }
            << CoverageResult { {},
                   { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") } };
        QTest::newRow("blank dropped before the three")
            << QJsonArray { 3 }
            << QJsonArray { QStringLiteral(" "), QStringLiteral(" a "), QStringLiteral("b"),
                   QStringLiteral("c") }
            << CoverageResult { { 3 },
                   { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") } };
    }
    void coverage()
    {
        QFETCH(QJsonArray, covered);
        QFETCH(QJsonArray, fresh);
        QFETCH(CoverageResult, result);
        LanguageModelFixture m;
        m.fake.replies.append(
            FakeLanguageModelServer::completion({ { QStringLiteral("coveredIndices"), covered },
                { QStringLiteral("newTopics"), fresh } }));
        QString error;
        const CoverageResult got
            = m.await(assessCoverage(m.model,
                          { { 0, QStringLiteral("A") }, { 2, QStringLiteral("B") },
                              { 3, QStringLiteral("C") } },
                          QStringLiteral(" 山田: 話 \n")),
                &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(got, result);
        const FakeLanguageModelServer::Request& r = m.fake.requests().first();
        QCOMPARE(r.prompt,
            QStringLiteral(
                "未消化トピック:\n[0] A\n[2] B\n[3] C\n\n直近の文字起こし:\n 山田: 話 \n"));
        QCOMPARE(r.schemaName, QStringLiteral("CoverageDraft"));
        QVERIFY(r.instructions.startsWith(
            QStringLiteral("あなたはポッドキャスト収録のディレクターです。")));
    }

    void anUndecodableAnswerPassesOn()
    {
        LanguageModelFixture m;
        m.fake.replies.append(FakeLanguageModelServer::completionText(QStringLiteral("nope")));
        QString error;
        m.await(suggestTopics(m.model, QString(), {}, 6), &error);
        QCOMPARE(error, QStringLiteral("端末内の言語モデルの応答を読み取れませんでした。"));
    }
};

QUILTRA_TEST_MAIN(PlannerGeneratorsTest)
#include "tst_PlannerGenerators.moc"
