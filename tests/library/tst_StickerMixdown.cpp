/*
 * Mixes layers built from small generated WAV files and checks the resulting samples, lengths and
 * peaks, then writes a mix to disk and reads it back. The main fixtures hold one constant sample
 * value, so each expected figure follows by arithmetic from start time, gain and file length at
 * 44100 frames per second. initTestCase writes the three shared files before the other tests run,
 * and the tests that need something else add it to the same temporary folder. Inputs that cannot
 * contribute sound are expected to drop out of the mix, while a failed write must throw.
 */
#include "library/StickerMixdown.h"
#include "platform/AudioFileReader.h"
#include "StickerTestFiles.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <limits>

namespace
{

// The duration handed on is 0 although the files last one or two seconds, so the mix lengths
// expected below can come only from the frames in the file, not from the layer's own duration
// field.
StickerLayer layerOf(const QString& path, double start = 0, double gain = 1.0, bool muted = false)
{
    StickerLayer layer = stickerfiles::layerOf(StickerLayerKind::se, start, 0, path);
    layer.gain = gain;
    layer.isMuted = muted;
    return layer;
}

// Takes the largest absolute value over all channels, so negative samples count as well; a buffer
// without frames gives 0.
float peakOf(const AudioBuffer& buffer)
{
    float peak = 0;
    for (int c = 0; c < buffer.channelCount(); ++c)
        for (qint64 i = 0; i < buffer.frameLength(); ++i)
            peak = std::max(peak, std::fabs(buffer.channel(c)[i]));
    return peak;
}

// Looks at the first channel alone and compares with exact zero. That is enough because the
// fixtures sound from their first frame at a constant level; a silent buffer gives -1.
qint64 firstSoundingFrame(const AudioBuffer& buffer)
{
    for (qint64 i = 0; i < buffer.frameLength(); ++i)
        if (buffer.channel(0)[i] != 0.0f)
            return i;
    return -1;
}

} // namespace

