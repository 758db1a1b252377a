#include "platform/AppPaths.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/Defaults.h"
#include "platform/LocalEndpoint.h"
#include "platform/QuiltraError.h"
#include "support/FakeSpeechEndpoint.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/TranscriptionError.h"
#include "transcription/TranscriptionService.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace
{

const QString kStatus = QStringLiteral("文字起こし中…(オンデバイス音声認識)");

struct Timed {
    QString text;
    double start = 0;
    double end = 0;
};

// A service following a fake local recogniser, once that answered its model list.
struct WithEndpoint {
    QTemporaryDir dir;
    Defaults defaults { dir.filePath(QStringLiteral("defaults.json")) };
    FakeSpeechEndpoint fake;
    std::unique_ptr<TranscriptionService> service;

    explicit WithEndpoint(double timeoutSeconds = 0)
    {
        fake.configure(defaults, timeoutSeconds);
        service = std::make_unique<TranscriptionService>(defaults);
    }
    bool ready()
    {
        return QTest::qWaitFor(
            [&] { return service->speechEndpoint()->server().has_value(); }, 20000);
    }
};

QStringList leftovers()
{
    return QDir(AppPaths::temporaryFolder())
        .entryList({ QStringLiteral("stt-*"), QStringLiteral("range-*") }, QDir::Files);
}

QList<Timed> speechWords(const TranscriptBlockList& blocks)
{
    QList<Timed> out;
    for (const TranscriptBlock& b : blocks) {
        for (const WordTimestamp& w : b.words)
            out.append({ w.text, w.start, w.end });
    }
    return out;
}

// A take of 16 kHz mono 16-bit PCM, silent but for 440 Hz tones over the given spans.
bool toneTake(const QString& path, double seconds, const QList<QPair<double, double>>& spans)
{
    constexpr double rate = 16000;
    try {
        AudioFileWriter writer(path, AudioFileFormat::wav16(rate, 1));
        const qint64 total = qint64(seconds * rate);
        QList<float> chunk(16000);
        for (qint64 at = 0; at < total; at += chunk.size()) {
            const qint64 n = std::min<qint64>(chunk.size(), total - at);
            for (qint64 i = 0; i < n; ++i) {
                const double t = double(at + i) / rate;
                bool on = false;
                for (const auto& s : spans)
                    on = on || (t >= s.first && t < s.second);
                chunk[i] = on ? float(0.5 * std::sin(2 * M_PI * 440.0 * t)) : 0.0f;
            }
            const float* mono = chunk.constData();
            writer.write(&mono, n);
        }
        writer.close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

class TestEndpointTranscription : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_take; // 1 s quiet, "こんにちは", 2 s quiet, "ありがとう", 1 s quiet
    QList<QPair<double, double>> m_spoken; // where the two words are in the take

private Q_SLOTS:
    void initTestCase()
    {
        const QString hello = m_dir.filePath(QStringLiteral("hello.wav"));
        const QString thanks = m_dir.filePath(QStringLiteral("thanks.wav"));
        const QString one = m_dir.filePath(QStringLiteral("one.wav"));
        const QString two = m_dir.filePath(QStringLiteral("two.wav"));
        m_take = m_dir.filePath(QStringLiteral("take.wav"));
        QVERIFY(fixtures::speech(hello, QStringLiteral("こんにちは"), 48000, QStringLiteral("ja")));
        QVERIFY(
            fixtures::speech(thanks, QStringLiteral("ありがとう"), 48000, QStringLiteral("ja")));
        QVERIFY(fixtures::silence(one, 1.0, 48000));
        QVERIFY(fixtures::silence(two, 2.0, 48000));
        QVERIFY(fixtures::run(QStringLiteral("sox"), { one, hello, two, thanks, one, m_take }));
        const double a = AudioFileReader(hello).frameCount() / 48000.0;
        const double b = AudioFileReader(thanks).frameCount() / 48000.0;
        m_spoken = { { 1.0, 1.0 + a }, { 3.0 + a, 3.0 + a + b } };
    }

    void japaneseGoesToTheLocalRecogniser()
    {
        WithEndpoint w;
        w.fake.words = QStringList { QStringLiteral("こんにちは"), QStringLiteral("ありがとう") };
        QVERIFY(w.ready());
        QVERIFY(w.service->recognizes(QStringLiteral("ja")));

        auto future = w.service->transcribeFile(m_take, QStringLiteral("ja"));
        QCOMPARE(w.service->statusText(), kStatus);
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 60000));
        const TranscriptBlockList blocks = future.result();
        QVERIFY(QTest::qWaitFor([&] { return !w.service->isWorking(); }, 5000));
        QCOMPARE(w.service->statusText(), QString());
        QCOMPARE(w.service->streamingText(), QStringLiteral("ありがとう"));

        // One request: Japanese, 16 kHz mono WAV, segment and word times.
        QCOMPARE(w.fake.uploads().size(), 1);
        const FakeSpeechEndpoint::Upload& upload = w.fake.uploads().first();
        QCOMPARE(w.fake.requestFaults(upload, QStringLiteral("ja")), QStringList());
        QCOMPARE(upload.heard.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // The fake heard the words where the take has them.
            QVERIFY2(upload.heard[i].start >= m_spoken[i].first - 0.02
                    && upload.heard[i].end <= m_spoken[i].second + 0.02
                    && upload.heard[i].end - upload.heard[i].start > 0.5,
                qPrintable(QStringLiteral("%1–%2 in %3–%4")
                               .arg(upload.heard[i].start)
                               .arg(upload.heard[i].end)
                               .arg(m_spoken[i].first)
                               .arg(m_spoken[i].second)));
        }

        // Speech blocks at the answer's times, silence between.
        QStringList kinds;
        for (const TranscriptBlock& b : blocks)
            kinds.append(b.kind == BlockKind::Speech ? b.text : QStringLiteral("(silence)"));
        QCOMPARE(kinds,
            (QStringList { QStringLiteral("(silence)"), QStringLiteral("こんにちは"),
                QStringLiteral("(silence)"), QStringLiteral("ありがとう"),
                QStringLiteral("(silence)") }));
        const QList<Timed> words = speechWords(blocks);
        QCOMPARE(words.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(words[i].start, upload.heard[i].start);
            QCOMPARE(words[i].end, upload.heard[i].end);
        }
        QCOMPARE(blocks.first().start, 0.0);
        for (int i = 1; i < blocks.size(); ++i)
            QCOMPARE(blocks[i].start, blocks[i - 1].end);
        QVERIFY(leftovers().isEmpty());
    }

    void withoutTheSettingJapaneseIsNotOnTheDevice()
    {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        TranscriptionService service(defaults);
        QVERIFY(!service.recognizes(QStringLiteral("ja")));
        QVERIFY(service.recognizes(QStringLiteral("en")));
        auto future = service.transcribeFile(m_take, QStringLiteral("ja"));
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 20000));
        try {
            future.result();
            QFAIL("Japanese was transcribed without a recogniser");
        } catch (const TranscriptionError& e) {
            QCOMPARE(e.kind(), TranscriptionError::Kind::LocaleNotSupported);
        }
    }

    void piecesAreCutAtSilence_data()
    {
        // Frames of 0.1 s; pieces of at most 10 s; cuts looked for in the last 3 s.
        QTest::addColumn<QList<double>>("energy");
        QTest::addColumn<QList<qint64>>("bounds");
        const auto frames = [](int count, double level) { return QList<double>(count, level); };
        QTest::newRow("fits in one piece") << frames(100, 1.0) << QList<qint64> { 0, 100 };
        QTest::newRow("all quiet: as late as allowed")
            << frames(101, 0.0) << QList<qint64> { 0, 98, 101 };
        QTest::newRow("three pieces") << frames(250, 0.0) << QList<qint64> { 0, 98, 196, 250 };
        QList<double> gap = frames(150, 1.0);
        for (int i = 80; i < 85; ++i)
            gap[i] = 0.0;
        QTest::newRow("a pause before the limit") << gap << QList<qint64> { 0, 83, 150 };
        QList<double> talk = frames(150, 0.0);
        for (int i = 95; i < 106; ++i)
            talk[i] = 1.0;
        QTest::newRow("talk across the limit") << talk << QList<qint64> { 0, 93, 150 };
        QList<double> loud = frames(150, 1.0);
        loud[90] = 0.5;
        QTest::newRow("no pause: the quietest place") << loud << QList<qint64> { 0, 91, 150 };
        QList<double> early = frames(150, 1.0);
        for (int i = 20; i < 30; ++i)
            early[i] = 0.0;
        QTest::newRow("a pause too early is not used") << early << QList<qint64> { 0, 98, 150 };
    }
    void piecesAreCutAtSilence()
    {
        QFETCH(QList<double>, energy);
        QFETCH(QList<qint64>, bounds);
        QCOMPARE(TranscriptionService::pieceBounds(energy, 0.1, 10.0, 3.0), bounds);
    }

    void aLongFileGoesInPiecesAtItsTrueTimes()
    {
        // 25 minutes: a short word every minute, and two long stretches of talk across
        // where the 10-minute pieces would end.
        QList<QPair<double, double>> spans;
        QList<double> starts;
        for (int k = 0; k < 25; ++k) {
            const double t = 30 + 60.0 * k;
            if (k == 10)
                spans.append({ 592.0, 602.0 });
            if (k == 20)
                spans.append({ 1184.0, 1194.0 });
            spans.append({ t, t + 0.5 });
        }
        for (const auto& s : spans)
            starts.append(s.first);
        const QString take = m_dir.filePath(QStringLiteral("long.wav"));
        QVERIFY(toneTake(take, 1500.0, spans));

        WithEndpoint w;
        for (int i = 0; i < spans.size(); ++i)
            w.fake.words.append(QStringLiteral("語%1").arg(i + 1));
        QVERIFY(w.ready());
        auto future = w.service->transcribeFile(take, QStringLiteral("ja"));
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 300000));
        const TranscriptBlockList blocks = future.result();

        // Pieces: where each begins in the file and how long it is.
        struct Piece {
            double start, seconds;
            int words;
        };
        const QList<Piece> pieces { { 0.0, 591.85, 10 }, { 591.85, 592.0, 11 },
            { 1183.85, 316.15, 6 } };
        QCOMPARE(w.fake.uploads().size(), pieces.size());
        for (int i = 0; i < pieces.size(); ++i) {
            const FakeSpeechEndpoint::Upload& upload = w.fake.uploads()[i];
            QVERIFY2(std::abs(upload.seconds - pieces[i].seconds) < 0.2,
                qPrintable(QStringLiteral("piece %1: %2 s").arg(i + 1).arg(upload.seconds)));
            QVERIFY(upload.seconds <= TranscriptionService::kEndpointPieceSeconds);
            QCOMPARE(upload.heard.size(), pieces[i].words); // no word cut in two
        }
        // The second piece's first word is the talk across the 10-minute mark.
        const double secondPieceFirst = w.fake.uploads()[1].heard.first().start;
        QVERIFY2(secondPieceFirst > 0.0 && secondPieceFirst < 1.0,
            qPrintable(QString::number(secondPieceFirst)));

        const QList<Timed> words = speechWords(blocks);
        QCOMPARE(words.size(), spans.size());
        for (int i = 0; i < spans.size(); ++i) {
            QCOMPARE(words[i].text, QStringLiteral("語%1").arg(i + 1));
            QVERIFY2(std::abs(words[i].start - starts[i]) < 0.02,
                qPrintable(QStringLiteral("%1 at %2, said at %3")
                               .arg(words[i].text)
                               .arg(words[i].start)
                               .arg(starts[i])));
        }
        QCOMPARE(words[10].text, QStringLiteral("語11"));
        QVERIFY(std::abs(words[10].start - 592.0) < 0.02);
        QVERIFY(std::abs(blocks.last().end - 1500.0) < 1e-6);
        QVERIFY(leftovers().isEmpty());
        QFile::remove(take);
    }

    void badAnswersFail_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        const QString bad
            = QStringLiteral("この端末の音声認識サーバーの応答に正しい時刻がありませんでした。"
                             "サーバーが OpenAI 互換の verbose_json で、音声の長さに収まる区間の"
                             "時刻を返すか確認してください。");
        QTest::newRow("word ends before it starts") << QStringLiteral("backwards word") << bad;
        QTest::newRow("segment past the piece") << QStringLiteral("past the piece") << bad;
        QTest::newRow("stops answering")
            << QStringLiteral("silent")
            << QStringLiteral("この端末の音声認識サーバー(%1)が応答しませんでした。"
                              "サーバーが起動しているか、接続設定のアドレスを確認してください。");
    }
    void badAnswersFail()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        WithEndpoint w(fault == QStringLiteral("silent") ? 1.0 : 0.0);
        w.fake.answer = [fault](const FakeSpeechEndpoint::Upload& upload, QJsonObject heard) {
            QJsonArray segments = heard.value(QStringLiteral("segments")).toArray();
            QJsonArray words = heard.value(QStringLiteral("words")).toArray();
            if (fault == QStringLiteral("backwards word")) {
                QJsonObject word = words[1].toObject();
                word[QStringLiteral("end")] = word[QStringLiteral("start")].toDouble() - 0.2;
                words[1] = word;
            } else if (fault == QStringLiteral("past the piece")) {
                QJsonObject segment = segments.last().toObject();
                segment[QStringLiteral("end")] = upload.seconds + 5.0;
                segments[segments.size() - 1] = segment;
            } else if (fault == QStringLiteral("silent")) {
                return FakeHttpServer::Response::none();
            }
            if (heard.contains(QStringLiteral("words")))
                heard[QStringLiteral("words")] = words;
            heard[QStringLiteral("segments")] = segments;
            return FakeHttpServer::Response::json(200, QJsonDocument(heard).toJson());
        };
        QVERIFY(w.ready());

        auto future = w.service->transcribeFile(m_take, QStringLiteral("ja"));
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 60000));
        try {
            future.result();
            QFAIL("a bad answer became a transcript");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.domain(), QStringLiteral("SpeechEndpoint"));
            QCOMPARE(e.message(),
                message.contains(QStringLiteral("%1")) ? message.arg(w.fake.baseUrl()) : message);
        }
        QCOMPARE(w.fake.uploads().size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return !w.service->isWorking(); }, 5000));
        QCOMPARE(w.service->statusText(), QString());
        QVERIFY(leftovers().isEmpty());
    }

    // Every answer the public API documents, and the servers people run: each makes
    // blocks, or fails saying the status, the server's message and what to change.
    void answerShapes_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("words"); // words the blocks carry; -1: the run fails
        QTest::addColumn<QStringList>("message"); // parts of the failure's text
        const QStringList none;
        QTest::newRow("words at the top") << QStringLiteral("top") << 2 << none;
        QTest::newRow("words inside segments") << QStringLiteral("inner") << 2 << none;
        QTest::newRow("segments only") << QStringLiteral("segments") << 0 << none;
        QTest::newRow("no model list") << QStringLiteral("no list") << 2 << none;
        QTest::newRow("API key required and given") << QStringLiteral("key") << 2 << none;
        QTest::newRow("started after the project opened") << QStringLiteral("late") << 2 << none;
        QTest::newRow("json: text only")
            << QStringLiteral("json") << -1
            << QStringList { QStringLiteral("response_format=verbose_json"),
                   QStringLiteral("区間(segments)") };
        QTest::newRow("text format") << QStringLiteral(
            "text") << -1 << QStringList { QStringLiteral("response_format=verbose_json") };
        QTest::newRow("API key required, none given")
            << QStringLiteral("no key") << -1
            << QStringList { QStringLiteral("HTTP 401"), QStringLiteral("Invalid API key"),
                   QStringLiteral("接続設定の API キーを確認してください。") };
        QTest::newRow("HTTP 500 with a message")
            << QStringLiteral("500") << -1
            << QStringList { QStringLiteral("がエラーを返しました(HTTP 500): CUDA out of memory"),
                   QStringLiteral("サーバーのログを確認してください。") };
        QTest::newRow("wrong model name")
            << QStringLiteral("bad model") << -1
            << QStringList { QStringLiteral("HTTP 400"), QStringLiteral("model 'whisper-9'"),
                   QStringLiteral("接続設定のモデル名") };
    }
    void answerShapes()
    {
        QFETCH(QString, shape);
        QFETCH(int, words);
        QFETCH(QStringList, message);
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        FakeSpeechEndpoint fake;
        fake.words = QStringList { QStringLiteral("こんにちは"), QStringLiteral("ありがとう") };
        fake.listsModels = shape != QStringLiteral("no list");
        if (shape == QStringLiteral("key") || shape == QStringLiteral("no key"))
            fake.requiredKey = QStringLiteral("s3cret-key");
        if (shape == QStringLiteral("key")) {
            LocalEndpoint::storeApiKey(SpeechEndpoint::kEndpointKey, fake.requiredKey);
            defaults.setString(
                LocalEndpoint::apiKeyFlag(SpeechEndpoint::kEndpointKey), QStringLiteral("1"));
        }
        if (shape == QStringLiteral("bad model"))
            defaults.setString(SpeechEndpoint::kModelKey, QStringLiteral("whisper-9"));
        if (shape == QStringLiteral("late"))
            fake.server().stopListening();
        fake.answer = [shape](const FakeSpeechEndpoint::Upload& upload, QJsonObject heard) {
            if (shape == QStringLiteral("inner")) {
                heard = FakeSpeechEndpoint::wordsInsideSegments(heard);
            } else if (shape == QStringLiteral("segments")) {
                heard.remove(QStringLiteral("words"));
            } else if (shape == QStringLiteral("json")) {
                heard = QJsonObject { { QStringLiteral("text"),
                    heard.value(QStringLiteral("text")) } };
            } else if (shape == QStringLiteral("text")) {
                FakeHttpServer::Response r;
                r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain")));
                r.body = heard.value(QStringLiteral("text")).toString().toUtf8();
                return r;
            } else if (shape == QStringLiteral("500")) {
                return FakeHttpServer::Response::json(
                    500, R"({"error":{"message":"CUDA out of memory","type":"server_error"}})");
            } else if (shape == QStringLiteral("bad model")) {
                if (upload.fields.value(QStringLiteral("model"))
                    != QStringList { QStringLiteral("whisper-large-v3") })
                    return FakeHttpServer::Response::json(400,
                        R"({"error":{"message":"model 'whisper-9' not found","type":"invalid_request_error"}})");
            }
            return FakeHttpServer::Response::json(200, QJsonDocument(heard).toJson());
        };
        fake.configure(defaults);
        TranscriptionService service(defaults);
        QVERIFY(QTest::qWaitFor([&] { return !service.speechEndpoint()->isProbing(); }, 20000));
        // A recogniser named in the settings serves the language, answering or not.
        QVERIFY(service.recognizes(QStringLiteral("ja")));
        if (shape == QStringLiteral("late")) {
            QCOMPARE(service.silentRecogniser(QStringLiteral("ja")), QUrl(fake.baseUrl()));
            QVERIFY(fake.server().listenAgain());
        }

        auto future = service.transcribeFile(m_take, QStringLiteral("ja"));
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 60000));
        if (shape == QStringLiteral("key"))
            LocalEndpoint::storeApiKey(SpeechEndpoint::kEndpointKey, QString());
        if (words < 0) {
            try {
                future.result();
                QFAIL("the answer became a transcript");
            } catch (const QuiltraError& e) {
                QCOMPARE(e.domain(), QStringLiteral("SpeechEndpoint"));
                for (const QString& part : message)
                    QVERIFY2(e.message().contains(part), qPrintable(e.message()));
            }
            return;
        }
        const TranscriptBlockList blocks = future.result();
        QCOMPARE(fake.uploads().size(), 1);
        const FakeSpeechEndpoint::Upload& upload = fake.uploads().first();
        QCOMPARE(fake.requestFaults(upload, QStringLiteral("ja")), QStringList());
        QStringList texts;
        TranscriptBlockList speech;
        for (const TranscriptBlock& b : blocks) {
            if (b.kind == BlockKind::Speech) {
                texts.append(b.text);
                speech.append(b);
            }
        }
        QCOMPARE(
            texts, (QStringList { QStringLiteral("こんにちは"), QStringLiteral("ありがとう") }));
        QCOMPARE(speechWords(blocks).size(), words);
        // Block times come from the segments (then padded), words or not.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(speech[i].start <= upload.heard[i].start);
            QVERIFY(speech[i].end >= upload.heard[i].end);
            QVERIFY(speech[i].start >= upload.heard[i].start - 0.31);
        }
    }

    void rangeIsTimedInTheFile()
    {
        WithEndpoint w;
        w.fake.words = QStringList { QStringLiteral("ありがとう") };
        QVERIFY(w.ready());
        const double from = m_spoken[1].first - 0.5;
        auto future = w.service->transcribeRange(
            m_take, from, m_spoken[1].second + 0.5, QStringLiteral("ja"));
        QCOMPARE(w.service->statusText(), QStringLiteral("選択範囲を文字起こし中…"));
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 60000));
        const TranscriptBlockList blocks = future.result();
        QCOMPARE(w.fake.uploads().size(), 1);
        QCOMPARE(w.fake.uploads().first().fields.value(QStringLiteral("language")),
            QStringList { QStringLiteral("ja") });
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks[0].text, QStringLiteral("ありがとう"));
        QCOMPARE(blocks[0].start, from + w.fake.uploads().first().heard.first().start);
        QVERIFY(std::abs(blocks[0].start - m_spoken[1].first) < 0.1);
        QVERIFY(QTest::qWaitFor([&] { return !w.service->isWorking(); }, 5000));
        QVERIFY(leftovers().isEmpty());
    }

    void liveTakeUsesTheLocalRecogniser()
    {
        WithEndpoint w;
        w.fake.words = QStringList { QStringLiteral("ライブ") };
        QVERIFY(w.ready());
        LiveTranscriber live;
        live.setService(w.service.get());
        live.start({ 0 }, { QStringLiteral("ホスト") }, QStringLiteral("ja"), 16000);
        QVERIFY(QTest::qWaitFor(
            [&] { return live.statusText() == QStringLiteral("ライブ文字起こし中"); }, 20000));

        // 7 s with a word at 2 s, in 10 ms buffers.
        auto tap = live.audioTap();
        QList<float> buffer(160);
        for (int b = 0; b < 700; ++b) {
            for (int i = 0; i < 160; ++i) {
                const double t = (b * 160 + i) / 16000.0;
                buffer[i]
                    = t >= 2.0 && t < 2.6 ? float(0.3 * std::sin(2 * M_PI * 300.0 * t)) : 0.0f;
            }
            const float* planes[] = { buffer.constData() };
            tap(planes, 1, 160, b / 100.0);
        }
        QVERIFY(QTest::qWaitFor([&] { return !live.lines().isEmpty(); }, 30000));
        live.stop();
        QCOMPARE(live.lines().size(), 1);
        QCOMPARE(live.lines().first().text, QStringLiteral("ライブ"));
        QVERIFY(std::abs(live.lines().first().time - 2.0) < 0.05);
        // The pocketsphinx live model was neither loaded nor fetched.
        QCOMPARE(w.service->liveModelStatus(), QString());
        QCOMPARE(w.fake.uploads().first().fields.value(QStringLiteral("language")),
            QStringList { QStringLiteral("ja") });
        QVERIFY(QTest::qWaitFor([&] { return leftovers().isEmpty(); }, 5000));
    }
};

QUILTRA_TEST_MAIN(TestEndpointTranscription)
#include "tst_EndpointTranscription.moc"
