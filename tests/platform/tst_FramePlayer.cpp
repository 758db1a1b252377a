#include "platform/media/FramePlayer.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

namespace
{

// Frame n of the numbered clip is grey 16 + 3n, so the grey the player shows names
// the frame (30 frames a second, 2 s).
bool numberedClip(const QString& path, const QStringList& extra = {})
{
    QStringList args { QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("nullsrc=s=64x36:r=30:d=2,format=gray,geq=lum='16+3*N'"),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-qp"),
        QStringLiteral("0"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        QStringLiteral("-g"), QStringLiteral("12") };
    args << extra << path;
    return fixtures::run(QStringLiteral("ffmpeg"), args);
}

// The frame number the picture shows (the conversion to RGB costs one grey step).
double frameNumberOf(const QImage& image)
{
    const int grey = qGray(image.pixel(image.width() / 2, image.height() / 2));
    return (grey + 1 - 16) / 3.0;
}

} // namespace

class TestFramePlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_clip = m_dir.filePath(QStringLiteral("numbered.mp4"));
        QVERIFY(numberedClip(m_clip));
    }

    void seekShowsTheFrameOfThatTime_data()
    {
        QTest::addColumn<QList<double>>("times");
        QTest::newRow("forward") << QList<double> { 0.2, 0.5, 1.0, 1.9 };
        QTest::newRow("back and forth") << QList<double> { 1.5, 0.3, 1.2, 0.4 };
        QTest::newRow("between frames") << QList<double> { 0.51, 1.016, 0.349 };
    }

    void seekShowsTheFrameOfThatTime()
    {
        QFETCH(QList<double>, times);
        media::FramePlayer player;
        player.setFile(m_clip);
        for (double t : times) {
            player.seek(t);
            QVERIFY(player.waitForFrame());
            const QImage frame = player.currentFrame();
            QVERIFY(!frame.isNull());
            const double shown = frameNumberOf(frame) / 30.0;
            QVERIFY2(std::abs(shown - t) <= 1.0 / 30.0 + 1e-6,
                qPrintable(QStringLiteral("asked %1 s, shown %2 s").arg(t).arg(shown)));
        }
    }

    void framesComeAtTheAskedSize()
    {
        media::FramePlayer player;
        player.setFile(m_clip);
        player.seek(0.5);
        QVERIFY(player.waitForFrame());
        QCOMPARE(player.displaySize(), QSize(64, 36));
        QCOMPARE(player.currentFrame().size(), QSize(64, 36));
        player.setFrameSize(QSize(320, 180));
        QVERIFY(player.waitForFrame());
        QCOMPARE(player.currentFrame().size(), QSize(320, 180));
    }

    void rotatedMovieComesUpright()
    {
        const QString path = m_dir.filePath(QStringLiteral("rotated.mp4"));
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
            { QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
                QStringLiteral("-i"), m_clip, QStringLiteral("-c"), QStringLiteral("copy"),
                QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), path }));
        media::FramePlayer player;
        player.setFile(path);
        player.seek(0.5);
        QVERIFY(player.waitForFrame());
        QCOMPARE(player.displaySize(), QSize(36, 64));
        player.setFrameSize(QSize(72, 128));
        QVERIFY(player.waitForFrame());
        QCOMPARE(player.currentFrame().size(), QSize(72, 128));
    }

    void playingMovesOnAndPauseHolds()
    {
        media::FramePlayer player;
        player.setFile(m_clip);
        player.seek(0.2);
        QVERIFY(player.waitForFrame());
        player.play();
        QVERIFY(player.isPlaying());
        QTest::qWait(300);
        player.pause();
        const double held = player.currentTime();
        QVERIFY2(held > 0.35, qPrintable(QString::number(held)));
        QVERIFY(player.waitForFrame());
        QVERIFY(std::abs(frameNumberOf(player.currentFrame()) / 30.0 - held) <= 1.0 / 30.0 + 1e-6);
        QTest::qWait(50);
        QCOMPARE(player.currentTime(), held);
    }

    void playingStopsAtTheEnd()
    {
        media::FramePlayer player;
        player.setFile(m_clip);
        player.seek(1.9);
        QVERIFY(player.waitForFrame());
        player.play();
        QTest::qWait(250);
        QVERIFY(player.waitForFrame());
        QVERIFY(player.currentTime() <= player.durationSeconds());
        QVERIFY(!player.currentFrame().isNull());
    }

    void unreadableFileShowsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << QStringLiteral("absent.mp4");
        QTest::newRow("not a movie") << QStringLiteral("text.mp4");
        QTest::newRow("none") << QString();
    }

    void unreadableFileShowsNothing()
    {
        QFETCH(QString, name);
        QFile text(m_dir.filePath(QStringLiteral("text.mp4")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a movie at all");
        text.close();
        media::FramePlayer player;
        player.setFile(m_clip);
        player.seek(0.5);
        QVERIFY(player.waitForFrame());
        QVERIFY(!player.currentFrame().isNull());
        QSignalSpy frames(&player, &media::FrameSource::frameChanged);
        player.setFile(name.isEmpty() ? QString() : m_dir.filePath(name));
        player.seek(0.5);
        QVERIFY(player.waitForFrame());
        QVERIFY(player.currentFrame().isNull());
        QVERIFY(player.displaySize().isEmpty());
        QVERIFY(!frames.isEmpty());
    }

private:
    QTemporaryDir m_dir;
    QString m_clip;
};

QUILTRA_TEST_MAIN(TestFramePlayer)
#include "tst_FramePlayer.moc"
