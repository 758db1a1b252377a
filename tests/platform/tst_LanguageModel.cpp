#include "platform/Defaults.h"
#include "platform/LanguageModel.h"
#include "platform/QuiltraError.h"
#include "platform/WorkerRun.h"
#include "support/FakeLanguageModelServer.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrentRun>

#include <optional>

namespace
{

// A list of records with an integer, a text and a list of integers.
GenerationSchema listSchema()
{
    const GenerationSchema item { QStringLiteral("Item"),
        { GenerationSchema::integer(QStringLiteral("startIndex"), QStringLiteral("最初")),
            GenerationSchema::integer(QStringLiteral("endIndex"), QStringLiteral("最後")),
            GenerationSchema::string(QStringLiteral("phrase"), QStringLiteral("根拠\"引用\"")),
            GenerationSchema::integerList(QStringLiteral("marks"), QStringLiteral("印")) } };
    return { QStringLiteral("ItemList"),
        { GenerationSchema::recordList(QStringLiteral("items"), QStringLiteral("一覧"), item),
            GenerationSchema::stringList(QStringLiteral("notes"), QStringLiteral("メモ")) } };
}

LanguageModel::Session session()
{
    return { QStringLiteral("指示1\n指示2"), QStringLiteral("[0] こんにちは\n[2] またね"),
        listSchema() };
}

// A loopback port with nothing listening on it.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct Outcome {
    std::optional<QJsonObject> record;
    std::optional<QuiltraError> error;
};

// Asks on a worker while the fake answers on this thread.
Outcome ask(const LanguageModel::Server& server, const LanguageModel::Session& s = session())
{
    QFuture<QJsonObject> done
        = runOnWorker<QJsonObject>([server, s] { return LanguageModel::respond(server, s); });
    Outcome out;
    if (!testsupport::waitFor(done, 60000))
        return out;
    out.error = testsupport::failureOf<QuiltraError>(done);
    if (!out.error)
        out.record = done.result();
    return out;
}

QJsonObject goodRecord()
{
    return QJsonDocument::fromJson(R"({"items":[{"startIndex":2,"endIndex":0,"phrase":"ここカット",
        "marks":[1,2]}],"notes":["a"]})")
        .object();
}

} // namespace

class LanguageModelTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void probeFollowsTheSetting()
    {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        FakeLanguageModelServer fake;
        LanguageModel model(defaults);
        QVERIFY(!model.isAvailable()); // unset: nothing to ask

        fake.configure(defaults, 42);
        QTRY_VERIFY(model.isAvailable());
        QCOMPARE(model.server()->model, fake.model);
        QCOMPARE(model.server()->timeoutMs, 42000);
        QCOMPARE(model.server()->base.toString(), fake.baseUrl());

        // A server that lists no model is no model.
        fake.listsModel = false;
        defaults.setDouble(LanguageModel::kTimeoutKey, 43);
        QTRY_VERIFY(!model.isProbing());
        QVERIFY(!model.isAvailable());

        fake.listsModel = true;
        defaults.setDouble(LanguageModel::kTimeoutKey, 44);
        QTRY_VERIFY(model.isAvailable());
        defaults.remove(LanguageModel::kEndpointKey);
        QVERIFY(!model.isAvailable());
    }

    void unusableAddressesCountAsUnset_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("plain http elsewhere") << QStringLiteral("http://192.0.2.1/v1");
        QTest::newRow("credentials") << QStringLiteral("http://u:p@127.0.0.1:8080/v1");
        QTest::newRow("empty") << QString();
        QTest::newRow("not an address") << QStringLiteral("localhost:8080");
    }
    void unusableAddressesCountAsUnset()
    {
        QFETCH(QString, setting);
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        defaults.setString(LanguageModel::kEndpointKey, setting);
        LanguageModel model(defaults);
        // Nothing is probed, so nothing is sent.
        QVERIFY(!model.isProbing());
        QVERIFY(!model.isAvailable());
    }

    void aServerThatIsDownIsUnavailable()
    {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        defaults.setString(LanguageModel::kEndpointKey,
            QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort()));
        LanguageModel model(defaults);
        QTRY_VERIFY(!model.isProbing());
        QVERIFY(!model.isAvailable());
    }

    void oneRequestCarriesInstructionsPromptAndSchema()
    {
        FakeLanguageModelServer fake;
        fake.replies.append(FakeLanguageModelServer::completion(goodRecord()));
        const Outcome out = ask({ QUrl(fake.baseUrl()), fake.model, 30000 });
        QVERIFY(out.record);
        QCOMPARE(*out.record, goodRecord());

        QCOMPARE(fake.requests().size(), 1);
        const FakeLanguageModelServer::Request& r = fake.requests().first();
        QCOMPARE(r.model, fake.model);
        QCOMPARE(r.instructions, QStringLiteral("指示1\n指示2"));
        QCOMPARE(r.prompt, QStringLiteral("[0] こんにちは\n[2] またね"));
        QVERIFY(r.userMessage.endsWith(QString::fromUtf8(listSchema().jsonSchema())));
        QCOMPARE(r.schemaName, QStringLiteral("ItemList"));
        const QJsonObject items = r.schema.value(QStringLiteral("properties"))
                                      .toObject()
                                      .value(QStringLiteral("items"))
                                      .toObject();
        QCOMPARE(items.value(QStringLiteral("description")).toString(), QStringLiteral("一覧"));
        const QJsonObject phrase = items.value(QStringLiteral("items"))
                                       .toObject()
                                       .value(QStringLiteral("properties"))
                                       .toObject()
                                       .value(QStringLiteral("phrase"))
                                       .toObject();
        QCOMPARE(
            phrase.value(QStringLiteral("description")).toString(), QStringLiteral("根拠\"引用\""));
        // The model's defaults: no sampling, temperature or length; no streaming.
        for (const char* key :
            { "temperature", "top_p", "max_tokens", "max_completion_tokens", "seed", "n" })
            QVERIFY2(!r.body.contains(QLatin1String(key)), key);
        QCOMPARE(r.body.value(QStringLiteral("stream")), QJsonValue(false));
        // Properties stand in the schema in their order.
        const QByteArray raw = fake.server().requests().last().body;
        QVERIFY(raw.indexOf("\"startIndex\"") < raw.indexOf("\"endIndex\""));
        QVERIFY(raw.indexOf("\"endIndex\"") < raw.indexOf("\"phrase\""));
        QVERIFY(raw.indexOf("\"items\"") < raw.indexOf("\"notes\""));
    }

    void answersThatAreNotTheRecordFail_data()
    {
        QTest::addColumn<QString>("content");
        QTest::newRow("not JSON") << QStringLiteral("はい、カットは 3 です");
        QTest::newRow("a list") << QStringLiteral("[]");
        QTest::newRow("property missing") << QStringLiteral(R"({"items":[]})");
        QTest::newRow("nested property missing")
            << QStringLiteral(R"({"items":[{"startIndex":1,"phrase":"x","marks":[]}],"notes":[]})");
        QTest::newRow("text for an integer") << QStringLiteral(
            R"({"items":[{"startIndex":"1","endIndex":1,"phrase":"x","marks":[]}],"notes":[]})");
        QTest::newRow("fraction for an integer") << QStringLiteral(
            R"({"items":[{"startIndex":1.5,"endIndex":1,"phrase":"x","marks":[]}],"notes":[]})");
        QTest::newRow("huge integer") << QStringLiteral(
            R"({"items":[{"startIndex":1e300,"endIndex":1,"phrase":"x","marks":[]}],"notes":[]})");
        QTest::newRow("null text") << QStringLiteral(
            R"({"items":[{"startIndex":1,"endIndex":1,"phrase":null,"marks":[]}],"notes":[]})");
        QTest::newRow("integer list with text") << QStringLiteral(
            R"({"items":[{"startIndex":1,"endIndex":1,"phrase":"x","marks":["1"]}],"notes":[]})");
        QTest::newRow("text list with a number") << QStringLiteral(R"({"items":[],"notes":[1]})");
        QTest::newRow("list as an object") << QStringLiteral(R"({"items":{},"notes":[]})");
    }
    void answersThatAreNotTheRecordFail()
    {
        QFETCH(QString, content);
        FakeLanguageModelServer fake;
        fake.replies.append(FakeLanguageModelServer::completionText(content));
        const Outcome out = ask({ QUrl(fake.baseUrl()), fake.model, 30000 });
        QVERIFY(out.error);
        QCOMPARE(out.error->domain(), QStringLiteral("LanguageModel"));
        QCOMPARE(out.error->code(), int(LanguageModel::BadAnswer));
        QCOMPARE(out.error->message(),
            QStringLiteral("端末内の言語モデルの応答を読み取れませんでした。"));
    }

    void aCompletionWithoutContentFails()
    {
        FakeLanguageModelServer fake;
        fake.replies.append(FakeHttpServer::Response::json(200, R"({"choices":[]})"));
        const Outcome out = ask({ QUrl(fake.baseUrl()), fake.model, 30000 });
        QVERIFY(out.error);
        QCOMPARE(out.error->code(), int(LanguageModel::BadAnswer));
    }

    // A server that keeps sending is cut off after 4 MiB, not read into memory.
    void anOversizedAnswerIsCutOff()
    {
        FakeLanguageModelServer fake;
        QByteArray body = "{\"choices\":[{\"message\":{\"content\":\"";
        body += QByteArray(6 * 1024 * 1024, 'x');
        body += "\"}}]}";
        fake.replies.append(FakeHttpServer::Response::json(200, body));
        const Outcome out = ask({ QUrl(fake.baseUrl()), fake.model, 30000 });
        QVERIFY(out.error);
        QCOMPARE(out.error->code(), int(LanguageModel::BadAnswer));
        QCOMPARE(out.error->message(),
            QStringLiteral("端末内の言語モデルの応答が大きすぎました(4 MiB を超えています)。"));
    }

    void serverErrorsCarryTheServersMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("OpenAI error")
            << 500 << QByteArray(R"({"error":{"message":"model <b>overloaded</b>\n retry"}})")
            << QStringLiteral("端末内の言語モデルがエラーを返しました(HTTP 500): model "
                              "<b>overloaded</b> retry");
        QTest::newRow("plain message")
            << 503 << QByteArray(R"({"message":"loading"})")
            << QStringLiteral("端末内の言語モデルがエラーを返しました(HTTP 503): loading");
        QTest::newRow("plain-text answer")
            << 404 << QByteArray("not found")
            << QStringLiteral("端末内の言語モデルがエラーを返しました(HTTP 404): not found");
        QTest::newRow("no message")
            << 404 << QByteArray("{}")
            << QStringLiteral("端末内の言語モデルがエラーを返しました(HTTP 404)。");
    }
    void serverErrorsCarryTheServersMessage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        FakeLanguageModelServer fake;
        fake.replies.append(FakeHttpServer::Response::json(status, body));
        const Outcome out = ask({ QUrl(fake.baseUrl()), fake.model, 30000 });
        QVERIFY(out.error);
        QCOMPARE(out.error->code(), int(LanguageModel::Failed));
        QCOMPARE(out.error->message(), message);
        QCOMPARE(fake.requests().size(), 1); // no retry
    }

    void aSilentServerTimesOut()
    {
        FakeLanguageModelServer fake;
        fake.replies.append(FakeHttpServer::Response::none());
        const Outcome out = ask({ QUrl(fake.baseUrl()), fake.model, 1000 });
        QVERIFY(out.error);
        QCOMPARE(out.error->code(), int(LanguageModel::TimedOut));
    }

    // A byte a second renews a transfer time-out forever; the deadline is total.
    void aTrickleFailsAtTheDeadline()
    {
        FakeLanguageModelServer fake;
        FakeHttpServer::Response trickle;
        trickle.trickleMs = 200;
        fake.replies.append(trickle);
        QElapsedTimer clock;
        clock.start();
        const Outcome out = ask({ QUrl(fake.baseUrl()), fake.model, 2000 });
        QVERIFY(out.error);
        QCOMPARE(out.error->code(), int(LanguageModel::TimedOut));
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    }

    // A server that never answers: cancelling ends the request at once, and requests
    // made afterwards run.
    void cancelStopsAWaitingRequest()
    {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        FakeLanguageModelServer fake;
        fake.configure(defaults);
        LanguageModel model(defaults);
        QTRY_VERIFY(model.isAvailable());
        fake.replies.append(FakeHttpServer::Response::none());
        const LanguageModel::Server server = *model.server();
        const auto waitFor = [&] {
            return runOnWorker<QJsonObject>(
                LanguageModel::pool(), [server, cancel = model.cancelFlag()] {
                    return LanguageModel::respond(server, session(), cancel.get());
                });
        };
        QFuture<QJsonObject> waiting = waitFor();
        QVERIFY(fake.server().waitForRequests(2)); // the probe and the question
        model.cancelRequests();
        QVERIFY(testsupport::waitFor(waiting, 10000));
        const auto failure = testsupport::failureOf<QuiltraError>(waiting);
        QVERIFY(failure);
        QCOMPARE(failure->code(), int(LanguageModel::Cancelled));

        QFuture<QJsonObject> next = waitFor();
        QVERIFY(testsupport::waitFor(next, 60000));
        QVERIFY(!testsupport::failureOf<QuiltraError>(next));
    }

    // A probe that a server holds keeps no thread of the global pool, which the
    // application's exit waits for.
    void aHeldProbeLeavesTheGlobalPoolFree()
    {
        FakeHttpServer silent;
        silent.route("GET", "/v1/models", FakeHttpServer::Response::none());
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        defaults.setString(LanguageModel::kEndpointKey, silent.baseUrl() + QStringLiteral("/v1"));
        LanguageModel model(defaults);
        QVERIFY(silent.waitForRequests(1));
        QVERIFY(model.isProbing());
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    }

    // The global pool stays free while model requests wait.
    void requestsDoNotHoldTheGlobalPool()
    {
        FakeLanguageModelServer fake;
        for (int i = 0; i < 8; ++i)
            fake.replies.append(FakeHttpServer::Response::none());
        auto cancel = std::make_shared<std::atomic_bool>(false);
        const LanguageModel::Server server { QUrl(fake.baseUrl()), fake.model, 60000 };
        QList<QFuture<QJsonObject>> waiting;
        for (int i = 0; i < 8; ++i)
            waiting.append(runOnWorker<QJsonObject>(LanguageModel::pool(), [server, cancel] {
                return LanguageModel::respond(server, session(), cancel.get());
            }));
        QVERIFY(fake.server().waitForRequests(LanguageModel::pool()->maxThreadCount()));
        QFuture<int> other = QtConcurrent::run([] { return 7; });
        QVERIFY(testsupport::waitFor(other, 10000));
        cancel->store(true);
        for (QFuture<QJsonObject>& f : waiting)
            QVERIFY(testsupport::waitFor(f, 10000));
    }

    // The next command asks again when the last probe failed or is old; a fresh one
    // that found a server is trusted.
    void aCommandReprobesWhenTheProbeFailedOrIsOld()
    {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        FakeLanguageModelServer fake;
        fake.configure(defaults);
        fake.server().stopListening();
        LanguageModel model(defaults);
        QTRY_VERIFY(!model.isProbing());
        QVERIFY(!model.isAvailable());

        // Started after the window: the next command finds it.
        QVERIFY(fake.server().listenAgain());
        model.reprobeIfStale();
        QTRY_VERIFY(model.isAvailable());
        const qsizetype probes = fake.server().requestsTo("/v1/models").size();
        model.reprobeIfStale();
        QVERIFY(!model.isProbing());
        QCOMPARE(fake.server().requestsTo("/v1/models").size(), probes);
    }

    void aServerThatIsGoneIsUnreachable()
    {
        const Outcome out
            = ask({ QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort())), "m", 30000 });
        QVERIFY(out.error);
        QCOMPARE(out.error->code(), int(LanguageModel::Unreachable));
    }
};

QUILTRA_TEST_MAIN(LanguageModelTest)
#include "tst_LanguageModel.moc"
