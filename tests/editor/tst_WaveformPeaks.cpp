/*
 * Checks the peak loaders against a plain pass over known samples. Helpers write WAV files from
 * repeatable noise or as a sparse hole, and expectedPeaks works out what the buckets over those
 * samples should hold. The tests load the same files directly or through the cached calls that
 * return futures, and compare the lists value by value. The cached calls go through one shared
 * PeakCache, which has to be empty when a test starts because some tests count its entries.
 * Further tests cover the cache's budget and eviction order, and the text forms of times.
 */
#include "editor/blocks/PeakCache.h"
#include "editor/blocks/StripPeaks.h"
#include "editor/lanes/WaveformPeaks.h"
#include "platform/AudioFileFormat.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/PcmPeaks.h"
#include "platform/QuiltraError.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <vector>

namespace
{

// A float WAV whose samples are exactly what the test says.
void writeFloatWav(
    const QString& path, const std::vector<std::vector<float>>& channels, double rate = 48000)
{
    // The channel count comes from the outer vector and the frame count from its first channel, so
    // there must be at least one channel and the others must be no shorter than the first.
    AudioFileWriter writer(path, AudioFileFormat::wavFloat(rate, int(channels.size())));
    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back(c.data());
    writer.write(pointers.data(), qint64(channels.front().size()));
    // Closed here so that the file is complete before a test opens it for reading.
    writer.close();
}

// Deterministic noise, different in every channel.
std::vector<std::vector<float>> noise(qint64 frames, int channels, quint32 seed)
{
    std::vector<std::vector<float>> out(channels, std::vector<float>(frames));
    // One state runs on through all channels, which is what makes them differ; the same seed gives
    // the same samples on every run.
    quint32 state = seed;
    for (int c = 0; c < channels; ++c) {
        for (qint64 i = 0; i < frames; ++i) {
            state = state * 1664525u + 1013904223u;
            // The shift leaves 24 bits, so the cast to int cannot go negative. The remainder is 0
            // to 20000, which maps to -1.0 to 1.0: 15000 becomes 5000 / 10000 = 0.5.
            out[c][i] = float(int(state >> 8) % 20001 - 10000) / 10000.0f;
        }
    }
    return out;
}

// The peaks of F-frame buckets over the samples themselves.
QList<float> expectedPeaks(
    const std::vector<std::vector<float>>& channels, qint64 first, qint64 total, qint64 perBin)
{
    QList<float> out;
    // The running maximum covers all channels of the bucket and starts at 0, so silence gives 0
    // and not a missing value.
    float m = 0;
    qint64 count = 0;
    for (qint64 i = first; i < first + total; ++i) {
        for (const auto& c : channels)
            m = std::max(m, std::fabs(c[i]));
        if (++count == perBin) {
            out.append(m);
            m = 0;
            count = 0;
        }
    }
    // Frames left over form a last, shorter bucket. 4801 frames in buckets of 2 give 2400 full
    // ones and one of a single frame, 2401 in all.
    if (count > 0)
        out.append(m);
    return out;
}

// A mono 8-bit WAV of frames frames whose data is a hole in the file: an hour at
// 48 kHz costs no disk. Unsigned 8-bit zero bytes read as full scale (−1.0).
void writeSparseWav(const QString& path, quint32 frames)
{
    QByteArray header;
    // WAV header numbers are little-endian whatever the host's byte order is.
    const auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    const auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    header.append("RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the fmt chunk, 8 for the data
    // chunk's header, then the data, so 36 + frames at one byte per frame.
    u32(36 + frames);
    header.append("WAVEfmt ");
    u32(16);
    // The fmt fields in order: PCM, one channel, 48000 frames a second, 48000 bytes a second, 1
    // byte per frame, 8 bits per sample.
    u16(1);
    u16(1);
    u32(48000);
    u32(48000);
    u16(1);
    u16(8);
    header.append("data");
    u32(frames);
    QFile file(path);
    // QVERIFY returns from the enclosing function when it fails, so this helper has to return
    // void.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(header);
    // Growing the file past the header adds zero bytes without writing them; the size must match
    // the length given in the data chunk.
    QVERIFY(file.resize(header.size() + qint64(frames)));
}

} // namespace

// Slots ending in _data fill the table for the slot of the same name, which Qt Test then runs once
// per row.
class TestWaveformPeaks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so entries left by one run
    // can't answer the requests of the next.
    void init() { PeakCache::shared().clear(); }

