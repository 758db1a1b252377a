#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/PcmPeaks.h"
#include "platform/QuiltraError.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace
{

enum class Header { plain, extensible, rf64, listFirst, cutShort };

QByteArray le(quint64 v, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

// A WAV of noise in the given integer width, with the extremes of that width early
// on; the header in the given form.
void writeWav(const QString& path, Header header, int bits, int channels, qint64 frames)
{
    const int bytes = bits / 8;
    QByteArray data;
    data.reserve(int(frames * channels * bytes));
    quint32 state = 12345u + quint32(bits * 7 + channels);
    const qint64 top = (qint64(1) << (bits - 1)) - 1;
    for (qint64 i = 0; i < frames * channels; ++i) {
        state = state * 1664525u + 1013904223u;
        qint64 v = qint64(state) % (top + 1) - top / 2;
        if (i == 5)
            v = -top - 1; // full scale negative: 1.0
        if (i == 9)
            v = top;
        data.append(le(quint64(v), bytes));
    }
    const bool ext = header == Header::extensible;
    QByteArray fmt;
    fmt += le(ext ? 0xFFFE : 1, 2);
    fmt += le(channels, 2);
    fmt += le(44100, 4);
    fmt += le(44100 * channels * bytes, 4);
    fmt += le(channels * bytes, 2);
    fmt += le(bits, 2);
    if (ext) {
        fmt += le(22, 2);
        fmt += le(bits, 2);
        fmt += le(0, 4);
        fmt += QByteArray::fromHex("0100000000001000800000aa00389b71");
    }
    QByteArray body;
    if (header == Header::rf64) {
        body += "ds64" + le(28, 4) + le(0, 8) + le(quint64(data.size()), 8) + le(quint64(frames), 8)
            + le(0, 4);
    }
    if (header == Header::listFirst)
        body += "LIST" + le(5, 4) + QByteArray("INFOx") + QByteArray(1, '\0'); // odd: padded
    body += "fmt " + le(quint64(fmt.size()), 4) + fmt;
    const quint64 dataSize = header == Header::rf64 ? 0xFFFFFFFFu
        : header == Header::cutShort               ? quint64(data.size()) * 2
                                                    : quint64(data.size());
    body += "data" + le(dataSize, 4) + data;
    QByteArray file = header == Header::rf64 ? QByteArray("RF64") + le(0xFFFFFFFFu, 4)
                                             : QByteArray("RIFF") + le(quint64(body.size() + 4), 4);
    file += "WAVE" + body;
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
}

// The peaks of the decoder's float samples, one pass.
QList<float> decodedPeaks(const QString& path, qint64 first, qint64 total, qint64 perBin)
{
    AudioFileReader reader(path);
    reader.seek(first);
    AudioBuffer buffer(reader.channelCount(), total);
    const qint64 got = reader.read(buffer, total);
    QList<float> out;
    float m = 0;
    qint64 count = 0;
    for (qint64 i = 0; i < got; ++i) {
        for (int c = 0; c < reader.channelCount(); ++c)
            m = std::max(m, std::fabs(buffer.channel(c)[i]));
        if (++count == perBin) {
            out.append(m);
            m = 0;
            count = 0;
        }
    }
    if (count > 0)
        out.append(m);
    return out;
}

} // namespace

class TestPcmPeaks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Raw peaks equal the decoder's, whatever the width, header, range, bin size and
    // number of threads.
    void equalToDecodedSamples_data()
    {
        QTest::addColumn<int>("header");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("channels");
        QTest::newRow("24-bit stereo") << int(Header::plain) << 24 << 2;
        QTest::newRow("16-bit mono") << int(Header::plain) << 16 << 1;
        QTest::newRow("32-bit four channels") << int(Header::plain) << 32 << 4;
        QTest::newRow("24-bit extensible, three channels") << int(Header::extensible) << 24 << 3;
        QTest::newRow("RF64, 24-bit stereo") << int(Header::rf64) << 24 << 2;
        QTest::newRow("a chunk of odd size before the format") << int(Header::listFirst) << 16 << 2;
    }
    void equalToDecodedSamples()
    {
        QFETCH(int, header);
        QFETCH(int, bits);
        QFETCH(int, channels);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.wav"));
        const qint64 frames = 1'500'001; // several reads and workers, a partial last bin
        writeWav(path, Header(header), bits, channels, frames);
        const auto layout = pcmpeaks::wavLayout(path);
        QVERIFY(layout);
        AudioFileReader reader(path);
        QCOMPARE(layout->frameCount, reader.frameCount());
        QCOMPARE(layout->channelCount, reader.channelCount());
        QCOMPARE(layout->sampleRate, reader.sampleRate());
        struct Range {
            qint64 first, total, perBin;
            int workers;
        };
        for (const Range r : { Range { 0, frames, 291, 1 }, Range { 0, frames, 291, 8 },
                 Range { 3, frames - 3, 70'000, 3 }, Range { 123'457, 6'001, 42, 1 },
                 Range { 0, 16, 1, 3 } }) {
            const QList<float> raw
                = pcmpeaks::binnedPeaks(path, *layout, r.first, r.total, r.perBin, r.workers);
            QCOMPARE(raw, decodedPeaks(path, r.first, r.total, r.perBin));
        }
        // Full scale, both signs, reads 1.0.
        QCOMPARE(pcmpeaks::binnedPeaks(path, *layout, 0, 16, 16).value(0), 1.0f);
    }

    // A data chunk that says more than the file holds: only what is there is read.
    void cutShortFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cut.wav"));
        writeWav(path, Header::cutShort, 24, 2, 10'000);
        const auto layout = pcmpeaks::wavLayout(path);
        QVERIFY(layout);
        QCOMPARE(layout->frameCount, qint64(10'000));
        const QList<float> all = pcmpeaks::binnedPeaks(path, *layout, 0, 20'000, 1000, 4);
        QCOMPARE(all.size(), 10);
        QCOMPARE(all, decodedPeaks(path, 0, 10'000, 1000));
    }

    // Everything but packed integer PCM WAV is left to the decoder.
    void otherFilesHaveNoLayout_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("this is not audio\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("header only") << QByteArray("RIFF\x04\0\0\0WAVE", 12);
        QTest::newRow("data before format")
            << QByteArray("RIFF\x14\0\0\0WAVEdata\x04\0\0\0\0\0\0\0", 24);
    }
    void otherFilesHaveNoLayout()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.wav"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        QVERIFY(!pcmpeaks::wavLayout(path));
        QVERIFY(!pcmpeaks::wavLayout(dir.filePath(QStringLiteral("missing.wav"))));
    }

    void floatAndEightBitHaveNoLayout_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("bits");
        QTest::newRow("32-bit float") << 3 << 32;
        QTest::newRow("8-bit") << 1 << 8;
        QTest::newRow("24 bits in 32") << 1 << 0;
    }
    void floatAndEightBitHaveNoLayout()
    {
        QFETCH(int, tag);
        QFETCH(int, bits);
        // 24 valid bits in 4-byte containers: block alignment that is not packed.
        const int storedBits = bits == 0 ? 24 : bits;
        const int align = bits == 0 ? 8 : 2 * bits / 8;
        QByteArray fmt = le(quint64(tag), 2) + le(2, 2) + le(48000, 4) + le(48000 * align, 4)
            + le(quint64(align), 2) + le(quint64(storedBits), 2);
        QByteArray body = "fmt " + le(16, 4) + fmt + "data" + le(8, 4) + QByteArray(8, '\0');
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.wav"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("RIFF" + le(quint64(body.size() + 4), 4) + "WAVE" + body);
        out.close();
        QVERIFY(!pcmpeaks::wavLayout(path));
    }

    void missingFileThrows()
    {
        pcmpeaks::Layout layout;
        layout.channelCount = 2;
        layout.bytesPerSample = 3;
        layout.frameCount = 10;
        QVERIFY_THROWS_EXCEPTION(
            QuiltraError, pcmpeaks::binnedPeaks(QStringLiteral("/nonexistent/a.wav"), layout, 0, 10, 5));
    }
};

QUILTRA_TEST_MAIN(TestPcmPeaks)
#include "tst_PcmPeaks.moc"
