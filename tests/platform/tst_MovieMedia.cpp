#include "platform/QuiltraError.h"
#include "platform/media/FFmpegScaler.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/VideoReader.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

#include <cmath>

namespace
{

// Frame i of the counting movie is grey level 8 × (i mod 30).
int levelOf(qint64 frame)
{
    return int(8 * (frame % 30));
}

bool writeCountingMovie(const QString& path, int frames, bool hevc = false)
{
    media::MovieSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.hevc = hevc;
    settings.videoBitRate = 2'000'000;
    settings.audioBitRate = 128'000;
    media::MovieWriter writer(path, settings);
    std::vector<float> silence(1600, 0.0f);
    const float* channels[2] = { silence.data(), silence.data() };
    for (int i = 0; i < frames; ++i) {
        QImage frame(64, 48, QImage::Format_ARGB32_Premultiplied);
        const int v = levelOf(i);
        frame.fill(QColor(v, v, v));
        writer.writeVideo(frame);
        writer.writeAudio(channels, 1600);
    }
    writer.finish();
    return writer.framesWritten() == frames;
}

int greyAt(const QImage& image)
{
    return qGray(image.pixel(image.width() / 2, image.height() / 2));
}

} // namespace

class TestMovieMedia : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void framesComeBackInOrderAndOnSeek_data()
    {
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<QList<int>>("frames");
        QTest::newRow("forward") << QList<double> { 0.0, 1 / 30.0, 2 / 30.0, 0.5 }
                                 << QList<int> { 0, 1, 2, 15 };
        QTest::newRow("between frames shows the earlier")
            << QList<double> { 0.049 } << QList<int> { 1 };
        QTest::newRow("back") << QList<double> { 2.0, 0.2 } << QList<int> { 60, 6 };
        QTest::newRow("far ahead") << QList<double> { 0.1, 3.5 } << QList<int> { 3, 105 };
        QTest::newRow("past the end holds the last") << QList<double> { 9.0 } << QList<int> { 119 };
    }
    void framesComeBackInOrderAndOnSeek()
    {
        QFETCH(QList<double>, times);
        QFETCH(QList<int>, frames);
        const QString path = m_dir.filePath(QStringLiteral("count.mp4"));
        if (!QFile::exists(path))
            QVERIFY(writeCountingMovie(path, 120));
        media::VideoReader reader(path);
        QCOMPARE(reader.size(), QSize(64, 48));
        QCOMPARE(reader.rotation(), 0);
        QVERIFY(std::abs(reader.durationSeconds() - 4.0) < 0.1);
        QVERIFY(std::abs(reader.frameRate() - 30.0) < 0.01);
        for (qsizetype i = 0; i < times.size(); ++i) {
            const QImage image = reader.frameAt(times[i]);
            QVERIFY(!image.isNull());
            QVERIFY2(std::abs(greyAt(image) - levelOf(frames[i])) <= 4,
                qPrintable(QStringLiteral("t=%1 grey %2, want frame %3")
                               .arg(times[i])
                               .arg(greyAt(image))
                               .arg(frames[i])));
        }
    }

    void scalesWhileConverting()
    {
        const QString path = m_dir.filePath(QStringLiteral("count.mp4"));
        if (!QFile::exists(path))
            QVERIFY(writeCountingMovie(path, 120));
        media::VideoReader reader(path);
        reader.setOutputSize(QSize(128, 96));
        QCOMPARE(reader.frameAt(0.5).size(), QSize(128, 96));
    }

    // Decoded pictures reach the encoder without conversion, beside converted images.
    void picturesGoStraightToTheEncoder()
    {
        const QString path = m_dir.filePath(QStringLiteral("count.mp4"));
        if (!QFile::exists(path))
            QVERIFY(writeCountingMovie(path, 120));
        const QString copy = m_dir.filePath(QStringLiteral("copy.mp4"));
        {
            media::VideoReader reader(path);
            media::MovieSettings settings;
            settings.width = 64;
            settings.height = 48;
            settings.videoBitRate = 2'000'000;
            media::MovieWriter writer(copy, settings);
            for (int i = 0; i < 30; ++i) {
                const media::VideoPicture picture = reader.pictureAt(i / 30.0);
                QVERIFY(picture.isYuv420());
                QCOMPARE(picture.size(), QSize(64, 48));
                if (i == 10)
                    writer.writeVideo(reader.frameAt(i / 30.0));
                else
                    writer.writeVideo(picture);
            }
            writer.finish();
            QCOMPARE(writer.framesWritten(), 30);
        }
        media::VideoReader reader(copy);
        for (int i : { 0, 9, 10, 11, 29 })
            QVERIFY2(std::abs(greyAt(reader.frameAt(i / 30.0)) - levelOf(i)) <= 4,
                qPrintable(QString::number(i)));
    }

    void pictureAtShowsTheFrameOfFrameAt()
    {
        const QString path = m_dir.filePath(QStringLiteral("count.mp4"));
        if (!QFile::exists(path))
            QVERIFY(writeCountingMovie(path, 120));
        media::VideoReader reader(path);
        media::FFmpegScaler scaler(1);
        for (double t : { 0.0, 0.5, 2.0, 0.2, 9.0 }) {
            const QImage image = reader.frameAt(t);
            const media::VideoPicture picture = reader.pictureAt(t);
            QCOMPARE(picture.toImage({}, scaler), image);
        }
        QVERIFY(reader.pictureAt(std::nan("")).isNull());
    }

    void hevcIsReadable()
    {
        const QString path = m_dir.filePath(QStringLiteral("count-hevc.mp4"));
        QVERIFY(writeCountingMovie(path, 30, true));
        media::VideoReader reader(path);
        QVERIFY(std::abs(greyAt(reader.frameAt(0.5)) - levelOf(15)) <= 4);
    }

    void rotationComesFromTheDisplayMatrix()
    {
        const QString plain = m_dir.filePath(QStringLiteral("plain.mp4"));
        const QString turned = m_dir.filePath(QStringLiteral("turned.mp4"));
        QVERIFY(fixtures::video(plain, 0.5, 64, 48, false));
        // ffmpeg 5.1 stores "rotate=N" as a display matrix turning N degrees
        // counter-clockwise: 270 is a portrait phone movie's quarter turn clockwise.
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
            { "-v", "error", "-y", "-i", plain, "-c", "copy", "-metadata:s:v", "rotate=270",
                turned }));
        media::VideoReader reader(turned);
        QCOMPARE(reader.rotation(), 90);
        QCOMPARE(reader.size(), QSize(64, 48));
    }

    void refusesFilesWithoutPictures()
    {
        const QString sound = m_dir.filePath(QStringLiteral("tone.wav"));
        QVERIFY(fixtures::tone(sound, 0.5));
        try {
            media::VideoReader reader(sound);
            QFAIL("opened a file without video");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.code(), 2);
            QCOMPARE(e.message(), QStringLiteral("動画トラックが見つかりません"));
        }
        QVERIFY_THROWS_EXCEPTION(
            QuiltraError, media::VideoReader(m_dir.filePath(QStringLiteral("missing.mp4"))));
    }

    void writerRefusesOddSizes()
    {
        media::MovieSettings settings;
        settings.width = 63;
        settings.height = 48;
        settings.videoBitRate = 1'000'000;
        QVERIFY_THROWS_EXCEPTION(
            QuiltraError, media::MovieWriter(m_dir.filePath(QStringLiteral("odd.mp4")), settings));
    }

private:
    QTemporaryDir m_dir;
};

QUILTRA_TEST_MAIN(TestMovieMedia)
#include "tst_MovieMedia.moc"
