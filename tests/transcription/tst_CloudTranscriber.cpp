#include "hosting/HostingAPI.h"
#include "platform/AppPaths.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/QuiltraError.h"
#include "platform/Defaults.h"
#include "platform/ServiceErrors.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"
#include "transcription/CloudTranscriber.h"
#include "transcription/CloudUsageStore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cmath>
#include <vector>

namespace {

QByteArray answerFor(int piece, double usedSeconds)
{
    // The first piece speaks at 12.0–15.5 s, the second at 1.0–3.0 s of its own time.
    const bool first = piece == 0;
    QJsonArray segments{QJsonObject{{"start", first ? 12.0 : 1.0}, {"end", first ? 15.5 : 3.0},
                                    {"text", first ? QStringLiteral(" こんにちは \n") : QStringLiteral("二つ目")}}};
    QJsonArray words{QJsonObject{{"word", QStringLiteral("こん")}, {"start", first ? 12.0 : 1.0}, {"end", first ? 13.0 : 2.0}},
                     QJsonObject{{"word", QStringLiteral("外")}, {"start", first ? 30.0 : 9.0}, {"end", first ? 31.0 : 10.0}}};
    QJsonObject body{{"text", QStringLiteral("…")}, {"segments", segments}, {"words", words},
                     {"usage", QJsonObject{{"usedSeconds", usedSeconds}, {"limitSeconds", 21600.0}, {"remainingSeconds", 0.0}}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// A take of many microphones: channel `speaking` carries a 300 Hz tone at 0.5, every
// other channel silence.
bool manyChannelTake(const QString& path, int channels, int speaking, double seconds)
{
    const int rate = 48000;
    const qint64 frames = qint64(seconds * rate);
    std::vector<std::vector<float>> planes(
        size_t(channels), std::vector<float>(size_t(frames), 0.0f));
    for (qint64 i = 0; i < frames; ++i)
        planes[size_t(speaking)][size_t(i)]
            = 0.5f * float(std::sin(2 * M_PI * 300.0 * double(i) / rate));
    std::vector<const float*> pointers;
    for (const auto& p : planes)
        pointers.push_back(p.data());
    try {
        AudioFileWriter writer(path, AudioFileFormat::wav24(rate, channels));
        writer.write(pointers.data(), frames);
        writer.close();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Channel count and the RMS of each channel of a file.
QList<double> channelLevels(const QString& path)
{
    AudioFileReader reader(path);
    AudioBuffer buffer(reader.channelCount(), 4096);
    QList<double> sums(reader.channelCount(), 0.0);
    qint64 total = 0;
    for (qint64 n; (n = reader.read(buffer, 4096)) > 0; total += n)
        for (int c = 0; c < reader.channelCount(); ++c)
            for (qint64 i = 0; i < n; ++i)
                sums[c] += double(buffer.channel(c)[i]) * buffer.channel(c)[i];
    for (double& s : sums)
        s = std::sqrt(s / double(std::max<qint64>(total, 1)));
    return sums;
}

} // namespace

class TestCloudTranscriber : public QObject {
    Q_OBJECT
private:
    FakeHostingService m_service;
    Defaults m_defaults;
    int m_answered = 0;

private Q_SLOTS:
    void initTestCase()
    {
        m_service.configure(m_defaults);
        m_service.server().route("POST", "/api/v1/ai/transcribe", [this](const FakeHttpServer::Request&) {
            return FakeHttpServer::Response::json(200, answerFor(m_answered++, 1830.0));
        });
    }

    void notSignedInFailsBeforeAnything()
    {
        HostingAPI::deleteSessionToken();
        m_service.server().clearLog();
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("t.wav"));
        QVERIFY(fixtures::tone(wav, 2.0, 440, 16000));
        QStringList texts;
        auto future = CloudTranscriber::transcribe(wav, QStringLiteral("ja"),
                                                   [&](const QString& t) { texts << t; }, nullptr);
        QTRY_VERIFY(future.isFinished());
        try {
            future.result();
            QFAIL("no token, no transcription");
        } catch (const CloudTranscriberError& e) {
            QCOMPARE(e.kind(), CloudTranscriberError::Kind::NotSignedIn);
            QCOMPARE(e.message(), QStringLiteral("クラウド文字起こしには番組タブでのサインインが必要です"));
        }
        QVERIFY(texts.isEmpty());
        QVERIFY(m_service.server().requests().isEmpty());
    }

    void piecesAreSentInTurnAndMergedOnTheSourceTimeline()
    {
        HostingAPI::saveSessionToken(m_service.sessionToken);
        QCOMPARE(HostingAPI::loadSessionToken(), std::optional<QString>(m_service.sessionToken));
        m_service.server().clearLog();
        m_service.blobs.clear();
        m_answered = 0;
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("long.wav"));
        // 20 minutes and 0.1 s: three pieces, the last too short to send.
        QVERIFY(fixtures::tone(wav, 1200.1, 300, 16000, 1, 0.2));

        CloudUsageStore usage(m_defaults);
        QStringList texts;
        auto future = CloudTranscriber::transcribe(wav, QStringLiteral("ja"),
                                                   [&](const QString& t) { texts << t; }, &usage);
        QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 240000);
        TranscriptBlockList blocks;
        try {
            blocks = future.result();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }

        QCOMPARE(texts, (QStringList{QStringLiteral("音声を準備中…(1/3)"), QStringLiteral("アップロード中…(1/3)"),
                                     QStringLiteral("クラウドで文字起こし中…(1/3)"), QStringLiteral("音声を準備中…(2/3)"),
                                     QStringLiteral("アップロード中…(2/3)"), QStringLiteral("クラウドで文字起こし中…(2/3)")}));

        const auto calls = m_service.server().requestsTo("/api/v1/ai/transcribe");
        QCOMPARE(calls.size(), 2);
        const QJsonObject body = QJsonDocument::fromJson(calls[1].body).object();
        QCOMPARE(QStringList(body.keys()), (QStringList{"audioURL", "durationSec", "language", "timestamps"}));
        QCOMPARE(body.value("durationSec").toDouble(), 600.0);
        QCOMPARE(body.value("language").toString(), QStringLiteral("ja"));
        QCOMPARE(body.value("timestamps").toBool(), true);
        QCOMPARE(calls[0].header("authorization"), QByteArray("Bearer ") + m_service.sessionToken.toUtf8());
        QCOMPARE(m_service.blobs.size(), 2);
        QVERIFY(m_service.blobs[0].pathname.startsWith(QStringLiteral("audio/")));
        QVERIFY(m_service.blobs[0].pathname.endsWith(QStringLiteral(".m4a")));
        QCOMPARE(m_service.blobs[0].contentType, QByteArray("audio/mp4"));

        TranscriptBlockList speech;
        for (const auto& b : blocks) {
            if (b.kind == BlockKind::Speech)
                speech.append(b);
        }
        QCOMPARE(speech.size(), 2);
        QCOMPARE(speech[0].text, QStringLiteral("こんにちは"));
        QCOMPARE(speech[0].start, 11.7); // 12.0 widened by 0.3
        QCOMPARE(speech[0].words.size(), 1); // the word outside the segment is not taken
        QCOMPARE(speech[1].text, QStringLiteral("二つ目"));
        QCOMPARE(speech[1].start, 600.7);
        QCOMPARE(speech[1].words[0].start, 601.0);
        QCOMPARE(blocks.first().start, 0.0);
        QVERIFY(std::abs(blocks.last().end - 1200.1) < 1e-6);

        QCOMPARE(usage.usedMinutes(), std::optional<qint64>(31));
        QCOMPARE(usage.remainingMinutes(), std::optional<qint64>(329));
        QCOMPARE(QDir(AppPaths::temporaryFolder()).entryList(QDir::Files), QStringList());
    }

    // The encoder takes at most stereo: a take of any width goes out as a downmix.
    void piecesAreDownmixed_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("speaking");
        QTest::addColumn<QList<int>>("transcribed");
        QTest::addColumn<QList<double>>("levels"); // RMS per exported channel
        const double full = 0.5 / std::sqrt(2.0);
        QTest::newRow("twelve channels to stereo")
            << 12 << 7 << QList<int>() << QList<double> { 0.0, full / 6 };
        QTest::newRow("twelve channels, the speaker's alone")
            << 12 << 7 << QList<int> { 7 } << QList<double> { full };
        QTest::newRow("twelve channels, two chosen")
            << 12 << 7 << QList<int> { 7, 2 } << QList<double> { full / 2 };
        QTest::newRow("chosen channels beyond the take are ignored")
            << 12 << 7 << QList<int> { 7, 40 } << QList<double> { full };
        QTest::newRow("stereo stays stereo")
            << 2 << 1 << QList<int>() << QList<double> { 0.0, full };
        QTest::newRow("mono stays mono") << 1 << 0 << QList<int>() << QList<double> { full };
    }
    void piecesAreDownmixed()
    {
        QFETCH(int, channels);
        QFETCH(int, speaking);
        QFETCH(QList<int>, transcribed);
        QFETCH(QList<double>, levels);
        QTemporaryDir dir;
        const QString take = dir.filePath(QStringLiteral("take.wav"));
        QVERIFY(manyChannelTake(take, channels, speaking, 2.0));
        const QString piece = CloudTranscriber::exportChunk(take, 0.5, 1.0, transcribed);
        const QList<double> got = channelLevels(piece);
        QFile::remove(piece);
        QCOMPARE(got.size(), levels.size());
        for (qsizetype c = 0; c < got.size(); ++c)
            QVERIFY2(std::abs(got[c] - levels[c]) < 0.03 * levels[c] + 0.002,
                qPrintable(QStringLiteral("channel %1: %2").arg(c).arg(got[c])));
    }

    void aTwelveChannelTakeIsTranscribed()
    {
        HostingAPI::saveSessionToken(m_service.sessionToken);
        m_service.server().clearLog();
        m_service.blobs.clear();
        m_answered = 0;
        QTemporaryDir dir;
        const QString take = dir.filePath(QStringLiteral("twelve.wav"));
        QVERIFY(manyChannelTake(take, 12, 3, 20.0));
        auto future = CloudTranscriber::transcribe(take, QStringLiteral("ja"), {}, nullptr, { 3 });
        QVERIFY(testsupport::waitFor(future, 120000));
        TranscriptBlockList blocks;
        try {
            blocks = future.result();
        } catch (const QuiltraError& e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(m_service.server().requestsTo("/api/v1/ai/transcribe").size(), 1);
        QVERIFY(!blocks.isEmpty());
        QCOMPARE(QDir(AppPaths::temporaryFolder()).entryList(QDir::Files), QStringList());
    }

    // The shared pool never waits for the main thread: the main thread may wait for
    // the pool (as on shutdown) while a transcription runs.
    void thePoolNeverWaitsForTheMainThread()
    {
        HostingAPI::saveSessionToken(m_service.sessionToken);
        m_service.server().clearLog();
        m_answered = 0;
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("t.wav"));
        QVERIFY(fixtures::tone(wav, 30.0, 300, 16000, 1, 0.2));
        QStringList texts;
        auto future = CloudTranscriber::transcribe(
            wav, QStringLiteral("ja"), [&](const QString& t) { texts << t; }, nullptr);
        // Without handing control back: whatever was queued for the main thread waits.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        QVERIFY(testsupport::waitFor(future, 120000));
        QCOMPARE(future.result().isEmpty(), false);
        QCOMPARE(texts.size(), 3);
    }

    void tooShortToSend()
    {
        HostingAPI::saveSessionToken(m_service.sessionToken);
        m_service.server().clearLog();
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("short.wav"));
        QVERIFY(fixtures::tone(wav, 0.15, 440, 16000));
        auto future = CloudTranscriber::transcribe(wav, QStringLiteral("ja"), {}, nullptr);
        QTRY_VERIFY(future.isFinished());
        QCOMPARE(future.result().size(), 0);
        QVERIFY(m_service.server().requests().isEmpty());
    }

    void usageStore_data()
    {
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("limit");
        QTest::addColumn<qint64>("remaining");
        QTest::newRow("normal") << 1830.0 << 21600.0 << qint64(329);
        QTest::newRow("over the limit") << 30000.0 << 21600.0 << qint64(0);
        QTest::newRow("halves away from zero") << 90.0 << 150.0 << qint64(1); // 3 − 2
    }
    void usageStore()
    {
        QFETCH(double, used);
        QFETCH(double, limit);
        QFETCH(qint64, remaining);
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("d.json")));
        {
            CloudUsageStore fresh(defaults);
            QCOMPARE(fresh.remainingMinutes(), std::nullopt);
            fresh.update(used, limit);
            QCOMPARE(fresh.remainingMinutes(), std::optional<qint64>(remaining));
        }
        CloudUsageStore relaunched(defaults);
        QCOMPARE(relaunched.remainingMinutes(), std::optional<qint64>(remaining));
        QCOMPARE(defaults.doubleValue(QStringLiteral("cloudUsedSeconds")), std::optional<double>(used));
    }
};

QUILTRA_TEST_MAIN(TestCloudTranscriber)
#include "tst_CloudTranscriber.moc"
