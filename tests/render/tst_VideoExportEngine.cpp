#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "platform/media/VideoReader.h"
#include "render/VideoExportEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <mutex>

using namespace VideoExportEngine;

namespace
{

// A movie of one colour (H.264), optionally stored turned by a display matrix.
bool colourMovie(const QString& path, const QString& colour, int w, int h, double seconds,
    const QString& rotate = QString())
{
    QStringList args { "-v", "error", "-y", "-f", "lavfi", "-i",
        QStringLiteral("color=c=%1:s=%2x%3:r=30:d=%4").arg(colour).arg(w).arg(h).arg(seconds),
        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p" };
    if (rotate.isEmpty())
        return fixtures::run(QStringLiteral("ffmpeg"), args << path);
    // ffmpeg 5.1 writes the display matrix only when copying; "rotate=N" turns N
    // degrees counter-clockwise.
    const QString plain = path + QStringLiteral(".plain.mp4");
    return fixtures::run(QStringLiteral("ffmpeg"), args << plain)
        && fixtures::run(QStringLiteral("ffmpeg"),
            { "-v", "error", "-y", "-i", plain, "-c", "copy", "-metadata:s:v",
                QStringLiteral("rotate=") + rotate, path });
}

// Moving noise, so that the encoder spends its whole bit rate.
bool noiseMovie(const QString& path, int w, int h, double seconds)
{
    return fixtures::run(QStringLiteral("ffmpeg"),
        { "-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("testsrc2=s=%1x%2:r=30:d=%3,noise=alls=12:allf=t")
                .arg(w)
                .arg(h)
                .arg(seconds),
            "-c:v", "libx264", "-preset", "ultrafast", "-qp", "10", "-pix_fmt", "yuv420p", path });
}

bool noiseMix(const QString& path, double seconds, int rate = 44100)
{
    return fixtures::run(QStringLiteral("ffmpeg"),
        { "-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("anoisesrc=d=%1:c=pink:r=%2:a=0.3").arg(seconds).arg(rate), "-ac", "2",
            "-c:a", "pcm_s24le", path });
}

// A movie whose sound is silent but for one hand clap (a decaying noise burst).
bool clapMovie(const QString& path, double clapAt, double seconds)
{
    const QString clap = QStringLiteral(
        "aevalsrc='if(gte(t,%1)*lt(t,%1+0.08),(random(0)*2-1)*0.9*exp(-(t-%1)*60),0)':s=96000:d=%2")
                             .arg(clapAt)
                             .arg(seconds);
    return fixtures::run(QStringLiteral("ffmpeg"),
        { "-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("color=c=gray:s=64x48:r=30:d=%1").arg(seconds), "-f", "lavfi", "-i",
            clap, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
            "-b:a", "256k", "-shortest", path });
}

QJsonObject probe(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
        { "-v", "error", "-show_streams", "-show_format", "-of", "json", path });
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QJsonObject stream(const QJsonObject& probed, const QString& type)
{
    for (const QJsonValue& s : probed.value(QStringLiteral("streams")).toArray())
        if (s.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return s.toObject();
    return {};
}

double number(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString().toDouble();
}

TranscriptBlock block(double start, double end, BlockKind kind = BlockKind::Speech,
    bool deleted = false, const QString& text = QStringLiteral("こんにちは"))
{
    TranscriptBlock b;
    b.start = start;
    b.end = end;
    b.kind = kind;
    b.isDeleted = deleted;
    b.text = text;
    return b;
}

QColor pixel(const QString& movie, double t, int x, int y)
{
    media::VideoReader reader(movie);
    return QColor(reader.frameAt(t).pixel(x, y));
}

bool near(const QColor& a, const QColor& b, int tolerance = 28)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor& c)
{
    return QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// Progress as a caller sees it, from the export's thread.
struct ProgressLog {
    std::mutex lock;
    QList<double> values;
    std::function<void(double)> callback()
    {
        return [this](double v) {
            const std::lock_guard<std::mutex> guard(lock);
            values.append(v);
        };
    }
};

} // namespace

class TestVideoExportEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(colourMovie(path("red.mp4"), "red", 320, 180, 4));
        QVERIFY(noiseMix(path("mix2.wav"), 2));
    }

