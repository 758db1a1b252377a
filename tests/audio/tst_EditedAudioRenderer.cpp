#include "audio/EditedAudioRenderer.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/QuiltraError.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include "AudioTestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace {

TranscriptBlock block(double start, double end)
{
    TranscriptBlock b;
    b.start = start;
    b.end = end;
    return b;
}

BGMClip music(const QString& file, double start, double duration)
{
    BGMClip c;
    c.fileName = file;
    c.startTime = start;
    c.duration = duration;
    c.loops = true;
    return c;
}

std::vector<std::vector<float>> readAll(const QString& path)
{
    AudioFileReader r(path);
    std::vector<std::vector<float>> out(size_t(r.channelCount()),
                                        std::vector<float>(size_t(r.frameCount())));
    AudioBuffer b(r.channelCount(), 65536);
    qint64 pos = 0;
    while (const qint64 n = r.read(b, 65536)) {
        for (int c = 0; c < r.channelCount(); ++c)
            std::copy_n(b.channel(c), n, out[size_t(c)].begin() + pos);
        pos += n;
    }
    return out;
}

QString probe(const QString& path, const QString& entry)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QStringLiteral("a:0"), QStringLiteral("-show_entries"),
             QStringLiteral("stream=") + entry, QStringLiteral("-of"),
             QStringLiteral("default=nw=1:nk=1"), path});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The edge ramp a block of total frames applies at position pos.
double ramp(qint64 pos, qint64 total, qint64 fade = 240)
{
    const double fin = pos < fade ? double(pos) / double(fade) : 1.0;
    const qint64 rem = total - pos - 1;
    return rem < fade ? std::min(double(rem) / double(fade), fin) : fin;
}

// Deterministic programme material: a slow sine under noise from a fixed generator.
testaudio::Channels showMaterial(int channels, qint64 frames)
{
    testaudio::Channels out(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
    quint32 state = 12345;
    for (qint64 i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            state = state * 1664525u + 1013904223u;
            const float noise = float(qint32(state)) / 2147483648.0f;
            out[size_t(c)][size_t(i)]
                = 0.4f * float(std::sin(double(i) * (0.0287 + 0.003 * c))) + 0.35f * noise;
        }
    }
    return out;
}

// An edited show over a source of the given seconds: irregular kept blocks, cuts,
// a block moved back, deleted and too-short blocks, block gains, inserted sounds.
TranscriptBlockList showBlocks(double seconds)
{
    TranscriptBlockList list;
    quint32 state = 777;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1 << 24);
    };
    double t = 0.3;
    int i = 0;
    while (t < seconds - 1) {
        const double length = 0.2 + 4.0 * next();
        TranscriptBlock b = block(t, std::min(t + length, seconds + 2));
        if (i % 17 == 5)
            b.isDeleted = true;
        if (i % 23 == 7)
            b.end = b.start + 0.005;
        if (i % 11 == 3)
            b.channelGains = QList<double> { 0.5 + next(), 0.25 };
        if (i % 29 == 13)
            b.sourceFileName = QStringLiteral("sound.wav");
        if (i % 31 == 30)
            list.insert(list.size() - 5, b);
        else
            list.append(b);
        t += length + 0.2 * next();
        ++i;
    }
    return list;
}

QByteArray fileSha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

} // namespace

