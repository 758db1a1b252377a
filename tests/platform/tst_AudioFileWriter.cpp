/*
 * Tests writing audio files and converting sample rates by checking the result from outside.
 * Samples with known values are written, the writer is closed, and the file is opened again with
 * AudioFileReader, ffmpeg or ffprobe, or its first bytes are looked at directly. The cases cover
 * rounding and clipping to PCM, exact length and position in AAC, refused formats, and files large
 * enough for background syncing or for RF64. The last two slots run SampleRateConverter on memory
 * alone. Closing the writer before reading is essential, since the header is completed then.
 */
#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/PcmConversion.h"
#include "platform/QuiltraError.h"
#include "platform/SampleRateConverter.h"
#include "support/TestMain.h"

#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace
{

// With wrappers and keys switched off, ffprobe prints just the value of the requested entry. An
// empty string means that it failed or found no audio stream.
QString probe(const QString& path, const QString& entries)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
            QStringLiteral("a:0"), QStringLiteral("-show_entries"), entries, QStringLiteral("-of"),
            QStringLiteral("default=nw=1:nk=1"), path });
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The samples of a file as 32-bit integers, decoded by ffmpeg, interleaved.
std::vector<std::int32_t> decodeInts(const QString& path)
{
    // ffmpeg widens 24-bit samples to 32 bits by placing them in the upper bytes, so a stored
    // value v arrives as v * 256.
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
            QStringLiteral("-f"), QStringLiteral("s32le"), QStringLiteral("-") });
    p.waitForFinished(60000);
    const QByteArray bytes = p.readAllStandardOutput();
    // The bytes are copied rather than cast in place, which avoids any question of alignment. A
    // failed decode gives an empty vector, which the caller's size comparison rejects.
    std::vector<std::int32_t> ints(size_t(bytes.size()) / 4);
    std::memcpy(ints.data(), bytes.constData(), ints.size() * 4);
    return ints;
}

// Gives fewer than n bytes for a shorter file and none if it cannot be opened, so a comparison
// with the expected tag fails in either case.
QByteArray head(const QString& path, int n)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

} // namespace