    void cutsTheMovieAlongTheKeptBlocks()
    {
        ExportRequest r = request(path("red.mp4"), path("mix2.wav"), path("main.mp4"));
        r.blocks = { block(0, 1), block(1, 2, BlockKind::Speech, true),
            block(2, 3, BlockKind::Sound), block(3, 3.005) };
        r.options.resolution = VideoExportOptions::Resolution::P720;
        r.design.telop.enabled = false;
        ProgressLog progress;
        r.onProgress = progress.callback();
        exportVideo(r);

        const QJsonObject probed = probe(r.to);
        const QJsonObject video = stream(probed, QStringLiteral("video"));
        const QJsonObject audio = stream(probed, QStringLiteral("audio"));
        QCOMPARE(video.value("codec_name").toString(), QStringLiteral("h264"));
        QCOMPARE(video.value("width").toInt(), 1280);
        QCOMPARE(video.value("height").toInt(), 720);
        QCOMPARE(video.value("avg_frame_rate").toString(), QStringLiteral("30/1"));
        QCOMPARE(audio.value("codec_name").toString(), QStringLiteral("aac"));
        QCOMPARE(audio.value("sample_rate").toString(), QStringLiteral("48000"));
        QCOMPARE(audio.value("channels").toInt(), 2);
        QVERIFY2(std::abs(number(audio, "bit_rate") - 128000) < 25000,
            qPrintable(audio.value("bit_rate").toString()));
        const double duration = number(probed.value("format").toObject(), "duration");
        QVERIFY2(std::abs(duration - 2.0) < 0.1, qPrintable(QString::number(duration)));

        QVERIFY(near(pixel(r.to, 0.5, 640, 360), Qt::red));
        QVERIFY(near(pixel(r.to, 1.5, 640, 360), Qt::black));

        QVERIFY(!progress.values.isEmpty());
        for (qsizetype i = 1; i < progress.values.size(); ++i)
            QVERIFY(progress.values[i] >= progress.values[i - 1]);
        QVERIFY(*std::max_element(progress.values.cbegin(), progress.values.cend()) <= 1.0);
        QCOMPARE(progress.values.last(), 1.0);
        QVERIFY(leftovers().isEmpty());
    }

    void encodesAtTheChosenRate_data()
    {
        QTest::addColumn<bool>("hevc");
        QTest::addColumn<double>("bitRate");
        QTest::newRow("p1080 standard h264") << false << 5e6;
        QTest::newRow("p1080 standard hevc") << true << 3e6;
    }
    void encodesAtTheChosenRate()
    {
        QFETCH(bool, hevc);
        QFETCH(double, bitRate);
        if (!QFile::exists(path("noise.mp4")))
            QVERIFY(noiseMovie(path("noise.mp4"), 1920, 1080, 4));
        ExportRequest r = request(path("noise.mp4"), path("mix2.wav"), path("rate.mp4"));
        r.blocks = { block(0, 4, BlockKind::Silence) };
        r.options.codec = hevc ? VideoExportOptions::Codec::Hevc : VideoExportOptions::Codec::H264;
        exportVideo(r);

        const QJsonObject video = stream(probe(r.to), QStringLiteral("video"));
        QCOMPARE(video.value("width").toInt(), 1920);
        QCOMPARE(video.value("height").toInt(), 1080);
        QCOMPARE(video.value("codec_tag_string").toString(),
            hevc ? QStringLiteral("hvc1") : QStringLiteral("avc1"));
        const double rate = number(video, "bit_rate");
        QVERIFY2(std::abs(rate - bitRate) < 0.3 * bitRate, qPrintable(QString::number(rate)));

        QProcess p;
        p.start(QStringLiteral("ffprobe"),
            { "-v", "error", "-select_streams", "v", "-show_entries", "frame=key_frame", "-of",
                "csv=p=0", r.to });
        p.waitForFinished(60000);
        const QStringList keys
            = QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(keys.size(), 120);
        int sinceKey = 0;
        for (const QString& key : keys) {
            sinceKey = key.trimmed() == QStringLiteral("1") ? 0 : sinceKey + 1;
            QVERIFY(sinceKey < 60);
        }
    }