// Loading, mixing and writing the layers of a sound sticker.
class TestStickerMixdown : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_half; // 1.0 s of 0.5, stereo 44.1 kHz
    QString m_loud; // 1.0 s of 0.8
    QString m_two; // 2.0 s of 0.25

    QString file(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        m_half = file(QStringLiteral("half.wav"));
        m_loud = file(QStringLiteral("loud.wav"));
        m_two = file(QStringLiteral("two.wav"));
        QVERIFY(stickerfiles::constant(m_half, 0.5f, 1.0));
        QVERIFY(stickerfiles::constant(m_loud, 0.8f, 1.0));
        QVERIFY(stickerfiles::constant(m_two, 0.25f, 2.0));
    }

    void startTimesBecomeFrameOffsets_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<qint64>("offset");
        // 1.5 s × 44100 = 66150 frames. The later rows have no usable offset: 0.00001 s is 0.441
        // of a frame, and negative or non-finite starts must also land on frame 0.
        QTest::newRow("1.5 s") << 1.5 << qint64(66150);
        QTest::newRow("negative") << -0.2 << qint64(0);
        QTest::newRow("below one frame") << 0.00001 << qint64(0);
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << qint64(0);
    }
    void startTimesBecomeFrameOffsets()
    {
        QFETCH(double, start);
        QFETCH(qint64, offset);
        const auto mix = mixStickerLayers({ layerOf(m_half, start) });
        QVERIFY(mix);
        QCOMPARE(mix->sampleRate(), 44100.0);
        QCOMPARE(mix->channelCount(), 2);
        QCOMPARE(firstSoundingFrame(*mix), offset);
        QCOMPARE(mix->frameLength(), offset + 44100);
    }

    void lateLayerLeavesSilenceBeforeIt()
    {
        const auto mix = mixStickerLayers({ layerOf(m_two, 1.0) });
        QVERIFY(mix);
        QCOMPARE(mix->frameLength(), qint64(132300));
        QCOMPARE(firstSoundingFrame(*mix), qint64(44100));
        // Frame 44099 is the last one before the layer's start at 1.0 s, and 132299 is the last of
        // the 1.0 + 2.0 s mix. Checking the second channel complements firstSoundingFrame, which
        // reads the first.
        QCOMPARE(mix->channel(1)[44099], 0.0f);
        QCOMPARE(mix->channel(1)[132299], 0.25f);
    }

    // Scaling applies to the whole mix, and only when the summed peak exceeds 1.0. Two 0.8 layers
    // give 1.6, so the factor is 0.98 / 1.6 = 0.6125; two 0.5 layers reach exactly 1.0 and stay as
    // they are. Gain counts before the test: 0.5 + 0.5 × 2 = 1.5 is scaled, too.
    void peakAboveOneIsScaledTo098_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<double>("gain");
        QTest::addColumn<float>("sample"); // where the two overlap
        QTest::newRow("two 0.8 layers: 1.6 scaled by 0.6125")
            << QStringLiteral("loud.wav") << QStringLiteral("loud.wav") << 1.0 << 0.98f;
        QTest::newRow("peak exactly 1.0 is kept")
            << QStringLiteral("half.wav") << QStringLiteral("half.wav") << 1.0 << 1.0f;
        QTest::newRow("gain 0.5 halves a layer before the test")
            << QStringLiteral("loud.wav") << QStringLiteral("loud.wav") << 0.5 << 0.98f;
        QTest::newRow("gain 2 may trigger the scaling")
            << QStringLiteral("half.wav") << QStringLiteral("half.wav") << 2.0 << 0.98f;
    }
    void peakAboveOneIsScaledTo098()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(double, gain);
        QFETCH(float, sample);
        const auto mix
            = mixStickerLayers({ layerOf(file(first)), layerOf(file(second), 0.5, gain) });
        QVERIFY(mix);
        // The second layer starts at frame 22050 and lasts 44100 frames, which gives 66150. The
        // two overlap from 22050 to 44099, so frame 30000 holds their sum.
        QCOMPARE(mix->frameLength(), qint64(66150));
        QVERIFY(std::fabs(mix->channel(0)[30000] - sample) < 1e-6f);
        QVERIFY(std::fabs(peakOf(*mix) - sample) < 1e-6f);
        if (first == QStringLiteral("loud.wav") && gain == 0.5) {
            // 0.8 + 0.4 = 1.2 → scaled by 0.98 / 1.2; the lone part of the first layer shows it.
            QVERIFY(std::fabs(mix->channel(0)[100] - 0.8f * 0.98f / 1.2f) < 1e-6f);
        }
    }

    // If the muted layer took part, its end at 4.0 s would lengthen the mix and its 0.8 × 4 would
    // force scaling. Equal length and an untouched 0.5 peak rule out both.
    void mutedLayerChangesNothing()
    {
        const auto alone = mixStickerLayers({ layerOf(m_half) });
        const auto withMuted
            = mixStickerLayers({ layerOf(m_half), layerOf(m_loud, 3.0, 4.0, true) });
        QVERIFY(alone && withMuted);
        QCOMPARE(withMuted->frameLength(), alone->frameLength());
        QCOMPARE(peakOf(*withMuted), 0.5f);
    }

    void nothingToMix_data()
    {
        QTest::addColumn<QList<StickerLayer>>("layers");
        QTest::newRow("no layers") << QList<StickerLayer> {};
        QTest::newRow("only muted") << QList<StickerLayer> { layerOf(m_half, 0, 1, true) };
        QTest::newRow("missing files")
            << QList<StickerLayer> { layerOf(file("gone.mp3")), layerOf(QString()) };
        QTest::newRow("not audio")
            << QList<StickerLayer> { layerOf(QStringLiteral("/etc/hostname")) };
    }
    void nothingToMix()
    {
        QFETCH(QList<StickerLayer>, layers);
        QVERIFY(!mixStickerLayers(layers));
    }

    // The missing file is placed at 9.0 s to show that an unreadable layer reserves no time
    // either: the mix ends after the one second of the readable layer.
    void unreadableLayerIsLeftOut()
    {
        const auto mix = mixStickerLayers({ layerOf(file("gone.mp3"), 9.0), layerOf(m_half) });
        QVERIFY(mix);
        QCOMPARE(mix->frameLength(), qint64(44100));
    }

    void otherRatesAndMonoAreConverted()
    {
        const QString mono48 = file(QStringLiteral("mono48.wav"));
        QVERIFY(stickerfiles::constant(mono48, 0.5f, 1.0, 48000, 1));
        const auto buffer = loadStickerLayerBuffer(mono48);
        QVERIFY(buffer);
        QCOMPARE(buffer->channelCount(), 2);
        QCOMPARE(buffer->sampleRate(), 44100.0);
        // Resampling from 48 kHz need not give the exact frame count, hence the margin of 64
        // frames, about 1.5 ms. The level is sampled at the middle, away from the edges of the
        // converted signal.
        QVERIFY(std::abs(buffer->frameLength() - 44100) <= 64);
        // Mono goes to both channels; the middle keeps its level through the converter.
        QCOMPARE(buffer->channel(0)[22050], buffer->channel(1)[22050]);
        QVERIFY(std::fabs(buffer->channel(0)[22050] - 0.5f) < 0.01f);
    }

    // A missing file and a file that holds no audio both report a duration of 0.0 instead of
    // throwing.
    void durationOfFiles()
    {
        QCOMPARE(audioFileDuration(m_two), 2.0);
        QCOMPARE(audioFileDuration(file("gone.mp3")), 0.0);
        QCOMPARE(audioFileDuration(QStringLiteral("/etc/hostname")), 0.0);
    }

    void wavIs24BitStereo()
    {
        QVERIFY(stickerfiles::constant(file("long.wav"), 0.5f, 2.5));
        const auto mix = mixStickerLayers({ layerOf(file("long.wav")) });
        QVERIFY(mix);
        const QString out = file(QStringLiteral("sticker.wav"));
        // The old file is longer than the new one, 5.0 s against 2.5 s, so leftovers of it would
        // show up in the frame count or the data size.
        QVERIFY(stickerfiles::constant(out, 0.1f, 5.0)); // replaced below
        writeStickerWAV(*mix, out);

        const AudioFileReader reader(out);
        QCOMPARE(reader.fileFormat().container, AudioFileFormat::Container::Wav);
        QCOMPARE(reader.fileFormat().encoding, AudioFileFormat::Encoding::Pcm24);
        QCOMPARE(reader.channelCount(), 2);
        QCOMPARE(reader.sampleRate(), 44100.0);
        QCOMPARE(reader.frameCount(), qint64(110250));

        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const qsizetype data = bytes.indexOf("data");
        QVERIFY(data > 0);
        // In a WAV file the chunk name is followed by a four-byte little-endian size, hence the
        // offset of 4. Each frame takes 2 channels × 3 bytes = 6 bytes, so 110250 frames need
        // 661500.
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + data + 4), quint32(110250 * 6));
    }

    void unwritableWavThrows()
    {
        const auto mix = mixStickerLayers({ layerOf(m_half) });
        QVERIFY(mix);
        QVERIFY_THROWS_EXCEPTION(
            QuiltraError, writeStickerWAV(*mix, file(QStringLiteral("no/such/folder.wav"))));
    }
};

QUILTRA_TEST_MAIN(TestStickerMixdown)
#include "tst_StickerMixdown.moc"
