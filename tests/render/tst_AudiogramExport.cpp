#include "platform/AppPaths.h"
#include "platform/AudioFileReader.h"
#include "platform/QuiltraError.h"
#include "render/AudiogramExport.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

using namespace Audiogram;

namespace
{

struct Probe {
    QString videoCodec;
    int width = 0;
    int height = 0;
    int frames = 0;
    QString audioCodec;
    int sampleRate = 0;
    int channels = 0;
};

Probe probe(const QString& path)
{
    Probe r;
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
        { "-v", "error", "-count_frames", "-show_entries",
            "stream=codec_type,codec_name,width,height,nb_read_frames,sample_rate,channels", "-of",
            "default=nw=1", path });
    p.waitForFinished(60000);
    QString type;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        const QString key = line.section('=', 0, 0);
        const QString value = line.section('=', 1);
        if (key == QStringLiteral("codec_name"))
            type = value;
        if (key == QStringLiteral("codec_type")) {
            if (value == QStringLiteral("video"))
                r.videoCodec = type;
            else
                r.audioCodec = type;
        }
        if (key == QStringLiteral("width"))
            r.width = value.toInt();
        if (key == QStringLiteral("height"))
            r.height = value.toInt();
        if (key == QStringLiteral("nb_read_frames") && value.toInt() > 0 && r.frames == 0)
            r.frames = value.toInt();
        if (key == QStringLiteral("sample_rate") && value.toInt() > 0)
            r.sampleRate = value.toInt();
        if (key == QStringLiteral("channels") && value.toInt() > 0)
            r.channels = value.toInt();
    }
    return r;
}

// Peak of the first channel between two times.
float peakBetween(const QString& path, double from, double to)
{
    AudioFileReader reader(path);
    const qint64 a = qint64(from * reader.sampleRate());
    const qint64 b = std::min(reader.frameCount(), qint64(to * reader.sampleRate()));
    std::vector<std::vector<float>> data(
        size_t(reader.channelCount()), std::vector<float>(size_t(std::max<qint64>(1, b - a))));
    std::vector<float*> ptrs;
    for (auto& d : data)
        ptrs.push_back(d.data());
    reader.seek(a);
    const qint64 got = reader.read(ptrs.data(), b - a);
    float peak = 0;
    for (qint64 i = 0; i < got; ++i)
        peak = std::max(peak, std::abs(data[0][size_t(i)]));
    return peak;
}

double soundSeconds(const QString& path)
{
    AudioFileReader reader(path);
    return double(reader.frameCount()) / reader.sampleRate();
}

QStringList leftovers()
{
    return QDir(AppPaths::temporaryFolder())
        .entryList({ QStringLiteral("audiogram-video-*") }, QDir::Files | QDir::Hidden);
}

} // namespace