    void containsAndBlendsOverlays_data()
    {
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QColor>("overlayCentre");
        QTest::newRow("half") << 0.5 << QColor(128, 0, 128);
        QTest::newRow("0.9995 is opaque") << 0.9995 << QColor(0, 0, 255);
    }
    void containsAndBlendsOverlays()
    {
        QFETCH(double, opacity);
        QFETCH(QColor, overlayCentre);
        if (!QFile::exists(path("blue.mp4")))
            QVERIFY(colourMovie(path("blue.mp4"), "blue", 160, 160, 2));
        ExportRequest r = request(path("red.mp4"), path("mix2.wav"), path("square.mp4"));
        r.blocks = { block(0, 1, BlockKind::Silence) };
        r.options.aspect = VideoExportOptions::Aspect::Square;
        r.options.resolution = VideoExportOptions::Resolution::P720;
        r.design.video.contain = true;
        LayerPlacement wipe;
        wipe.dest = { 0.0, 0.0, 0.25, 0.25 };
        r.assets.videoOverlaySources = { { path("blue.mp4"), 0, wipe, opacity, 0 } };
        exportVideo(r);

        QCOMPARE(stream(probe(r.to), QStringLiteral("video")).value("width").toInt(), 720);
        // 16:9 in a square: 405 px of red between black bands.
        QVERIFY(near(pixel(r.to, 0.5, 360, 360), Qt::red));
        QVERIFY(near(pixel(r.to, 0.5, 360, 100), Qt::black));
        QVERIFY(near(pixel(r.to, 0.5, 360, 620), Qt::black));
        // The overlay's corner lies over a black band.
        const QColor corner = pixel(r.to, 0.5, 90, 90);
        const QColor wantCorner = opacity < 0.999 ? QColor(0, 0, 128) : QColor(0, 0, 255);
        QVERIFY2(near(corner, wantCorner), qPrintable(describe(corner)));
        Q_UNUSED(overlayCentre);
    }