    // Whole-file peaks: counts, bucket sizes and the length.
    void wholeFileCounts_data()
    {
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<int>("peaks");
        // The bucket size is rounded down, 4801 / 2400 = 2, so a file can give more peaks than
        // were asked for.
        QTest::newRow("4801 frames: two per bucket, the last alone") << qint64(4801) << 2401;
        QTest::newRow("3000 frames: one per bucket") << qint64(3000) << 3000;
        QTest::newRow("4800 frames") << qint64(4800) << 2400;
        // 1 / 2400 rounds down to 0, which has to be raised to one frame per bucket.
        QTest::newRow("one frame") << qint64(1) << 1;
    }
    void wholeFileCounts()
    {
        QFETCH(qint64, frames);
        QFETCH(int, peaks);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.wav"));
        const auto samples = noise(frames, 1, 7);
        writeFloatWav(path, samples);
        const WaveformPeaks result = loadPeaks(path, 2400);
        QCOMPARE(result.peaks.size(), peaks);
        QCOMPARE(result.duration, double(frames) / 48000);
        const qint64 perBucket = std::max<qint64>(1, frames / 2400);
        QCOMPARE(result.peaks, expectedPeaks(samples, 0, frames, perBucket));
    }

    void anHourAt48kHz()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hour.wav"));
        // 3600 s at 48000 frames a second. Split into 2400 buckets that is exactly 72000 frames
        // each, with no remainder bucket.
        writeSparseWav(path, 172800000u);
        const WaveformPeaks result = loadPeaks(path, 2400);
        QCOMPARE(result.peaks.size(), 2400);
        QCOMPARE(result.duration, 3600.0);
        // The samples read as -1.0, and a peak is a magnitude, so 1.0 is expected at both ends.
        QCOMPARE(result.peaks.first(), 1.0f);
        QCOMPARE(result.peaks.last(), 1.0f);
    }

    // Buckets that cross the 131,072-frame reads and the parts read in parallel
    // give what one pass over the samples gives.
    void bucketsAcrossReadsAndParts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("n.wav"));
        // A length that none of the bucket counts divides, so a short last bucket is tested too.
        // For 7 buckets the size is 285,714 frames, longer than one read, and the 5 frames left
        // over make an eighth peak.
        const qint64 frames = 2'000'003;
        const auto samples = noise(frames, 2, 99);
        writeFloatWav(path, samples);
        for (const int buckets : { 7, 2400, 3001 }) {
            const qint64 perBucket = std::max<qint64>(1, frames / buckets);
            QCOMPARE(loadPeaks(path, buckets).peaks, expectedPeaks(samples, 0, frames, perBucket));
        }
    }

    // Integer WAVs, read raw, give the decoder's peaks: whole files and strip windows.
    void integerWavEqualsDecoded_data()
    {
        QTest::addColumn<int>("bits");
        QTest::newRow("16-bit") << 16;
        QTest::newRow("24-bit") << 24;
        QTest::newRow("32-bit") << 32;
    }
    void integerWavEqualsDecoded()
    {
        QFETCH(int, bits);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("i.wav"));
        const qint64 frames = 1'000'003;
        const auto samples = noise(frames, 2, 11);
        // wav24 supplies the rate and channel count; the encoding is then replaced to suit the
        // row.
        AudioFileFormat format = AudioFileFormat::wav24(48000, 2);
        format.encoding = bits == 16 ? AudioFileFormat::Encoding::Pcm16
            : bits == 24             ? AudioFileFormat::Encoding::Pcm24
                                     : AudioFileFormat::Encoding::Pcm32;
        AudioFileWriter writer(path, format);
        const float* pointers[] = { samples[0].data(), samples[1].data() };
        writer.write(pointers, frames);
        writer.close();
        // The layout must be recognised, or the comparison below would say nothing about reading
        // raw samples.
        QVERIFY(pcmpeaks::wavLayout(path));
        AudioFileReader reader(path);
        const qint64 perBucket = frames / 2400;
        QCOMPARE(loadPeaks(path, 2400).peaks,
            peakreading::decodedBinnedPeaks(reader, 0, frames, perBucket));
        // At 48 kHz, 10 s is frame 480,000 and the 6 s window is 288,000 frames. Buckets of
        // 288,000 / 140 = 2057 frames leave 20 over, so 141 values are expected.
        QCOMPARE(loadStripPeaks(path, 140, 10.0, 16.0),
            peakreading::decodedBinnedPeaks(reader, 480'000, 288'000, 288'000 / 140));
    }

    void peakIsTheLargestChannelNotAMix()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lr.wav"));
        const qint64 frames = 48000;
        // The left channel is silent and the right alternates between 0.5 and -0.5. Averaging the
        // channels would give 0.25, and a signed maximum would miss a louder negative side.
        std::vector<std::vector<float>> lr(2, std::vector<float>(frames, 0.0f));
        for (qint64 i = 0; i < frames; ++i)
            lr[1][i] = (i % 2 ? 0.5f : -0.5f);
        writeFloatWav(path, lr);
        const WaveformPeaks result = loadPeaks(path, 2400);
        QCOMPARE(result.peaks.size(), 2400);
        for (const float p : result.peaks)
            QCOMPARE(p, 0.5f);
    }

    void unreadableFiles()
    {
        QTemporaryDir dir;
        const QString text = dir.filePath(QStringLiteral("notes.wav"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not audio\n");
        // The text must be on disk before the loaders open the file by its path.
        f.close();
        QVERIFY_THROWS_EXCEPTION(QuiltraError, loadPeaks(text, 2400));
        QVERIFY_THROWS_EXCEPTION(QuiltraError, loadStripPeaks(text, 140, 0, 1));
        // The cached calls don't pass the error on: the whole-file future holds an empty optional
        // and the strip future an empty list.
        const auto whole = cachedPeaks(text, 2400);
        QVERIFY(testsupport::waitFor(whole));
        QVERIFY(!whole.result().has_value());
        const auto strip = cachedStripPeaks(text, 140, 0, 1);
        QVERIFY(testsupport::waitFor(strip));
        QVERIFY(strip.result().isEmpty());
        // Failures leave no entry, so a later request for the same path isn't answered with the
        // failure.
        QCOMPARE(PeakCache::shared().count(), 0);
    }

    // Strip windows: clamped to the file, one value per frame when short.
    void stripWindows_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("bins");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("total");
        // 2 s of 48 kHz: 96,000 frames.
        QTest::newRow("199 frames, 140 bins: 199 values")
            << 1.0 << 1.0 + 199.0 / 48000 << 140 << qint64(48000) << qint64(199);
        // 1.5 s is frame 72,000 of 96,000, which leaves 24,000 frames although the window asks for
        // 2 s.
        QTest::newRow("window past the end is read to the end")
            << 1.5 << 3.5 << 140 << qint64(72000) << qint64(24000);
        QTest::newRow("window before the start")
            << -1.0 << 0.5 << 140 << qint64(0) << qint64(24000);
        // 279 / 140 rounds down to 1 frame per bin, so 279 values come back for 140 bins.
        QTest::newRow("remainder: more bins than asked")
            << 0.0 << 279.0 / 48000 << 140 << qint64(0) << qint64(279);
        QTest::newRow("no frames") << 2.5 << 3.0 << 140 << qint64(0) << qint64(0);
        // A start that is not a number counts as 0. The end at 0.01 s is frame 480, which makes
        // 120 bins of 4 frames.
        QTest::newRow("not finite") << qQNaN() << 0.01 << 120 << qint64(0) << qint64(480);
    }
    void stripWindows()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(int, bins);
        QFETCH(qint64, first);
        QFETCH(qint64, total);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.wav"));
        const auto samples = noise(96000, 2, 3);
        writeFloatWav(path, samples);
        const QList<float> peaks = loadStripPeaks(path, bins, start, end);
        const QList<float> expected = total > 0
            ? expectedPeaks(samples, first, total, std::max<qint64>(1, total / bins))
            : QList<float>();
        QCOMPARE(peaks, expected);
        // Checks the count on its own, without relying on expectedPeaks: 199 / 140 rounds down to
        // 1, one value per frame.
        if (QByteArray(QTest::currentDataTag()).startsWith("199"))
            QCOMPARE(peaks.size(), 199);
    }

    // The cache: a hit is what a fresh load gives; a file rewritten in place is read
    // again; the budget is kept by dropping the least recently used.
    void cacheHitEqualsFreshLoad()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("c.wav"));
        writeFloatWav(path, noise(96000, 1, 5));
        const auto first = cachedStripPeaks(path, 140, 0.25, 1.75);
        QVERIFY(testsupport::waitFor(first));
        QCOMPARE(PeakCache::shared().count(), 1);
        const auto second = cachedStripPeaks(path, 140, 0.25, 1.75);
        QVERIFY(testsupport::waitFor(second));
        QCOMPARE(second.result(), first.result());
        // The direct load doesn't go through the futures, so it shows that the stored values are
        // right and not merely equal to each other.
        QCOMPARE(second.result(), loadStripPeaks(path, 140, 0.25, 1.75));
        // Within the same tenth of a second but another window: not the same entry.
        const auto near = cachedStripPeaks(path, 140, 0.26, 1.76);
        QVERIFY(testsupport::waitFor(near));
        QCOMPARE(near.result(), loadStripPeaks(path, 140, 0.26, 1.76));
        // The repeated request added nothing and the shifted window added one entry.
        QCOMPARE(PeakCache::shared().count(), 2);
    }

    void rewrittenFileIsReadAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("r.wav"));
        // 0.25 and 0.75 are exact as floats, so the peaks can be compared with them directly.
        writeFloatWav(path, { std::vector<float>(48000, 0.25f) });
        const auto before = cachedPeaks(path, 2400);
        QVERIFY(testsupport::waitFor(before));
        QCOMPARE(before.result()->peaks.first(), 0.25f);
        // Same length, same name, new samples.
        writeFloatWav(path, { std::vector<float>(48000, 0.75f) });
        const auto after = cachedPeaks(path, 2400);
        QVERIFY(testsupport::waitFor(after));
        QCOMPARE(after.result()->peaks.first(), 0.75f);
    }

    void cacheKeepsItsBudget()
    {
        // A cache of its own with a small budget, so the shared one is left alone. Ten entries of
        // about 4 KB need twice the 20,000 bytes.
        PeakCache cache(20'000);
        PeakCache::Entry entry;
        entry.peaks = QList<float>(1000, 0.5f); // about 4 KB each
        for (int i = 0; i < 10; ++i)
            cache.insert(QStringLiteral("k%1").arg(i), entry);
        QVERIFY(cache.byteCount() <= cache.byteBudget());
        QVERIFY(cache.count() < 10);
        QVERIFY(!cache.find(QStringLiteral("k0")));
        QVERIFY(cache.find(QStringLiteral("k9")));
        // A read entry is kept over older ones.
        const int kept = cache.count();
        // The survivors are the last ones inserted. If 4 were kept they are k6 to k9, and 10 - 4
        // names k6 as the oldest.
        const QString oldest = QStringLiteral("k%1").arg(10 - kept);
        // Finding an entry counts as using it, so k6 in that example becomes the newest and k7,
        // which is 11 - 4, is the next to go.
        QVERIFY(cache.find(oldest));
        cache.insert(QStringLiteral("k10"), entry);
        QVERIFY(cache.find(oldest));
        QVERIFY(!cache.find(QStringLiteral("k%1").arg(11 - kept)));
        // An entry without peaks is not kept.
        cache.insert(QStringLiteral("empty"), {});
        QVERIFY(!cache.find(QStringLiteral("empty")));
    }

    void timeTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // Hundredths are cut off, not rounded: 75.678 s is 1 min 15.67 s.
        QTest::newRow("strip 75.678") << "strip" << 75.678 << "01:15.67";
        QTest::newRow("strip 0.999 truncates") << "strip" << 0.999 << "00:00.99";
        // Strip texts have no hours, so the minutes run past 59.
        QTest::newRow("strip two hours") << "strip" << 7200.5 << "120:00.50";
        QTest::newRow("strip not finite") << "strip" << qInf() << "00:00.00";
        // 3723.96 s is 1 h, 2 min and 3.96 s, cut to tenths here and to whole seconds in the seek
        // row.
        QTest::newRow("scrub 3723.96") << "scrub" << 3723.96 << "01:02:03.9";
        QTest::newRow("scrub 59.99") << "scrub" << 59.99 << "00:00:59.9";
        QTest::newRow("scrub 0.05") << "scrub" << 0.05 << "00:00:00.0";
        QTest::newRow("scrub 36000") << "scrub" << 36000.0 << "10:00:00.0";
        QTest::newRow("seek 3723.96") << "seek" << 3723.96 << "01:02:03";
        QTest::newRow("seek 59.99") << "seek" << 59.99 << "00:00:59";
    }
    void timeTexts()
    {
        QFETCH(QString, kind);
        QFETCH(double, seconds);
        QFETCH(QString, text);
        // A kind other than strip or scrub falls through to the seek text.
        const QString got = kind == "strip" ? stripTimeText(seconds)
            : kind == "scrub"               ? scrubTimeText(seconds)
                                            : seekTimeText(seconds);
        QCOMPARE(got, text);
    }
};

QUILTRA_TEST_MAIN(TestWaveformPeaks)
#include "tst_WaveformPeaks.moc"