class TestAudioFileWriter : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void pcmRoundTripsExactly_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("codec");
        QTest::newRow("24-bit") << int(AudioFileFormat::Encoding::Pcm24) << 24 << "pcm_s24le";
        QTest::newRow("16-bit") << int(AudioFileFormat::Encoding::Pcm16) << 16 << "pcm_s16le";
    }
    // Writes eight frames per channel, reads them back and compares them with the same list after
    // clipping. The bits column sets the step size as well as the file name, so the two rows do
    // not overwrite each other.
    void pcmRoundTripsExactly()
    {
        QFETCH(int, encoding);
        QFETCH(int, bits);
        QFETCH(QString, codec);
        const QString file = path(QStringLiteral("rt%1.wav").arg(bits));
        // Starts from the 24-bit preset and replaces only the encoding, which keeps rate and
        // channel count equal for both rows.
        AudioFileFormat fmt = AudioFileFormat::wav24(44100, 2);
        fmt.encoding = AudioFileFormat::Encoding(encoding);
        // One quantisation step, 2^-(bits-1): 1/32768 at 16 bits and 1/8388608 at 24. A float
        // holds both exactly.
        const float q = float(std::ldexp(1.0, -(bits - 1)));
        // Representable values, then values past full scale that must clip.
        const std::vector<float> left = { 0.0f, q, -q, 0.5f, -1.0f, 1.0f - q, 1.5f, -3.0f };
        const std::vector<float> right = { 0.25f, -0.25f, 123 * q, -77 * q, 0, 0, 2.0f, -1.0f };
        {
            AudioFileWriter w(file, fmt);
            const float* ch[2] = { left.data(), right.data() };
            w.write(ch, qint64(left.size()));
            w.close();
        }
        QCOMPARE(head(file, 4), QByteArray("RIFF"));
        QCOMPARE(probe(file, QStringLiteral("stream=codec_name")), codec);
        AudioFileReader r(file);
        QCOMPARE(r.sampleRate(), 44100.0);
        QCOMPARE(r.frameCount(), qint64(left.size()));
        // Room for 16 frames while the file has 8, so the read below must report the short count.
        AudioBuffer b(2, 16);
        QCOMPARE(r.read(b, 16), qint64(left.size()));
        // Signed PCM reaches -1.0 but not +1.0: the largest positive code is one step lower. So
        // 1.5 comes back as 1 - q, while -3.0 becomes exactly -1.0.
        const std::vector<float> clippedLeft
            = { 0.0f, q, -q, 0.5f, -1.0f, 1.0f - q, 1.0f - q, -1.0f };
        const std::vector<float> clippedRight
            = { 0.25f, -0.25f, 123 * q, -77 * q, 0, 0, 1.0f - q, -1.0f };
        for (size_t i = 0; i < left.size(); ++i) {
            QCOMPARE(b.channel(0)[i], clippedLeft[i]);
            QCOMPARE(b.channel(1)[i], clippedRight[i]);
        }
    }

    // Another decoder reads every sample of a 24-bit WAV as rounded (ties to even),
    // clipped and laid out channel after channel, whatever the channel count and
    // however the writes are split.
    void wav24SamplesAsAnotherDecoderReadsThem_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("piece");
        QTest::newRow("mono") << 1 << 7;
        QTest::newRow("stereo, one write") << 2 << 100000;
        QTest::newRow("stereo, odd pieces") << 2 << 3;
        QTest::newRow("three channels") << 3 << 5;
    }
    // Builds the input and the expected integers side by side, writes in pieces and compares with
    // ffmpeg's decode. The second half then checks that pcm::quantise gives the same values
    // without a file.
    void wav24SamplesAsAnotherDecoderReadsThem()
    {
        QFETCH(int, channels);
        QFETCH(int, piece);
        const float q = float(std::ldexp(1.0, -23));
        // Value, then the 24-bit integer it must become.
        const std::vector<std::pair<float, std::int32_t>> cases
            = { { 0.0f, 0 }, { -0.0f, 0 }, { q, 1 }, { -q, -1 }, { 0.5f * q, 0 }, { 1.5f * q, 2 },
                  { 2.5f * q, 2 }, { -2.5f * q, -2 }, { -1.0f, -8388608 }, { 1.0f, 8388607 },
                  { 1.0f - q, 8388607 }, { 7.0f, 8388607 }, { -7.0f, -8388608 },
                  { std::numeric_limits<float>::quiet_NaN(), 0 }, { 0.123456f, 1035624 },
                  { -0.654321f, -5488842 }, { std::numeric_limits<float>::infinity(), 8388607 },
                  { -std::numeric_limits<float>::infinity(), -8388608 } };
        // In the table above, 1.5q and 2.5q both become 2, because ties go to the even neighbour;
        // rounding halves upward would give 3 for the second. NaN becomes 0 and the infinities
        // clip like any value out of range.
        const qint64 frames = 20000;
        std::vector<std::vector<float>> data(
            static_cast<size_t>(channels), std::vector<float>(frames));
        std::vector<std::int32_t> expected;
        for (qint64 i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) {
                // With 18 cases, i * 3 takes each channel through six of them, and c * 5 shifts
                // the start: channel 0 visits indices 0, 3, 6 and so on, channel 1 starts at 5 and
                // channel 2 at 10. Together three channels cover the whole table. Adding a case
                // changes this pattern.
                const auto& [value, integer] = cases[size_t(i * 3 + c * 5) % cases.size()];
                data[size_t(c)][size_t(i)] = value;
                // Scaled to match decodeInts. Even the extremes fit 32 bits: 8388607 * 256 is
                // 2147483392, and -8388608 * 256 is the lowest value. Channels form the inner
                // loop, so the list is interleaved like the decode.
                expected.push_back(integer * 256);
            }
        const QString file = path(QStringLiteral("ints%1.wav").arg(channels));
        {
            AudioFileWriter w(file, AudioFileFormat::wav24(48000, channels));
            std::vector<const float*> at(static_cast<size_t>(channels));
            // Each round moves every channel pointer on by the frames already written. With pieces
            // of 7, 2857 full writes cover 19999 frames and the last one carries a single frame,
            // hence the minimum below.
            for (qint64 done = 0; done < frames; done += piece) {
                for (int c = 0; c < channels; ++c)
                    at[size_t(c)] = data[size_t(c)].data() + done;
                w.write(at.data(), std::min<qint64>(piece, frames - done));
            }
            w.close();
        }
        const std::vector<std::int32_t> decoded = decodeInts(file);
        // The loop below indexes expected by the decoded size, so the sizes have to agree first.
        QCOMPARE(decoded.size(), expected.size());
        qint64 bad = -1;
        for (size_t i = 0; i < decoded.size() && bad < 0; ++i)
            if (decoded[i] != expected[i])
                bad = qint64(i);
        QCOMPARE(bad, -1);
        // The export measures loudness on pcm::quantise's floats: the same samples.
        std::vector<float> quantised(frames);
        for (int c = 0; c < channels; ++c) {
            pcm::quantise(data[size_t(c)].data(), frames, 24, quantised.data());
            // bad is still -1 here, because a failed QCOMPARE above leaves the test. Dividing by
            // 2^31 undoes both the factor 256 and the 24-bit scale: an integer of 1 is stored as
            // 256, and 256 / 2^31 is 2^-23, one step.
            for (qint64 i = 0; i < frames && bad < 0; ++i)
                if (quantised[size_t(i)]
                    != float(expected[size_t(i * channels + c)]) / 2147483648.0f)
                    bad = i;
            QCOMPARE(bad, -1);
        }
    }

    void aacInM4aKeepsTheExactLength()
    {
        const QString file = path(QStringLiteral("noise.m4a"));
        // 192077 frames are not a whole number of 1024-sample AAC frames, so the encoder must pad
        // the last one and the file has to record where the sound really ends.
        const qint64 frames = 48000 * 4 + 77;
        std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
        // A fixed seed makes the noise repeat from run to run. Noise compresses badly and so gives
        // the encoder something to spend its bit rate on, while the tone on the right has a known
        // value at any frame.
        std::mt19937 gen(7);
        std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
        for (qint64 i = 0; i < frames; ++i) {
            l[size_t(i)] = noise(gen);
            r[size_t(i)] = float(0.3 * std::sin(2 * std::numbers::pi * 440 * double(i) / 48000));
        }
        {
            AudioFileWriter w(file, AudioFileFormat::m4aAac(48000, 2, 192000));
            for (qint64 done = 0; done < frames;) {
                // Pieces of 5000 do not line up with AAC frames either, so the writer has to carry
                // samples over from one call to the next.
                const qint64 n = std::min<qint64>(5000, frames - done);
                const float* ch[2] = { l.data() + done, r.data() + done };
                w.write(ch, n);
                done += n;
            }
            w.close();
        }
        QCOMPARE(probe(file, QStringLiteral("stream=codec_name")), QStringLiteral("aac"));
        const double bitRate = probe(file, QStringLiteral("stream=bit_rate")).toDouble();
        // The band lies around the requested 192000, as the encoder does not hit it exactly. An
        // empty probe result converts to 0 and fails as well.
        QVERIFY2(bitRate > 170000 && bitRate < 215000, qPrintable(QString::number(bitRate)));
        AudioFileReader reader(file);
        QCOMPARE(reader.fileFormat().container, AudioFileFormat::Container::M4a);
        QCOMPARE(reader.fileFormat().encoding, AudioFileFormat::Encoding::Aac);
        QCOMPARE(reader.frameCount(), frames);
        // Priming is gone: the tone is where it was written.
        reader.seek(24000);
        AudioBuffer b(2, 64);
        QCOMPARE(reader.read(b, 64), 64);
        // The tone crosses zero at frame 24000, exactly 220 periods in, and is steepest there. A
        // shift of one frame would change that sample by about 0.3 * 2 * pi * 440 / 48000 = 0.017,
        // above the limit of 0.01, so the check finds even small leftovers of priming.
        for (int i = 0; i < 64; ++i)
            QVERIFY(std::fabs(b.channel(1)[i] - r[size_t(24000 + i)]) < 0.01f);
    }

    void unwritableFormatsAreRefused()
    {
        // Takes a valid format and changes only the container, so the refusal can only come from
        // that.
        AudioFileFormat mp3 = AudioFileFormat::wav24(48000, 2);
        mp3.container = AudioFileFormat::Container::Other;
        QVERIFY_THROWS_EXCEPTION(QuiltraError, AudioFileWriter(path(QStringLiteral("x.mp3")), mp3));
        // Here the format is valid and the folder is missing. The error must come from the
        // constructor, before any samples are written.
        QVERIFY_THROWS_EXCEPTION(QuiltraError,
            AudioFileWriter(
                path(QStringLiteral("no-such-dir/x.wav")), AudioFileFormat::wav24(48000, 1)));
    }

    // A kept file is synced on another thread as it grows: what is written meanwhile,
    // and the header written at close, must all be there.
    void fileSyncedWhileWrittenReadsBackWhole()
    {
        const QString file = path(QStringLiteral("synced.wav"));
        const qint64 piece = 1 << 20;
        const int pieces = 12; // 72 MiB at 24 bits: past the first background sync
        {
            AudioFileWriter w(file, AudioFileFormat::wav24(48000, 2));
            AudioBuffer b(2, piece);
            for (int k = 0; k < pieces; ++k) {
                for (qint64 i = 0; i < piece; ++i) {
                    // Each piece has its own constant on the left, so a lost or misplaced piece is
                    // recognisable. The right channel repeats a ramp every 256 frames. The
                    // fractions over 64 and 256 survive 24-bit storage unchanged.
                    b.channel(0)[i] = float(k) / 64.0f;
                    b.channel(1)[i] = -float(i % 256) / 256.0f;
                }
                // This overload of write takes no frame count, so the length has to be set on the
                // buffer.
                b.setFrameLength(piece);
                w.write(b);
            }
            w.close();
        }
        AudioFileReader r(file);
        QCOMPARE(r.frameCount(), piece * pieces);
        AudioBuffer b(2, 4);
        for (int k = 0; k < pieces; ++k) {
            // Looks at the last four frames of each piece, next to the seam with the following
            // one. Index 3 is the very last frame, where the ramp stands at 255 / 256.
            r.seek(k * piece + piece - 4);
            QCOMPARE(r.read(b, 4), 4);
            QCOMPARE(b.channel(0)[3], float(k) / 64.0f);
            QCOMPARE(b.channel(1)[3], -float((piece - 1) % 256) / 256.0f);
        }
        // The temporary folder lives until all tests are done, so the 72 MiB are released here.
        QFile::remove(file);
    }

    // Crossing 4 GiB must switch the header to RF64 instead of wrapping its sizes.
    // Writes 4 GiB, so it runs only when QUILTRA_LARGE_FILE_TESTS is set.
    void hugeWavBecomesRf64()
    {
        if (qEnvironmentVariableIsEmpty("QUILTRA_LARGE_FILE_TESTS"))
            QSKIP("set QUILTRA_LARGE_FILE_TESTS=1 to write a 4 GiB file");
        if (QStorageInfo(m_dir.path()).bytesAvailable() < 12LL * 1024 * 1024 * 1024)
            QSKIP("needs 12 GiB of free disk");
        const QString file = path(QStringLiteral("huge.wav"));
        const qint64 chunk = 1 << 20;
        // A third of the way into a chunk would be enough to cross the limit; the extra chunk puts
        // the data about 6 MiB past 4 GiB.
        const qint64 frames = (4LL * 1024 * 1024 * 1024) / 6 + chunk; // stereo 24-bit
        {
            AudioFileWriter w(file, AudioFileFormat::wav24(48000, 2));
            AudioBuffer b(2, chunk);
            b.clear(chunk);
            // The buffer is silent except for its first frame, and it is written again and again,
            // so a marker of 0.5 stands at the start of every chunk.
            b.channel(0)[0] = 0.5f;
            b.setFrameLength(chunk);
            qint64 done = 0;
            while (done < frames) {
                const qint64 n = std::min(chunk, frames - done);
                w.write(b.channels(), n);
                done += n;
            }
            w.close();
        }
        QCOMPARE(head(file, 4), QByteArray("RF64"));
        {
            AudioFileReader r(file);
            QCOMPARE(r.frameCount(), frames);
            // Rounds down to the start of the last chunk, frame 683 * 1048576. At 6 bytes per
            // frame that is 2 MiB beyond 4 GiB, so finding the marker there shows that the
            // position did not wrap.
            r.seek(((frames - 1) / chunk) * chunk);
            AudioBuffer b(2, 4);
            QCOMPARE(r.read(b, 4), 4);
            QCOMPARE(b.channel(0)[0], 0.5f);
        }
        QFile::remove(file);
    }

    void resamplerKeepsLengthAndPitch()
    {
        const double in = 44100, out = 48000;
        const qint64 frames = 44100 * 2;
        std::vector<float> x(static_cast<size_t>(frames));
        for (qint64 i = 0; i < frames; ++i)
            x[size_t(i)] = float(0.5 * std::sin(2 * std::numbers::pi * 1000 * double(i) / in));
        SampleRateConverter conv(in, out, 1);
        std::vector<float> y;
        std::vector<float> block(20000);
        float* o[1] = { block.data() };
        for (qint64 done = 0; done < frames;) {
            const float* i[1] = { x.data() + done };
            // The converter may take fewer frames than offered, so the input moves on by consumed
            // and the output grows by produced; the two are independent. 4096 frames at this ratio
            // make about 4458, well within the block of 20000.
            const auto r = conv.process(i, std::min<qint64>(4096, frames - done), o, 20000);
            y.insert(y.end(), block.begin(), block.begin() + r.produced);
            done += r.consumed;
        }
        // Some samples are still held inside the converter after the last input. Draining until it
        // returns 0 collects them; without it the output would come out short.
        while (const qint64 n = conv.drain(o, 20000))
            y.insert(y.end(), block.begin(), block.begin() + n);
        QVERIFY(qAbs(qint64(y.size()) - 96000) <= 1);
        // Still 1 kHz at the same level: compare with the ideal tone in the middle.
        double err = 0, energy = 0;
        // The two ends are left out, since a filter has no signal on one side there. The length
        // check above guarantees that the indices up to 85999 exist.
        for (qint64 i = 10000; i < 86000; ++i) {
            // The ideal tone is computed from the output index with no offset, so a leftover delay
            // raises the error just as a wrong pitch or level does.
            const double ideal = 0.5 * std::sin(2 * std::numbers::pi * 1000 * double(i) / out);
            err += (y[size_t(i)] - ideal) * (y[size_t(i)] - ideal);
            energy += ideal * ideal;
        }
        // The ratio compares energies, so 1e-6 corresponds to an error amplitude of a thousandth
        // of the tone, or -60 dB.
        QVERIFY2(err / energy < 1e-6, qPrintable(QString::number(err / energy)));
    }

    void resamplerRefusesBadRates()
    {
        QVERIFY_THROWS_EXCEPTION(QuiltraError, SampleRateConverter(0, 48000, 2));
        // The rates are valid in this case; it is the channel count of zero that must be refused.
        QVERIFY_THROWS_EXCEPTION(QuiltraError, SampleRateConverter(48000, 44100, 0));
    }
};

QUILTRA_TEST_MAIN(TestAudioFileWriter)
#include "tst_AudioFileWriter.moc"