    void leadsAndOffsets_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<QColor>("early");
        QTest::addColumn<QColor>("late");
        QTest::newRow("offset -5 never reaches the movie")
            << -5.0 << QColor(Qt::black) << QColor(Qt::black);
        QTest::newRow("a lead of 0.5 s") << -0.5 << QColor(Qt::black) << QColor(Qt::red);
        QTest::newRow("in step") << 0.0 << QColor(Qt::red) << QColor(Qt::red);
    }
    void leadsAndOffsets()
    {
        QFETCH(double, offset);
        QFETCH(QColor, early);
        QFETCH(QColor, late);
        ExportRequest r = request(path("red.mp4"), path("mix2.wav"), path("lead.mp4"));
        r.blocks = { block(0, 1, BlockKind::Silence) };
        r.videoOffset = offset;
        r.options.resolution = VideoExportOptions::Resolution::P720;
        exportVideo(r);
        QVERIFY(near(pixel(r.to, 0.25, 640, 360), early));
        QVERIFY(near(pixel(r.to, 0.75, 640, 360), late));
    }

    void timelineRules_data()
    {
        QTest::addColumn<TranscriptBlockList>("blocks");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<QList<double>>("sources"); // -1: empty
        QTest::newRow("deleted and tiny blocks take no time") << TranscriptBlockList {
            block(0, 1), block(1, 2, BlockKind::Speech, true), block(2, 2.01), block(3, 4)
        } << 0.0 << QList<double> { 0.5, 1.5, 2.5 } << QList<double> { 0.5, 3.5, -1 };
        QTest::newRow("sound blocks are empty")
            << TranscriptBlockList { block(0, 1, BlockKind::Sound) } << 0.0 << QList<double> { 0.5 }
            << QList<double> { -1 };
        QTest::newRow("block past the movie's end")
            << TranscriptBlockList { block(4, 5) } << 0.0 << QList<double> { 0.5 }
            << QList<double> { -1 };
        QTest::newRow("tail after the movie")
            << TranscriptBlockList { block(3, 5) } << 0.0 << QList<double> { 0.5, 1.5 }
            << QList<double> { 3.5, -1 };
        QTest::newRow("lead of 0.005 s is not filled")
            << TranscriptBlockList { block(0, 1) } << -0.005 << QList<double> { 0.003, 0.5 }
            << QList<double> { -1, 0.495 };
        QTest::newRow("positive offset") << TranscriptBlockList { block(0, 1) } << 2.0
                                         << QList<double> { 0.5 } << QList<double> { 2.5 };
    }
    void timelineRules()
    {
        QFETCH(TranscriptBlockList, blocks);
        QFETCH(double, offset);
        QFETCH(QList<double>, times);
        QFETCH(QList<double>, sources);
        const VideoTimeline track
            = buildVideoTimeline(blocks, editTimeline(blocks, 48000), 48000, offset, 4.0);
        for (qsizetype i = 0; i < times.size(); ++i) {
            const std::optional<double> at = track.sourceTime(times[i]);
            if (sources[i] < 0)
                QVERIFY2(!at, qPrintable(QString::number(times[i])));
            else
                QVERIFY2(at && std::abs(*at - sources[i]) < 0.002,
                    qPrintable(QString::number(times[i])));
        }
    }

    void portraitCameraInALandscapeExport_data()
    {
        QTest::addColumn<QString>("movie");
        QTest::addColumn<bool>("fit");
        QTest::newRow("stored portrait, fit") << QStringLiteral("portrait.mp4") << true;
        QTest::newRow("stored portrait, fill") << QStringLiteral("portrait.mp4") << false;
        QTest::newRow("turned landscape, fit") << QStringLiteral("turned.mp4") << true;
        QTest::newRow("turned landscape, fill") << QStringLiteral("turned.mp4") << false;
    }
    void portraitCameraInALandscapeExport()
    {
        QFETCH(QString, movie);
        QFETCH(bool, fit);
        if (!QFile::exists(path("portrait.mp4"))) {
            QVERIFY(colourMovie(path("portrait.mp4"), "red", 270, 480, 1));
            QVERIFY(colourMovie(path("turned.mp4"), "red", 480, 270, 1, QStringLiteral("270")));
        }
        ExportRequest r = request(path(movie), path("mix2.wav"), path("portrait-out.mp4"));
        r.blocks = { block(0, 0.5, BlockKind::Silence) };
        r.options.layout = fit ? VideoExportOptions::Layout::Fit : VideoExportOptions::Layout::Fill;
        const ExportPlan plan = planExport(r);
        QVERIFY(!plan.customPath);
        exportVideo(r);
        // Fit: 1080 × 1920 scaled by 0.5625 is 607.5 px wide, centred (656.25…1263.75).
        const QColor black(Qt::black);
        const QColor red(Qt::red);
        QVERIFY(near(pixel(r.to, 0.2, 670, 540), red));
        QVERIFY(near(pixel(r.to, 0.2, 1250, 540), red));
        QVERIFY(near(pixel(r.to, 0.2, 640, 540), fit ? black : red));
        QVERIFY(near(pixel(r.to, 0.2, 1280, 540), fit ? black : red));
        QVERIFY(near(pixel(r.to, 0.2, 5, 540), fit ? black : red));
    }

    void estimatesTheCameraOffset()
    {
        QVERIFY(clapMovie(path("clap.mp4"), 5.0027, 8));
        const std::optional<double> offset = estimateOffset(path("clap.mp4"), { 12.0, 3.5 });
        QVERIFY(offset);
        QVERIFY2(std::abs(*offset - 1.5) < 0.011, qPrintable(QString::number(*offset)));
        QVERIFY(!estimateOffset(path("clap.mp4"), {}));
        QVERIFY(!estimateOffset(path("red.mp4"), { 1.0 })); // no sound at all
        QVERIFY(tempLeftovers().isEmpty());
    }

    void failuresLeaveNoPartialFile_data()
    {
        QTest::addColumn<QString>("movie");
        QTest::addColumn<QString>("mix");
        QTest::addColumn<QString>("message");
        QTest::newRow("movie without video")
            << QStringLiteral("mix2.wav") << QStringLiteral("mix2.wav")
            << QStringLiteral("動画トラックが見つかりません");
        QTest::newRow("mix that cannot be read")
            << QStringLiteral("red.mp4") << QStringLiteral("missing.wav")
            << QStringLiteral("動画の書き出しに失敗: ");
    }
    void failuresLeaveNoPartialFile()
    {
        QFETCH(QString, movie);
        QFETCH(QString, mix);
        QFETCH(QString, message);
        const QString to = path("kept.mp4");
        {
            QFile earlier(to);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier export");
        }
        ExportRequest r = request(path(movie), path(mix), to);
        r.blocks = { block(0, 1) };
        try {
            exportVideo(r);
            QFAIL("the export succeeded");
        } catch (const QuiltraError& e) {
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
        QFile earlier(to);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier export"));
        QVERIFY(leftovers().isEmpty());
    }

    void planCollectsCaptionsTopicsAndFocus()
    {
        ExportRequest r = request(path("red.mp4"), path("mix2.wav"), path("plan.mp4"));
        TranscriptBlock first = block(10, 12, BlockKind::Speech, false, QStringLiteral("  \n "));
        TranscriptBlock second
            = block(12, 15, BlockKind::Speech, false, QStringLiteral(" 本編です "));
        second.speaker = QStringLiteral("A");
        TranscriptBlock third = block(15, 16, BlockKind::Sound);
        r.blocks = { first, second, third };
        BlockGroup opening;
        opening.title = QStringLiteral("オープニング");
        opening.blockIDs = { first.id };
        BlockGroup main;
        main.title = QStringLiteral("本編");
        main.blockIDs = { third.id };
        r.groups = { opening, main };
        r.design.topicTitle.enabled = true;
        r.design.topicTitle.alwaysOn = true;
        FocusRegion region;
        region.speaker = QStringLiteral("A");
        region.rect = { 0.1, 0.2, 0.5, 0.5 };
        region.faceTrack = QList<FocusKeyframe> { { 11.4, 0.2, 0.3 }, { 11.6, 0.3, 0.4 },
            { 12.6, 0.4, 0.5 }, { 15.6, 0.6, 0.7 } };
        r.design.focusRegions = { region };
        r.design.focusMode = FocusMode::Auto;

        const ExportPlan plan = planExport(r);
        QVERIFY(plan.customPath);
        QCOMPARE(plan.timelineLength, 6.0);
        QCOMPARE(plan.captionCues.size(), 1);
        QCOMPARE(plan.captionCues[0].text, QStringLiteral("本編です"));
        QCOMPARE(plan.captionCues[0].start, 2.0);
        QCOMPARE(plan.topicCues.size(), 2);
        // Captions first, then the titles: the first lasts to the next, the last to the end.
        QCOMPARE(plan.captions.size(), 3);
        QCOMPARE(plan.captions[1].text, QStringLiteral("オープニング"));
        QCOMPARE(plan.captions[1].end, 5.0);
        QCOMPARE(plan.captions[2].end, 6.0);
        // Focus: the speaker's region with keyframes up to 0.5 s around the block.
        const auto& segments = plan.instruction.focusSegments;
        QCOMPARE(segments.size(), 3);
        QCOMPARE(segments[0].crop, r.design.video.crop);
        QCOMPARE(segments[1].crop, region.rect);
        QCOMPARE(segments[1].track.size(), 2);
        QVERIFY(std::abs(segments[1].track[0].t - 1.6) < 1e-9);
        QCOMPARE(segments[1].trackID, 0);
    }

    void emptyDesignTakesThePlainPath()
    {
        ExportRequest r = request(path("red.mp4"), path("mix2.wav"), path("plain.mp4"));
        r.blocks = { block(0, 1) };
        r.options.captions = false;
        QVERIFY(!planExport(r).customPath);
        r.options.captions = true;
        QVERIFY(planExport(r).customPath);
        r.design.telop.enabled = false;
        QVERIFY(!planExport(r).customPath);
        // An overlay that cannot be read adds no track and no layer.
        r.assets.videoOverlaySources = { { path("mix2.wav"), 0, {}, 1, 0 } };
        const ExportPlan plan = planExport(r);
        QVERIFY(!plan.customPath);
        QCOMPARE(plan.tracks.size(), 1);
    }

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    ExportRequest request(const QString& movie, const QString& mix, const QString& to) const
    {
        ExportRequest r;
        r.videoPath = movie;
        r.mixedAudioPath = mix;
        r.to = to;
        r.composeThreads = 2;
        return r;
    }

    QStringList leftovers() const
    {
        return QDir(m_dir.path())
            .entryList({ QStringLiteral("*.part") }, QDir::Files | QDir::Hidden);
    }

    static QStringList tempLeftovers()
    {
        return QDir(AppPaths::temporaryFolder())
            .entryList({ QStringLiteral("video-audio-*") }, QDir::Files);
    }

    QTemporaryDir m_dir;
};

QUILTRA_TEST_MAIN(TestVideoExportEngine)
#include "tst_VideoExportEngine.moc"