class tst_AudiogramExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_video;

    QString tone(const QString& name, double seconds, int rate = 48000, int channels = 1)
    {
        const QString path = m_dir.filePath(name);
        return fixtures::tone(path, seconds, 440, rate, channels, 0.5) ? path : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_video = m_dir.filePath(QStringLiteral("silent.mp4"));
        QVERIFY(fixtures::video(m_video, 4.0, 320, 240, false));
    }

    // Muxing.

    void soundIsCutToThePictures_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("5 s under 4 s") << 5.0 << 48000 << 1;
        QTest::newRow("3 s under 4 s") << 3.0 << 48000 << 1;
        QTest::newRow("44.1 kHz stereo") << 5.0 << 44100 << 2;
    }

    void soundIsCutToThePictures()
    {
        QFETCH(double, seconds);
        QFETCH(int, rate);
        QFETCH(int, channels);
        const QString audio
            = tone(QStringLiteral("tone-%1-%2-%3.wav").arg(seconds).arg(rate).arg(channels),
                seconds, rate, channels);
        QVERIFY(!audio.isEmpty());
        const QString out
            = m_dir.filePath(QStringLiteral("muxed-%1.mp4").arg(QTest::currentDataTag()));
        QList<double> progress;
        mux(m_video, audio, out, [&](double p) { progress.append(p); });

        const Probe info = probe(out);
        QCOMPARE(info.videoCodec, QStringLiteral("h264"));
        QCOMPARE(info.frames, 120);
        QCOMPARE(info.audioCodec, QStringLiteral("aac"));
        QCOMPARE(info.sampleRate, 48000);
        QCOMPARE(info.channels, 2);
        QVERIFY2(
            qAbs(soundSeconds(out) - 4.0) < 0.03, qPrintable(QString::number(soundSeconds(out))));
        QVERIFY(peakBetween(out, 0.5, std::min(seconds, 4.0) - 0.2) > 0.3);
        if (seconds < 4.0)
            QVERIFY(peakBetween(out, seconds + 0.1, 3.95) < 0.01);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.first(), 0.0);
        for (double p : progress)
            QVERIFY(p >= 0 && p < 1);
    }

    void theMovieIndexComesFirst()
    {
        const QString audio = tone(QStringLiteral("tone-fast.wav"), 2.0);
        const QString out = m_dir.filePath(QStringLiteral("fast.mp4"));
        mux(m_video, audio, out);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(4096);
        QVERIFY(head.indexOf("moov") >= 0);
        QVERIFY(head.indexOf("moov") < head.indexOf("mdat") || head.indexOf("mdat") < 0);
    }

    void anEarlierFileIsReplaced()
    {
        const QString audio = tone(QStringLiteral("tone-replace.wav"), 2.0);
        const QString out = m_dir.filePath(QStringLiteral("replace.mp4"));
        {
            QFile old(out);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        mux(m_video, audio, out);
        QCOMPARE(probe(out).frames, 120);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("a file without pictures")
            << "tone"
            << "tone"
            << "Audiogram" << 8 << "映像トラックを合成できません";
        QTest::newRow("sound that cannot be carried") << "video"
                                                      << "video"
                                                      << "Audiogram" << 4 << "合成に失敗しました";
        QTest::newRow("not media at all") << "junk"
                                          << "tone"
                                          << "Media" << 1 << "";
    }

    void failures()
    {
        QFETCH(QString, video);
        QFETCH(QString, audio);
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(QString, text);
        const QString junk = m_dir.filePath(QStringLiteral("junk.mp4"));
        {
            QFile f(junk);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(5000, 'x'));
        }
        const QString sound = tone(QStringLiteral("tone-fail.wav"), 2.0);
        const auto pick = [&](const QString& which) {
            return which == QStringLiteral("tone") ? sound
                : which == QStringLiteral("video") ? m_video
                                                   : junk;
        };
        const QString out = m_dir.filePath(QStringLiteral("failed.mp4"));
        try {
            mux(pick(video), pick(audio), out);
            QFAIL("the mux succeeded");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.domain(), domain);
            QCOMPARE(e.code(), code);
            if (!text.isEmpty())
                QCOMPARE(e.message(), text);
        }
        QVERIFY(!QFile::exists(out));
        QCOMPARE(
            QDir(m_dir.path()).entryList({ QStringLiteral(".*part*") }, QDir::Files | QDir::Hidden),
            QStringList());
    }

    // The whole export.

    void exportsAPortraitMovieWithSound()
    {
        const QString audio = tone(QStringLiteral("excerpt.wav"), 2.0);
        const QString out = m_dir.filePath(QStringLiteral("short.mp4"));
        QList<double> progress;
        exportAudiogram(audio, out, QStringLiteral("番組"), TelopStyle(),
            { { QStringLiteral("こんにちは"), 0, 1.5 } }, [&](double p) { progress.append(p); });
        const Probe info = probe(out);
        QCOMPARE(info.videoCodec, QStringLiteral("h264"));
        QCOMPARE(info.width, 1080);
        QCOMPARE(info.height, 1920);
        QCOMPARE(info.frames, 60);
        QCOMPARE(info.audioCodec, QStringLiteral("aac"));
        QVERIFY(qAbs(soundSeconds(out) - 2.0) < 0.03);
        QCOMPARE(leftovers(), QStringList());
        // Rendering below 0.7, then muxing from 0.7, never falling, never 1.
        QVERIFY(progress.size() >= 5);
        QCOMPARE(progress.first(), 0.0);
        QVERIFY(progress.contains(0.7));
        for (qsizetype i = 1; i < progress.size(); ++i)
            QVERIFY(progress[i] >= progress[i - 1]);
        QVERIFY(progress.last() < 1.0);
    }

    void aTooShortSoundFailsBeforeRendering()
    {
        const QString audio = tone(QStringLiteral("blip.wav"), 0.08);
        const QString out = m_dir.filePath(QStringLiteral("blip.mp4"));
        bool called = false;
        try {
            exportAudiogram(
                audio, out, QString(), TelopStyle(), {}, [&](double) { called = true; });
            QFAIL("a 0.08 s sound was exported");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.domain(), QStringLiteral("Audiogram"));
            QCOMPARE(e.code(), 1);
            QCOMPARE(e.message(), QStringLiteral("音声が短すぎます"));
        }
        QVERIFY(!called);
        QVERIFY(!QFile::exists(out));
        QCOMPARE(leftovers(), QStringList());
    }

    void aFailedMuxLeavesNoTemporaryMovie()
    {
        // Rendered, then the final file cannot be started in a missing folder.
        const QString audio = tone(QStringLiteral("excerpt-lost.wav"), 0.5);
        const QString out = m_dir.filePath(QStringLiteral("missing/short.mp4"));
        try {
            exportAudiogram(audio, out, QString(), TelopStyle(), {});
            QFAIL("exported into a missing folder");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.domain(), QStringLiteral("Audiogram"));
            QCOMPARE(e.code(), 9);
        }
        QCOMPARE(leftovers(), QStringList());
    }
};

QUILTRA_TEST_MAIN(tst_AudiogramExport)
#include "tst_AudiogramExport.moc"