class TestEditedAudioRenderer : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_audio;
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString audio(const QString& name) const { return m_audio + QLatin1Char('/') + name; }

    void writeConstant(const QString& file, int channels, qint64 frames, float value)
    {
        AudioFileFormat f = AudioFileFormat::wav24(48000, channels);
        f.encoding = AudioFileFormat::Encoding::Float32;
        AudioFileWriter w(file, f);
        AudioBuffer b(channels, frames);
        for (int c = 0; c < channels; ++c)
            std::fill_n(b.channel(c), frames, value);
        w.write(b.channels(), frames);
        w.close();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_audio = m_dir.filePath(QStringLiteral("Audio"));
        QVERIFY(QDir().mkpath(m_audio));
        QVERIFY(fixtures::tone(audio(QStringLiteral("mono.wav")), 5, 1000, 48000, 1, 0.5));
        QVERIFY(fixtures::tone(audio(QStringLiteral("stereo.wav")), 5, 1000, 48000, 2, 0.5));
        QVERIFY(fixtures::tone(audio(QStringLiteral("multi.wav")), 5, 1000, 48000, 4, 0.5));
        QVERIFY(fixtures::run(QStringLiteral("sox"),
                              {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                               QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                               QStringLiteral("16"), audio(QStringLiteral("noise.wav")),
                               QStringLiteral("synth"), QStringLiteral("10"),
                               QStringLiteral("pinknoise"), QStringLiteral("vol"),
                               QStringLiteral("0.3")}));
        writeConstant(audio(QStringLiteral("bed.wav")), 1, 48000, 0.25f);
        writeConstant(audio(QStringLiteral("sound.wav")), 1, 48000, 0.5f);
    }

    void outputFollowsTheSource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("channels");
        QTest::newRow("mono to wav") << "mono.wav" << int(ExportFormat::Wav) << "pcm_s24le" << 1;
        QTest::newRow("stereo to wav") << "stereo.wav" << int(ExportFormat::Wav) << "pcm_s24le"
                                       << 2;
        QTest::newRow("four channels to wav") << "multi.wav" << int(ExportFormat::Wav)
                                              << "pcm_s24le" << 2;
        QTest::newRow("mono to m4a") << "mono.wav" << int(ExportFormat::M4a) << "aac" << 1;
        QTest::newRow("stereo to m4a") << "stereo.wav" << int(ExportFormat::M4a) << "aac" << 2;
    }
    void outputFollowsTheSource()
    {
        QFETCH(QString, source);
        QFETCH(int, format);
        QFETCH(QString, codec);
        QFETCH(int, channels);
        const QString out = path(QStringLiteral("out.") + (format ? QStringLiteral("m4a")
                                                                  : QStringLiteral("wav")));
        renderEditedAudio(audio(source), {block(0.5, 2.0)}, ExportFormat(format), out,
                          std::nullopt, {}, 1.0, m_audio);
        QCOMPARE(probe(out, QStringLiteral("codec_name")), codec);
        QCOMPARE(probe(out, QStringLiteral("channels")).toInt(), channels);
        QCOMPARE(probe(out, QStringLiteral("sample_rate")).toInt(), 48000);
        QCOMPARE(AudioFileReader(out).frameCount(), 72000);
    }

    // Every kept block is the source, sample for sample, under 240-frame ramps.
    void blocksAreExactWithEdgeRamps()
    {
        const QString out = path(QStringLiteral("ramps.wav"));
        renderEditedAudio(audio(QStringLiteral("mono.wav")), {block(1.0, 2.0), block(3.0, 3.5)},
                          ExportFormat::Wav, out, std::nullopt, {}, 1.0, std::nullopt);
        const auto src = readAll(audio(QStringLiteral("mono.wav")));
        const auto got = readAll(out);
        QCOMPARE(got[0].size(), size_t(72000));
        const struct {
            qint64 from, srcFrom, total;
        } parts[] = {{0, 48000, 48000}, {48000, 144000, 24000}};
        for (const auto& p : parts) {
            QCOMPARE(got[0][size_t(p.from)], 0.0f);
            QCOMPARE(got[0][size_t(p.from + p.total - 1)], 0.0f);
            for (qint64 j = 0; j < p.total; ++j) {
                const double want = double(src[0][size_t(p.srcFrom + j)]) * ramp(j, p.total);
                if (std::fabs(got[0][size_t(p.from + j)] - want) > 1.0 / 8388608)
                    QFAIL(qPrintable(QStringLiteral("frame %1").arg(p.from + j)));
            }
            // Past the ramp the 16-bit source comes through unchanged.
            QCOMPARE(got[0][size_t(p.from + 240)], src[0][size_t(p.srcFrom + 240)]);
        }
    }

    // A ten-minute show with strips, EQ, block gains, sounds and ducked music renders
    // to exactly the bytes the one-thread renderer wrote before the stages overlapped
    // (since blocks were cut at rounded frames and kept their length past a file's end).
    void showRendersToTheSameBytes_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QByteArray>("sha256");
        QTest::newRow("stereo, ten minutes")
            << 2 << 600.0
            << QByteArray("4cd085b85dc1f6009df2d4dba2fb4faa9e47e97ed2664b9aef54621e7fe0b94e");
        QTest::newRow("mono, one minute")
            << 1 << 60.0
            << QByteArray("e41518d500ac110224de5068c5e8bff0dfee73c6169779c41c8edfb5acd6cca5");
    }
    void showRendersToTheSameBytes()
    {
        QFETCH(int, channels);
        QFETCH(double, seconds);
        QFETCH(QByteArray, sha256);
        const QString source = path(QStringLiteral("show.wav"));
        testaudio::write(source, showMaterial(channels, qint64(seconds * 48000)), 48000,
            AudioFileFormat::Encoding::Pcm24);
        ChannelStrip voice;
        voice.gain = 1.4;
        voice.pan = -0.3;
        voice.eqBass = 3;
        voice.eqMid = -2;
        voice.eqTreble = 4;
        ChannelStrip guest;
        guest.trim = 0.8;
        guest.pan = 0.5;
        guest.eqTreble = -6;
        testaudio::write(audio(QStringLiteral("show-bed.wav")), showMaterial(2, 7 * 48000));
        BGMClip bed = music(QStringLiteral("show-bed.wav"), 2, seconds + 3);
        bed.gain = 0.3;
        bed.duckAmount = 0.8;
        bed.fadeIn = 1.5;
        bed.fadeOut = 2;
        testaudio::write(audio(QStringLiteral("show-sting.wav")), showMaterial(1, 2 * 48000));
        BGMClip sting = music(QStringLiteral("show-sting.wav"), seconds / 2, 4);
        sting.loops = false;
        const QString out = path(QStringLiteral("show-out.wav"));
        renderEditedAudio(source, showBlocks(seconds), ExportFormat::Wav, out,
            QList<ChannelStrip> { voice, guest }, { bed, sting }, 0.9, m_audio);
        QCOMPARE(fileSha256(out), sha256);
        QFile::remove(out);
        QFile::remove(source);
    }

    void nothingKeptGivesAnEmptyFile()
    {
        const QString out = path(QStringLiteral("empty.wav"));
        TranscriptBlock deleted = block(0, 1);
        deleted.isDeleted = true;
        renderEditedAudio(audio(QStringLiteral("stereo.wav")),
            { deleted, block(1, 1.005), block(2, 1) }, ExportFormat::Wav, out, std::nullopt, {},
            1.0, m_audio);
        QCOMPARE(AudioFileReader(out).frameCount(), 0);
        QCOMPARE(probe(out, QStringLiteral("codec_name")), QStringLiteral("pcm_s24le"));
    }

    // A block keeps its whole length past its file's end, as its picture does: the rest
    // is silence, so the blocks after it stay in step with the video.
    void blockPastTheFileEndKeepsItsLength()
    {
        const QString out = path(QStringLiteral("cut.wav"));
        renderEditedAudio(audio(QStringLiteral("mono.wav")),
            { block(4.5, 6.0), block(9, 10), block(0, 0.5) }, ExportFormat::Wav, out, std::nullopt,
            {}, 1.0, m_audio);
        AudioFileReader reader(out);
        QCOMPARE(reader.frameCount(), 72000 + 48000 + 24000);
        std::vector<float> samples(size_t(reader.frameCount()));
        float* channels[] = { samples.data() };
        QCOMPARE(reader.read(channels, reader.frameCount()), reader.frameCount());
        const auto loudest = [&](qint64 from, qint64 to) {
            float peak = 0;
            for (qint64 i = from; i < to; ++i)
                peak = std::max(peak, std::abs(samples[size_t(i)]));
            return peak;
        };
        QVERIFY(loudest(1000, 23000) > 0.4f); // the file's last half second
        QCOMPARE(loudest(24000, 120000), 0.0f); // past its end, and wholly past it
        QVERIFY(loudest(121000, 143000) > 0.4f); // the next block in its place
    }

    void musicPastTheEndAddsItsTail_data()
    {
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("withFolder");
        QTest::addColumn<qint64>("frames");
        QTest::newRow("clip runs 2 s past the last block") << false << true << qint64(144000);
        QTest::newRow("muted clip adds no tail") << true << true << qint64(48000);
        QTest::newRow("no audio folder, no music") << false << false << qint64(48000);
    }
    void musicPastTheEndAddsItsTail()
    {
        QFETCH(bool, muted);
        QFETCH(bool, withFolder);
        QFETCH(qint64, frames);
        const QString out = path(QStringLiteral("tail.wav"));
        BGMClip bed = music(QStringLiteral("bed.wav"), 0, 3);
        bed.isMuted = muted;
        bed.duckAmount = 1;
        renderEditedAudio(audio(QStringLiteral("mono.wav")), {block(0, 1)}, ExportFormat::Wav,
                          out, std::nullopt, {bed}, 1.0,
                          withFolder ? std::optional<QString>(m_audio) : std::nullopt);
        const auto got = readAll(out);
        QCOMPARE(qint64(got[0].size()), frames);
        if (frames > 48000) {
            // Ducked under the tone, then released to full level once speech stops.
            QVERIFY(std::fabs(got[0][47000]) < 0.5f + 0.25f * 0.18f + 0.01f);
            QVERIFY(std::fabs(got[0][140000] - 0.25f) < 1e-4f);
        }
    }

    // Clip ends are held within a day before they become frame counts. A 10 Hz
    // programme keeps a day's tail small.
    void musicTailStopsAtADay_data()
    {
        const double day = 86400;
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("duration");
        QTest::addColumn<qint64>("frames");
        QTest::newRow("two days") << 0.0 << 2 * day << qint64(day * 10);
        QTest::newRow("1e300 s") << 0.0 << 1e300 << qint64(day * 10);
        QTest::newRow("an end beyond any number") << 1e308 << 1e308 << qint64(day * 10);
        QTest::newRow("an end that is not a number") << qQNaN() << 5.0 << qint64(10);
        QTest::newRow("within the day") << 0.0 << 3.0 << qint64(30);
    }
    void musicTailStopsAtADay()
    {
        QFETCH(double, start);
        QFETCH(double, duration);
        QFETCH(qint64, frames);
        const QString source = path(QStringLiteral("slow.wav"));
        testaudio::write(source, { std::vector<float>(10, 0.5f) }, 10);
        testaudio::write(
            audio(QStringLiteral("slow-bed.wav")), { std::vector<float>(10, 0.25f) }, 10);
        const QString out = path(QStringLiteral("day.wav"));
        renderEditedAudio(source, { block(0, 1) }, ExportFormat::Wav, out, std::nullopt,
            { music(QStringLiteral("slow-bed.wav"), start, duration) }, 1.0, m_audio);
        QCOMPARE(AudioFileReader(out).frameCount(), frames);
        QFile::remove(out);
    }

    void insertedSoundsIgnoreTheStrips()
    {
        const QString out = path(QStringLiteral("sound.wav"));
        ChannelStrip closed;
        closed.isMuted = true;
        TranscriptBlock sound = block(0, 0.5);
        sound.sourceFileName = QStringLiteral("sound.wav");
        sound.channelGains = QList<double>{0.0};
        renderEditedAudio(audio(QStringLiteral("stereo.wav")), {block(0, 0.5), sound},
                          ExportFormat::Wav, out, QList<ChannelStrip>{closed, closed}, {}, 0.5,
                          m_audio);
        const auto got = readAll(out);
        QCOMPARE(got[0].size(), size_t(48000));
        QCOMPARE(got[0][12000], 0.0f); // the source block, muted by its strips
        // The sound: mono into stereo at pan 0, with the master gain.
        QVERIFY(std::fabs(got[0][36000] - 0.5f * 0.70710677f * 0.5f) < 1e-6f);
        QVERIFY(std::fabs(got[1][36000] - 0.5f * 0.70710677f * 0.5f) < 1e-6f);
        QCOMPARE(got[0][24000], 0.0f); // its own first frame
    }

    void unreadableBlockFileFailsTheRender_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("missing") << "gone.wav";
        QTest::newRow("outside the folder") << "../mono.wav";
    }
    void unreadableBlockFileFailsTheRender()
    {
        QFETCH(QString, fileName);
        const QString out = path(QStringLiteral("keep.wav"));
        QFile earlier(out);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier export");
        earlier.close();
        TranscriptBlock b = block(0, 1);
        b.sourceFileName = fileName;
        try {
            renderEditedAudio(audio(QStringLiteral("mono.wav")), {block(0, 1), b},
                              ExportFormat::Wav, out, std::nullopt, {}, 1.0, m_audio);
            QFAIL("a render with an unreadable block succeeded");
        } catch (const QuiltraError& e) {
            QVERIFY2(e.message().contains(QFileInfo(fileName).fileName()),
                     qPrintable(e.message()));
        }
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier export"));
        earlier.close();
        const QStringList partial =
            QDir(m_dir.path()).entryList({QStringLiteral(".render-*")}, QDir::Files | QDir::Hidden);
        QVERIFY(partial.isEmpty());
    }

    void missingSourceFails()
    {
        QVERIFY_THROWS_EXCEPTION(QuiltraError,
                                 renderEditedAudio(audio(QStringLiteral("none.wav")), {},
                                                   ExportFormat::Wav, path(QStringLiteral("x.wav")),
                                                   std::nullopt, {}, 1.0, m_audio));
        QVERIFY(!QFile::exists(path(QStringLiteral("x.wav"))));
    }

    void m4aIsAacAt192Kbits()
    {
        const QString out = path(QStringLiteral("noise.m4a"));
        renderEditedAudio(audio(QStringLiteral("noise.wav")), {block(0, 10)}, ExportFormat::M4a,
                          out, std::nullopt, {}, 1.0, m_audio);
        QCOMPARE(probe(out, QStringLiteral("codec_name")), QStringLiteral("aac"));
        const double rate = probe(out, QStringLiteral("bit_rate")).toDouble();
        QVERIFY2(rate > 175000 && rate < 210000, qPrintable(QString::number(rate)));
        QCOMPARE(AudioFileReader(out).frameCount(), 480000);
    }

    void editedDurationCountsKeptBlocks()
    {
        TranscriptBlock deleted = block(0, 5);
        deleted.isDeleted = true;
        QCOMPARE(editedDuration({block(0, 1.5), deleted, block(3, 2), block(4, 4.005)}), 1.505);
        QCOMPARE(editedDuration({}), 0.0);
    }

    void exportFormatTexts()
    {
        QCOMPARE(enumText(ExportFormat::Wav), QStringLiteral("wav"));
        QCOMPARE(enumFromText<ExportFormat>(QStringLiteral("m4a")), ExportFormat::M4a);
        QVERIFY(!enumFromText<ExportFormat>(QStringLiteral("mp3")));
        QCOMPARE(enumCases<ExportFormat>(), (QList<ExportFormat>{ExportFormat::Wav, ExportFormat::M4a}));
    }
};

QUILTRA_TEST_MAIN(TestEditedAudioRenderer)
#include "tst_EditedAudioRenderer.moc"
