#include "live/AdtsHeader.h"
#include "live/AudioEncoderPipe.h"

#include "support/TestMain.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

QByteArray bytesOf(const AdtsHeaderBytes& header)
{
    return QByteArray(reinterpret_cast<const char*>(header.data()), qsizetype(header.size()));
}

} // namespace

class TestAudioEncoderPipe : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void header_data()
    {
        QTest::addColumn<int>("payload");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("200 bytes at 48 kHz") << 200 << 3 << QByteArray::fromHex("FFF14C4019FFFC");
        QTest::newRow("largest payload at 44.1 kHz")
            << 8184 << 4 << QByteArray::fromHex("FFF15043FFFFFC");
        QTest::newRow("empty payload at 8 kHz") << 0 << 11 << QByteArray::fromHex("FFF16C4000FFFC");
    }
    void header()
    {
        QFETCH(int, payload);
        QFETCH(int, index);
        QFETCH(QByteArray, bytes);
        QCOMPARE(bytesOf(adtsHeader(payload, index, 1)).toHex(' '), bytes.toHex(' '));
    }

    void sampleRateIndex_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("index");
        QTest::newRow("48000") << 48000.0 << 3;
        QTest::newRow("47999 is nearest 48000") << 47999.0 << 3;
        QTest::newRow("44100") << 44100.0 << 4;
        QTest::newRow("50000") << 50000.0 << 3;
        QTest::newRow("96000") << 96000.0 << 0;
        QTest::newRow("7350 is not in the table") << 7350.0 << 11;
        QTest::newRow("16000") << 16000.0 << 8;
    }
    void sampleRateIndex()
    {
        QFETCH(double, rate);
        QFETCH(int, index);
        QCOMPARE(adtsSampleRateIndex(rate), index);
    }

    void level_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<double>("level");
        QTest::newRow("silence") << "silence" << 0.0;
        QTest::newRow("full square is capped") << "square" << 1.0;
        QTest::newRow("0.1 sine") << "sine" << 6 * 0.1 / std::numbers::sqrt2;
        QTest::newRow("empty block") << "empty" << 0.0;
    }
    void level()
    {
        QFETCH(QString, signal);
        QFETCH(double, level);
        std::vector<float> block(signal == QLatin1String("empty") ? 0 : 2048, 0.0f);
        for (size_t i = 0; i < block.size(); ++i) {
            if (signal == QLatin1String("square"))
                block[i] = (i / 24) % 2 ? 1.0f : -1.0f;
            else if (signal == QLatin1String("sine"))
                block[i]
                    = float(0.1 * std::sin(2 * std::numbers::pi * 1000.0 * double(i) / 48000.0));
        }
        QVERIFY(
            std::abs(AudioEncoderPipe::level(block.data(), qint64(block.size())) - level) < 0.005);
    }

    // Each block comes out as whole ADTS frames whose length fields add up, and samples
    // short of a frame are carried over rather than lost.
    void blocksBecomeAdtsFrames()
    {
        AudioEncoderPipe pipe(44100);
        std::vector<float> block(2048);
        QByteArray out;
        int frames = 0;
        for (int b = 0; b < 40; ++b) {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = float(
                    0.3 * std::sin(2 * std::numbers::pi * 440.0 * double(b * 2048 + i) / 44100.0));
            pipe.encode(block.data(), qint64(block.size()), out);
            qsizetype at = 0;
            while (at < out.size()) {
                QVERIFY(out.size() - at >= 7);
                QCOMPARE(quint8(out[at]), quint8(0xFF));
                QCOMPARE(quint8(out[at + 1]), quint8(0xF1));
                QCOMPARE((quint8(out[at + 2]) >> 2) & 15, 4);
                const int length = ((quint8(out[at + 3]) & 3) << 11) | (quint8(out[at + 4]) << 3)
                    | (quint8(out[at + 5]) >> 5);
                QVERIFY(length > 7);
                at += length;
                ++frames;
            }
            QCOMPARE(at, out.size());
        }
        // 40 × 2048 samples fill 80 AAC frames; the encoder holds back at most two.
        QVERIFY2(frames >= 77 && frames <= 80, qPrintable(QString::number(frames)));
    }
};

QUILTRA_TEST_MAIN(TestAudioEncoderPipe)
#include "tst_AudioEncoderPipe.moc"
