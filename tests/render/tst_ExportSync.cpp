#include "audio/EditedAudioRenderer.h"
#include "render/VideoExportEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <vector>

using namespace VideoExportEngine;

namespace
{

constexpr double kMovieSeconds = 40;
constexpr double kSoundLate = 0.1; // the sound starts this long after the picture
constexpr int kBlocks = 2000;

QByteArray output(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// The start time of a movie's first stream of a type, as FFmpeg reads it.
double startTime(const QString& movie, const QString& type)
{
    const QJsonObject probed = QJsonDocument::fromJson(
        output(QStringLiteral("ffprobe"), { "-v", "error", "-show_streams", "-of", "json", movie }))
                                   .object();
    for (const QJsonValue& s : probed.value(QStringLiteral("streams")).toArray())
        if (s.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return s.toObject().value(QStringLiteral("start_time")).toString().toDouble();
    return std::nan("");
}

// Times at which a signal rises after at least half a second below its threshold.
QList<double> onsets(const std::vector<float>& values, double rate, double start, float threshold)
{
    QList<double> found;
    double quietSince = -1e9;
    bool above = false;
    for (size_t i = 0; i < values.size(); ++i) {
        const double t = start + double(i) / rate;
        if (values[i] > threshold) {
            if (!above && t - quietSince >= 0.5)
                found.append(t);
            above = true;
        } else {
            if (above)
                quietSince = t;
            above = false;
        }
    }
    return found;
}

// Flash onsets of the movie's picture: mean brightness of each frame, timed from the
// stream's start at 30 frames a second.
QList<double> flashes(const QString& movie)
{
    const QByteArray raw = output(QStringLiteral("ffmpeg"),
        { "-v", "error", "-i", movie, "-an", "-vf", "scale=16:9,format=gray", "-vsync",
            "passthrough", "-f", "rawvideo", "-" });
    std::vector<float> means;
    for (qsizetype at = 0; at + 144 <= raw.size(); at += 144) {
        double sum = 0;
        for (qsizetype k = 0; k < 144; ++k)
            sum += uchar(raw.at(at + k));
        means.push_back(float(sum / 144));
    }
    return onsets(means, 30, startTime(movie, QStringLiteral("video")), 128);
}

// Beep onsets of the movie's sound, timed from the stream's start.
QList<double> beeps(const QString& movie)
{
    const QByteArray raw = output(QStringLiteral("ffmpeg"),
        { "-v", "error", "-i", movie, "-vn", "-ac", "1", "-ar", "48000", "-f", "f32le", "-" });
    std::vector<float> samples(size_t(raw.size()) / sizeof(float));
    std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
    for (float& s : samples)
        s = std::abs(s);
    return onsets(samples, 48000, startTime(movie, QStringLiteral("audio")), 0.2f);
}

} // namespace

class TestExportSync : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // A flash and a beep every 2 s, the sound starting 0.1 s after the picture, cut into
    // 2,000 blocks of uneven length with some deleted and one running past the movie's
    // end: every beep of the export still starts within a frame of its flash.
    void soundKeepsStepWithPicture()
    {
        const QString movie = path("camera.mp4");
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
            { "-v", "error", "-y", "-f", "lavfi", "-i",
                QStringLiteral("color=c=black:s=160x90:r=30:d=%1,drawbox=x=0:y=0:w=160:h=90:"
                               "color=white:t=fill:enable='lt(mod(t,2),0.1)'")
                    .arg(kMovieSeconds),
                "-itsoffset", QString::number(kSoundLate), "-f", "lavfi", "-i",
                QStringLiteral("aevalsrc='if(lt(mod(t+%1,2),0.1),0.8*sin(2*PI*1000*t),0)':"
                               "s=44100:d=%2")
                    .arg(kSoundLate)
                    .arg(kMovieSeconds - kSoundLate),
                "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                "yuv420p", "-c:a", "aac", "-b:a", "128k", movie }));
        QVERIFY(startTime(movie, QStringLiteral("audio")) > 0.05);
        // The source is in step: each beep starts with its flash (the flash at 0 s has
        // no sound yet).
        const QList<double> sourceFlashes = flashes(movie);
        const QList<double> sourceBeeps = beeps(movie);
        QCOMPARE(sourceFlashes.size(), int(kMovieSeconds / 2));
        QCOMPARE(sourceBeeps.size(), sourceFlashes.size() - 1);
        QVERIFY(inStep(sourceBeeps, sourceFlashes));

        // Uneven lengths from 12 to 28 ms, scaled to the movie; every ninth deleted.
        TranscriptBlockList blocks;
        std::vector<double> lengths;
        double sum = 0;
        for (int i = 0; i < kBlocks; ++i) {
            const double golden = std::fmod(i * 0.6180339887, 1.0);
            lengths.push_back(0.012 + 0.016 * golden);
            sum += lengths.back();
        }
        double at = 0;
        for (int i = 0; i < kBlocks; ++i) {
            TranscriptBlock b;
            b.kind = BlockKind::Speech;
            b.start = at;
            at += lengths[size_t(i)] * (kMovieSeconds - 0.05) / sum;
            b.end = at;
            b.isDeleted = i % 9 == 4;
            blocks.append(b);
        }
        // A block replayed from the end runs 0.3 s past both streams: picture and
        // sound both keep its whole length.
        TranscriptBlock late;
        late.kind = BlockKind::Speech;
        late.start = kMovieSeconds - 0.2;
        late.end = kMovieSeconds + 0.3;
        blocks.insert(kBlocks / 2, late);

        const QString mix = path("mix.wav");
        renderEditedAudio(
            movie, blocks, ExportFormat::Wav, mix, std::nullopt, {}, 1.0, std::nullopt);
        ExportRequest r;
        r.videoPath = movie;
        r.mixedAudioPath = mix;
        r.blocks = blocks;
        r.to = path("edited.mp4");
        r.composeThreads = 2;
        r.options.resolution = VideoExportOptions::Resolution::P720;
        r.design.telop.enabled = false;
        exportVideo(r);

        const QList<double> shown = flashes(r.to);
        const QList<double> heard = beeps(r.to);
        QCOMPARE(shown.size(), sourceFlashes.size());
        QCOMPARE(heard.size(), sourceBeeps.size());
        QVERIFY(inStep(heard, shown));
    }

private:
    // Every beep starts within a frame of a flash of its own.
    static bool inStep(const QList<double>& heard, const QList<double>& shown)
    {
        bool ok = true;
        QList<double> taken;
        for (double beep : heard) {
            double nearest = 1e9;
            for (double flash : shown)
                if (std::abs(flash - beep) < std::abs(nearest - beep))
                    nearest = flash;
            if (std::abs(nearest - beep) > 1.0 / 30 || taken.contains(nearest)) {
                qWarning("beep at %.4f s, nearest flash at %.4f s", beep, nearest);
                ok = false;
            }
            taken.append(nearest);
        }
        return ok;
    }
};

QUILTRA_TEST_MAIN(TestExportSync)

#include "tst_ExportSync.moc"
