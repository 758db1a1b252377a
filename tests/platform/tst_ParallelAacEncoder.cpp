#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/QuiltraError.h"
#include "platform/media/ParallelAacEncoder.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr int kRate = 48000;

// A programme with tones, noise and sharp clicks (which make the encoder switch to
// short windows), some of them right on stretch borders.
std::vector<std::vector<float>> programme(int channels, qint64 frames)
{
    std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    quint32 noise = 12345;
    for (qint64 i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = double(i) / kRate;
        const double n = (double(noise >> 8) / double(1 << 24) - 0.5) * 0.1;
        const bool click = (i % 65536) < 64 || (i % 17000) < 32;
        for (int c = 0; c < channels; ++c)
            out[size_t(c)][size_t(i)] = float(0.3 * std::sin(2 * M_PI * (330 + 110 * c) * t)
                + 0.2 * std::sin(2 * M_PI * 2500 * t * (1 + t / 20)) + n + (click ? 0.6 : 0.0));
    }
    return out;
}

void writeWav(const QString& path, const std::vector<std::vector<float>>& samples)
{
    const int channels = int(samples.size());
    AudioFileWriter writer(path, AudioFileFormat::wavFloat(kRate, channels));
    std::vector<const float*> pointers;
    for (const auto& channel : samples)
        pointers.push_back(channel.data());
    writer.write(pointers.data(), qint64(samples[0].size()));
    writer.close();
}

std::vector<std::vector<float>> readAll(const QString& path)
{
    AudioFileReader reader(path);
    std::vector<std::vector<float>> out(
        size_t(reader.channelCount()), std::vector<float>(size_t(reader.frameCount())));
    std::vector<float*> pointers;
    for (auto& channel : out)
        pointers.push_back(channel.data());
    qint64 done = 0;
    while (done < reader.frameCount()) {
        std::vector<float*> at;
        for (float* p : pointers)
            at.push_back(p + done);
        const qint64 n = reader.read(at.data(), reader.frameCount() - done);
        if (n <= 0)
            break;
        done += n;
    }
    return out;
}

// Energy of decoded − clamp(gain · source) over [from, to) of every channel.
double errorEnergy(const std::vector<std::vector<float>>& decoded,
    const std::vector<std::vector<float>>& source, float gain, qint64 from, qint64 to)
{
    double sum = 0;
    for (size_t c = 0; c < source.size(); ++c)
        for (qint64 i = std::max<qint64>(0, from); i < std::min<qint64>(to, qint64(source[c].size()));
             ++i) {
            const double d = decoded[c][size_t(i)] - std::clamp(source[c][size_t(i)] * gain, -1.0f, 1.0f);
            sum += d * d;
        }
    return sum;
}

} // namespace

class TestParallelAacEncoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The joined encoding sounds as one encoder's: the same length, and around every
    // border between stretches no more error than the single encoder makes there.
    void stretchesJoinLikeOneEncoder_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<float>("gain");
        QTest::addColumn<int>("stretchFrames");
        QTest::newRow("stereo, many borders") << 2 << qint64(20 * kRate) << 1.0f << 64;
        QTest::newRow("mono, louder and clipped, short last stretch")
            << 1 << qint64(7 * kRate + 333) << 2.5f << 40;
        QTest::newRow("shorter than one stretch") << 2 << qint64(kRate / 2 + 7) << 0.5f << 4096;
    }
    void stretchesJoinLikeOneEncoder()
    {
        QFETCH(int, channels);
        QFETCH(qint64, frames);
        QFETCH(float, gain);
        QFETCH(int, stretchFrames);
        const auto source = programme(channels, frames);
        const QString wav = m_dir.filePath(QStringLiteral("source.wav"));
        writeWav(wav, source);

        // One encoder, as AudioFileWriter writes M4A.
        const QString single = m_dir.filePath(QStringLiteral("single.m4a"));
        {
            AudioFileWriter writer(single, AudioFileFormat::m4aAac(kRate, channels, 192000));
            std::vector<std::vector<float>> scaled = source;
            std::vector<const float*> pointers;
            for (auto& channel : scaled) {
                for (float& x : channel)
                    x *= gain;
                pointers.push_back(channel.data());
            }
            writer.write(pointers.data(), frames);
            writer.close();
        }
        const QString joined = m_dir.filePath(QStringLiteral("joined.m4a"));
        media::ParallelAacSettings settings;
        settings.gain = gain;
        settings.threads = 3;
        settings.stretchFrames = stretchFrames;
        media::encodeAacInParallel(wav, joined, settings);

        const auto one = readAll(single);
        const auto many = readAll(joined);
        QCOMPARE(qint64(many[0].size()), frames);
        QCOMPARE(int(many.size()), channels);

        const double whole = errorEnergy(one, source, gain, 0, frames);
        const double wholeJoined = errorEnergy(many, source, gain, 0, frames);
        QVERIFY2(wholeJoined <= 1.25 * whole + 1e-6,
            qPrintable(QStringLiteral("%1 vs %2").arg(wholeJoined).arg(whole)));
        const qint64 length = qint64(stretchFrames) * 1024;
        for (qint64 border = length; border < frames; border += length) {
            const double near = errorEnergy(one, source, gain, border - 2048, border + 2048);
            const double joinedNear = errorEnergy(many, source, gain, border - 2048, border + 2048);
            QVERIFY2(joinedNear <= 2.0 * near + 1e-4,
                qPrintable(QStringLiteral("border %1: %2 vs %3").arg(border).arg(joinedNear).arg(near)));
        }
    }

    void unreadableSourceFails()
    {
        QVERIFY_THROWS_EXCEPTION(QuiltraError,
            media::encodeAacInParallel(m_dir.filePath(QStringLiteral("missing.wav")),
                m_dir.filePath(QStringLiteral("out.m4a")), {}));
    }

private:
    QTemporaryDir m_dir;
};

QUILTRA_TEST_MAIN(TestParallelAacEncoder)
#include "tst_ParallelAacEncoder.moc"
