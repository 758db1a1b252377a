#include "platform/Defaults.h"
#include "platform/QuiltraError.h"
#include "platform/speech/SpeechEndpoint.h"
#include "support/FakeSpeechEndpoint.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cmath>

namespace
{

// Answers run through readAnswer for a file of 10 s.
QByteArray answer(const QByteArray& segments, const QByteArray& words)
{
    QByteArray out = R"({"text":"x")";
    if (!segments.isNull())
        out += R"(,"segments":)" + segments;
    if (!words.isNull())
        out += R"(,"words":)" + words;
    return out + '}';
}

// A loopback port with nothing listening on it.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestSpeechEndpoint : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addressRule_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("usable");
        QTest::newRow("loopback http") << QStringLiteral("http://127.0.0.1:8000/v1") << true;
        QTest::newRow("localhost http") << QStringLiteral("http://localhost:8000/v1") << true;
        QTest::newRow("ipv6 loopback") << QStringLiteral("http://[::1]:8000/v1") << true;
        QTest::newRow("https elsewhere") << QStringLiteral("https://asr.example.org/v1") << true;
        QTest::newRow("plain http elsewhere")
            << QStringLiteral("http://192.168.1.20:8000/v1") << false;
        QTest::newRow("credentials in the address")
            << QStringLiteral("http://user:secret@127.0.0.1:8000/v1") << false;
        QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/v1") << false;
        QTest::newRow("query") << QStringLiteral("http://127.0.0.1:8000/v1?x=1") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("only spaces") << QStringLiteral("   ") << false;
        QTest::newRow("not an address") << QStringLiteral("127.0.0.1:8000") << false;
    }
    void addressRule()
    {
        QFETCH(QString, setting);
        QFETCH(bool, usable);
        QCOMPARE(SpeechEndpoint::baseUrl(setting).has_value(), usable);
        // A refused address says why; an empty one is simply unset.
        QCOMPARE(!SpeechEndpoint::addressProblem(setting).isEmpty(),
            !usable && !setting.trimmed().isEmpty());
    }

    void answersWithWrongTimesFail_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("segment without start") << answer(R"([{"end":2,"text":"a"}])", R"([])");
        QTest::newRow("time as text") << answer(R"([{"start":"1","end":2,"text":"a"}])", R"([])");
        QTest::newRow("segment past the file")
            << answer(R"([{"start":8,"end":15,"text":"a"}])", R"([])");
        QTest::newRow("negative start") << answer(R"([{"start":-1,"end":2,"text":"a"}])", R"([])");
        QTest::newRow("word ends before it starts") << answer(
            R"([{"start":1,"end":3,"text":"a"}])", R"([{"word":"a","start":2,"end":1.5}])");
        QTest::newRow("segments going back") << answer(
            R"([{"start":5,"end":6,"text":"a"},{"start":1,"end":2,"text":"b"}])", R"([])");
        QTest::newRow("words going back") << answer(R"([{"start":1,"end":6,"text":"ab"}])",
            R"([{"word":"a","start":4,"end":5},{"word":"b","start":1,"end":2}])");
        QTest::newRow("word without text")
            << answer(R"([{"start":1,"end":3,"text":"a"}])", R"([{"start":1,"end":2}])");
        QTest::newRow("word inside a segment past the file") << answer(
            R"([{"start":1,"end":3,"text":"a","words":[{"word":"a","start":1,"end":12}]}])",
            QByteArray());
    }
    void answersWithWrongTimesFail()
    {
        QFETCH(QByteArray, json);
        try {
            SpeechEndpoint::readAnswer(json, 10.0);
            QFAIL("a transcript at wrong times was accepted");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.domain(), QStringLiteral("SpeechEndpoint"));
            QCOMPARE(e.code(), int(SpeechEndpoint::BadAnswer));
        }
    }

    // Answers that carry no times at all: the server must be told to send verbose_json.
    void answersWithoutSegmentsAskForVerboseJson_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("text format") << QByteArray("こんにちは");
        QTest::newRow("html page") << QByteArray("<html>");
        QTest::newRow("json format") << QByteArray(R"({"text":"こんにちは"})");
        QTest::newRow("words without segments") << answer(QByteArray(), R"([])");
        QTest::newRow("null segments") << QByteArray(R"({"text":"a","segments":null})");
    }
    void answersWithoutSegmentsAskForVerboseJson()
    {
        QFETCH(QByteArray, body);
        try {
            SpeechEndpoint::readAnswer(body, 10.0);
            QFAIL("an answer without times was accepted");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.code(), int(SpeechEndpoint::NotVerbose));
            QVERIFY(e.message().contains(QStringLiteral("response_format=verbose_json")));
        }
    }

    void segmentsAloneGiveTheTimes()
    {
        const auto segments = SpeechEndpoint::readAnswer(
            answer(
                R"([{"start":0.5,"end":2.0,"text":" 一つ目"},{"start":3.0,"end":4.0,"text":"二つ目"}])",
                QByteArray()),
            10.0);
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments[1].text, QStringLiteral("二つ目"));
        QCOMPARE(segments[1].start, 3.0);
        QVERIFY(segments[0].words.isEmpty());
    }

    void wordsInsideSegmentsStayThere()
    {
        const auto segments = SpeechEndpoint::readAnswer(
            answer(
                R"([{"start":0.5,"end":2.0,"text":"a b","words":[{"word":" a","start":0.5,"end":1.0,"probability":0.9},{"word":" b","start":1.1,"end":2.0}]},
                       {"start":3.0,"end":4.0,"text":"c","words":null}])",
                QByteArray()),
            10.0);
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments[0].words.size(), 2);
        QCOMPARE(segments[0].words[1].text, QStringLiteral("b"));
        QCOMPARE(segments[0].words[1].start, 1.1);
        QVERIFY(segments[1].words.isEmpty());
    }

    void wordsGoToTheirSegments()
    {
        const auto segments
            = SpeechEndpoint::readAnswer(answer(R"([{"start":0.5,"end":2.0,"text":" こんにちは "},
                       {"start":3.0,"end":10.1,"text":"さようなら"}])",
                                             R"([{"word":" こんにちは","start":0.5,"end":2.0},
                    {"word":"さよう","start":2.98,"end":3.5},
                    {"word":" ","start":3.5,"end":3.6},
                    {"word":"なら","start":3.6,"end":10.2}])"),
                10.0);
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments[0].text, QStringLiteral("こんにちは"));
        QCOMPARE(segments[0].words.size(), 1);
        QCOMPARE(segments[0].words[0].text, QStringLiteral("こんにちは"));
        // A word a hair before its segment still belongs to it; blank words are dropped.
        QCOMPARE(segments[1].words.size(), 2);
        QCOMPARE(segments[1].words[0].start, 2.98);
        // Ends a little past the file are the server's rounding: held at the end.
        QCOMPARE(segments[1].end, 10.0);
        QCOMPARE(segments[1].words[1].end, 10.0);
    }

    void silenceIsAnEmptyAnswer()
    {
        QVERIFY(SpeechEndpoint::readAnswer(answer("[]", "[]"), 10.0).isEmpty());
    }

    void probeFollowsTheSetting()
    {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        FakeSpeechEndpoint fake;
        SpeechEndpoint endpoint(defaults);
        QVERIFY(!endpoint.server());
        QVERIFY(!endpoint.isProbing());
        QVERIFY(fake.server().requests().isEmpty());

        fake.configure(defaults, 42);
        QVERIFY(QTest::qWaitFor([&] { return !endpoint.isProbing(); }, 20000));
        QVERIFY(endpoint.server());
        QCOMPARE(endpoint.server()->model, QStringLiteral("whisper-large-v3"));
        QCOMPARE(endpoint.server()->base.toString(), fake.baseUrl());
        QCOMPARE(endpoint.server()->timeoutMs, 42000);
        QCOMPARE(fake.server().requestsTo("/v1/models").size(), 1);

        // Nothing listening: no server, so the cloud route stays.
        defaults.setString(SpeechEndpoint::kEndpointKey,
            QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort()));
        QVERIFY(QTest::qWaitFor([&] { return !endpoint.isProbing(); }, 20000));
        QVERIFY(!endpoint.server());

        // A server without a model list still answers: its models are unknown, and the
        // name the user gave is the one sent.
        fake.configure(defaults);
        QVERIFY(QTest::qWaitFor([&] { return endpoint.server().has_value(); }, 20000));
        fake.listsModels = false;
        defaults.setString(SpeechEndpoint::kModelKey, QStringLiteral("large-v3"));
        QVERIFY(QTest::qWaitFor([&] { return !endpoint.isProbing(); }, 20000));
        QVERIFY(endpoint.server());
        QCOMPARE(endpoint.server()->model, QStringLiteral("large-v3"));
        QVERIFY(!endpoint.lastProbe().modelsKnown);

        // A server that wants a key it was not given is no server, and says why.
        fake.requiredKey = QStringLiteral("k");
        endpoint.reprobe();
        QVERIFY(QTest::qWaitFor([&] { return !endpoint.isProbing(); }, 20000));
        QVERIFY(!endpoint.server());
        QCOMPARE(endpoint.lastProbe().outcome, LocalEndpoint::Probe::Outcome::refused);
        QCOMPARE(endpoint.lastProbe().status, 401);
        QCOMPARE(endpoint.lastProbe().serverMessage, QStringLiteral("Invalid API key"));
        fake.requiredKey.clear();
        fake.listsModels = true;
        defaults.remove(SpeechEndpoint::kModelKey);
        QVERIFY(QTest::qWaitFor([&] { return endpoint.server().has_value(); }, 20000));

        // Plain http to another machine is never contacted.
        const int before = int(fake.server().requests().size());
        defaults.setString(SpeechEndpoint::kEndpointKey, QStringLiteral("http://10.0.0.1/v1"));
        QVERIFY(!endpoint.isProbing());
        QVERIFY(!endpoint.server());
        QCOMPARE(int(fake.server().requests().size()), before);
    }

    void oneRequestCarriesTheWholeForm()
    {
        FakeSpeechEndpoint fake;
        fake.words = QStringList { QStringLiteral("テスト") };
        QList<float> samples(16000 * 3, 0.0f);
        for (qsizetype i = 16000; i < 32000; ++i)
            samples[i] = float(0.5 * std::sin(2 * M_PI * 440.0 * double(i) / 16000.0));
        const SpeechEndpoint::Server server { QUrl(fake.baseUrl()), fake.model, 30000 };
        const auto segments
            = SpeechEndpoint::transcribeSamples(server, samples, QStringLiteral("ja"));

        QCOMPARE(fake.uploads().size(), 1);
        const FakeSpeechEndpoint::Upload& upload = fake.uploads().first();
        QCOMPARE(upload.fields.value(QStringLiteral("model")), QStringList { fake.model });
        QCOMPARE(
            upload.fields.value(QStringLiteral("language")), QStringList { QStringLiteral("ja") });
        QCOMPARE(upload.fields.value(QStringLiteral("response_format")),
            QStringList { QStringLiteral("verbose_json") });
        QCOMPARE(upload.fields.value(QStringLiteral("timestamp_granularities[]")),
            (QStringList { QStringLiteral("segment"), QStringLiteral("word") }));
        QCOMPARE(upload.fileContentType, QByteArray("audio/wav"));
        QCOMPARE(upload.sampleRate, 16000);
        QCOMPARE(upload.channels, 1);
        QCOMPARE(upload.seconds, 3.0);

        QCOMPARE(segments.size(), 1);
        QCOMPARE(segments[0].text, QStringLiteral("テスト"));
        QVERIFY(std::abs(segments[0].start - 1.0) < 0.011);
        QVERIFY(std::abs(segments[0].end - 2.0) < 0.011);
        QCOMPARE(segments[0].words.size(), 1);
    }
};

QUILTRA_TEST_MAIN(TestSpeechEndpoint)
#include "tst_SpeechEndpoint.moc"
