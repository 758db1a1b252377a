#include "audio/Denoiser.h"
#include "audio/SpeakerAssignment.h"
#include "platform/AudioFileReader.h"
#include "platform/QuiltraError.h"
#include "support/TestMain.h"

#include "AudioTestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

class TestDenoiser : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    static double snrDB(
        const std::vector<float>& clean, const std::vector<float>& x, qint64 from, qint64 to)
    {
        double s = 0, e = 0;
        for (qint64 i = from; i < to; ++i) {
            s += double(clean[size_t(i)]) * clean[size_t(i)];
            const double d = double(x[size_t(i)]) - clean[size_t(i)];
            e += d * d;
        }
        return 10 * std::log10(s / e);
    }

    static float largestDifference(const testaudio::Channels& a, const testaudio::Channels& b)
    {
        float worst = 0;
        for (size_t c = 0; c < a.size(); ++c)
            for (size_t i = 0; i < a[c].size(); ++i)
                worst = std::max(worst, std::abs(a[c][i] - b[c][i]));
        return worst;
    }

private Q_SLOTS:
    void zeroAmountsCopyTheInput_data()
    {
        QTest::addColumn<qint64>("frames");
        QTest::newRow("ordinary") << qint64(48000);
        QTest::newRow("shorter than one frame") << qint64(700);
    }
    void zeroAmountsCopyTheInput()
    {
        QFETCH(qint64, frames);
        const QString in = path("copy-in.wav");
        const QString out = path("copy-out.wav");
        testaudio::write(in,
            { testaudio::noise(frames, 0.5, 1), testaudio::sine(frames, 200, 0.4) }, 48000,
            AudioFileFormat::Encoding::Pcm24);
        const double amount = frames < 1024 ? 0.8 : 0.0;
        denoiseFile(in, out, {}, QList<double> { 0, -1 }, std::nullopt, {}, amount, 0);
        AudioFileReader reader(out);
        QCOMPARE(reader.fileFormat().encoding, AudioFileFormat::Encoding::Pcm24);
        QCOMPARE(reader.channelCount(), 2);
        QCOMPARE(reader.frameCount(), frames);
        QCOMPARE(testaudio::read(out), testaudio::read(in));
    }

    void noiseGoesDownAndTheToneStays()
    {
        // One second of noise alone, then a tone over the same noise.
        const qint64 frames = 48000 * 4;
        auto clean = testaudio::sine(frames, 440, 0.3);
        std::fill(clean.begin(), clean.begin() + 48000, 0.0f);
        const auto hiss = testaudio::noise(frames, 0.08, 5);
        std::vector<float> noisy(static_cast<size_t>(frames));
        for (size_t i = 0; i < noisy.size(); ++i)
            noisy[i] = clean[i] + hiss[i];
        const QString in = path("noisy.wav");
        const QString out = path("clean.wav");
        testaudio::write(in, { noisy });
        for (const QList<denoiser::NoiseRange>& ranges :
            { QList<denoiser::NoiseRange> { { 0.0, 1.0 } }, QList<denoiser::NoiseRange> {} }) {
            denoiseFile(in, out, ranges, std::nullopt, std::nullopt, {}, 0.8, 0);
            const auto result = testaudio::read(out)[0];
            const double before = snrDB(clean, noisy, 60000, frames - 2000);
            const double after = snrDB(clean, result, 60000, frames - 2000);
            QVERIFY2(
                after > before + 6, qPrintable(QStringLiteral("%1 → %2").arg(before).arg(after)));
        }
    }

    void aLongFileMatchesOnePass()
    {
        // Longer than two chunks; the range profile and the quiet-fifth profile.
        const qint64 frames = 2 * denoiser::kChunkFrames + 50000;
        auto x = testaudio::noise(frames, 0.05, 11);
        const auto tone = testaudio::sine(frames, 1000, 0.2);
        for (qint64 i = 100000; i < frames; ++i)
            x[size_t(i)] += tone[size_t(i)];
        const QString in = path("long.wav");
        const QString out = path("long-out.wav");
        testaudio::write(in, { x, testaudio::noise(frames, 0.1, 12) });
        const QList<denoiser::NoiseRange> ranges { { 0.0, 2.0 }, { 1e6, 2e6 } };
        QList<double> progress;
        const QList<float> voice(300, 0.5f);
        denoiseFile(
            in, out, ranges, QList<double> { 0.55 }, voice, [&](double p) { progress.append(p); },
            0.35, 0.7);
        QCOMPARE(progress.size(), 3);
        QCOMPARE(progress.last(), 1.0);

        AudioFileReader reader(in);
        const auto profiles = denoiser::estimateNoiseProfiles(reader, ranges);
        QCOMPARE(profiles.size(), size_t(2));
        testaudio::Channels expected(2, std::vector<float>(size_t(frames)));
        const auto input = testaudio::read(in);
        denoiser::processBuffer(
            input[0].data(), frames, expected[0].data(), profiles[0], 0.55, voice, 0.7);
        denoiser::processBuffer(
            input[1].data(), frames, expected[1].data(), profiles[1], 0.35, voice, 0.7);
        // Only the 24-bit rounding may differ.
        // Only the 24-bit rounding and clipping may differ.
        for (auto& channel : expected)
            for (float& v : channel)
                v = std::clamp(v, -1.0f, 1.0f);
        QVERIFY(largestDifference(testaudio::read(out), expected) <= 1.5f / 8388608.0f);
        QVERIFY(largestDifference(expected, input) > 0.01f);
    }

    void failuresAreReported()
    {
        const QString empty = path("empty.wav");
        testaudio::write(empty, { std::vector<float>(1) });
        QVERIFY_THROWS_EXCEPTION(QuiltraError,
            denoiseFile(
                path("missing.wav"), path("o.wav"), {}, std::nullopt, std::nullopt, {}, 0.5, 0));
    }

    // A file that ends before its own length (cut while being read) would shift every
    // later block: the run fails and an earlier output stays as it was.
    void aShortReadFailsAndKeepsTheOutput()
    {
        const QString in = path("cut.wav");
        const qint64 frames = denoiser::kChunkFrames + denoiser::kChunkFrames / 2;
        testaudio::write(in, { testaudio::sine(frames, 300, 0.3, 16000) }, 16000,
            AudioFileFormat::Encoding::Pcm16);
        const QString out = path("cut-out.wav");
        QFile earlier(out);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier output");
        earlier.close();
        int calls = 0;
        const auto cutAfterTheFirstBlock = [&](double) {
            if (++calls == 1)
                QFile::resize(in, QFileInfo(in).size() - qint64(denoiser::kChunkFrames / 4) * 2);
        };
        QVERIFY_THROWS_EXCEPTION(QuiltraError,
            denoiseFile(in, out, {}, std::nullopt, std::nullopt, cutAfterTheFirstBlock, 0.5, 0));
        QCOMPARE(calls, 1);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier output"));
        QCOMPARE(QDir(m_dir.path())
                     .entryList({ QStringLiteral(".denoise-*") }, QDir::Files | QDir::Hidden),
            QStringList());
    }

    void benchmarkIsQuick()
    {
        const double seconds = benchmarkDenoiser();
        QVERIFY(seconds > 0);
        QVERIFY(seconds < 1.0);
    }

    void speakersAreTheLoudestChannel()
    {
        // Channel 0 speaks in the first second, channel 2 in the second; 1 is silent.
        const qint64 frames = 48000 * 2;
        auto a = testaudio::sine(frames, 300, 0.5);
        auto b = testaudio::sine(frames, 500, 0.5);
        std::fill(a.begin() + 48000, a.end(), 0.0f);
        std::fill(b.begin(), b.begin() + 48000, 0.0f);
        const QString file = path("speakers.wav");
        testaudio::write(file, { a, std::vector<float>(size_t(frames)), b });

        auto block = [](double start, double end, BlockKind kind = BlockKind::Speech) {
            TranscriptBlock t;
            t.start = start;
            t.end = end;
            t.kind = kind;
            return t;
        };
        const TranscriptBlockList blocks { block(0.1, 0.8), block(1.2, 1.9),
            block(0.1, 0.8, BlockKind::Silence), block(50, 60) };
        auto speakers = [](const TranscriptBlockList& list) {
            QList<QString> out;
            for (const auto& b : list)
                out.append(b.speaker.value_or(QStringLiteral("-")));
            return out;
        };
        const QList<QString> names { QStringLiteral("A"), QStringLiteral("B"),
            QStringLiteral("C") };
        QCOMPARE(speakers(assignSpeakers(blocks, file, { 0, 2, 7 }, names)),
            (QList<QString> { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("-"),
                QStringLiteral("B") }));
        // Unnamed winners and a silent channel change nothing.
        QCOMPARE(speakers(assignSpeakers(blocks, file, { 0, 2 }, { QStringLiteral("A") })),
            (QList<QString> { QStringLiteral("A"), QStringLiteral("-"), QStringLiteral("-"),
                QStringLiteral("-") }));
        QCOMPARE(speakers(assignSpeakers(blocks, file, { 1, 7 }, names)),
            (QList<QString>(4, QStringLiteral("-"))));
        QCOMPARE(assignSpeakers(blocks, path("missing.wav"), { 0 }, names), blocks);
        QVERIFY_THROWS_EXCEPTION(
            QuiltraError, assignSpeakers(blocks, path("missing.wav"), { 0, 1 }, names));
    }
};

QUILTRA_TEST_MAIN(TestDenoiser)
#include "tst_Denoiser.moc"
