/*
 * Shows a movie whose seconds differ in colour in a real SyncedVideoView and reads the middle
 * pixel to tell which second is on screen. The setup builds a silent voice file and a saved
 * project with the movie imported, and the tests after it only read that state. One test lets real
 * playback move the clock; the other sets the clock by hand while nothing plays. The movie is made
 * with ffmpeg, so that program must be available.
 */
#include "audio/PlaybackEngine.h"
#include "design_editor/SyncedVideoView.h"
#include "model/QuiltraDocument.h"
#include "model/TranscriptBlock.h"

#include "support/AudioDeviceFixtures.h"
#include "support/Futures.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>

namespace
{

// Second n of the movie is one flat colour, so the picture names the second shown.
const QList<QColor> kSecondColours { QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
    QColor(255, 255, 0), QColor(0, 255, 255), QColor(255, 0, 255) };

// Writes the six-second clip. The lists of seconds for red, green and blue below must agree with
// kSecondColours: second 3 is in the red and green lists, which gives yellow.
bool colourClip(const QString& path)
{
    // 1 where the frame's second is one of the listed ones.
    const auto in = [](std::initializer_list<int> seconds) -> QString {
        QStringList terms;
        // N is the frame number, and at 30 frames a second floor(N/30) is the second: frame 95
        // gives 3. At most one term is 1 for a frame, so the sum times 255 is either 0 or 255.
        for (int s : seconds)
            terms << QStringLiteral("eq(floor(N/30),%1)").arg(s);
        return QStringLiteral("'255*(") + terms.join(QLatin1Char('+')) + QStringLiteral(")'");
    };
    const QString filter = QStringLiteral("nullsrc=s=320x180:r=30:d=6,format=gbrp,geq=r=")
        + in({ 0, 3, 5 }) + QStringLiteral(":g=") + in({ 1, 3, 4 }) + QStringLiteral(":b=")
        + in({ 2, 4, 5 });
    return fixtures::run(QStringLiteral("ffmpeg"),
        { QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), filter,
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
            QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            path });
}

// The colour of a second, within what YUV 4:2:0 and back costs.
bool isColourOf(const QColor& shown, int second)
{
    // A time just below zero floors to -1, and a time past the end can give 6 or more. Such
    // seconds match no colour instead of reading outside the list.
    if (second < 0 || second >= kSecondColours.size())
        return false;
    const QColor& want = kSecondColours[second];
    // Two colours of the list differ by 255 in at least one channel, so a tolerance of 24 cannot
    // mix them up.
    return std::abs(shown.red() - want.red()) <= 24 && std::abs(shown.green() - want.green()) <= 24
        && std::abs(shown.blue() - want.blue()) <= 24;
}

QColor centreOf(QWidget& view)
{
    // The middle is taken from the image's own size, since on a scaled screen the grabbed picture
    // has more pixels than the widget has units.
    const QImage image = view.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

QString describe(const QColor& c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

// The synced video of a saved project, on the real frame player, against the
// clock of real playback on the test null sound device.
class TestSyncedVideoClock : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QuiltraDocument m_document;
    QString m_package;
    QString m_voice;
    TranscriptBlockList m_blocks;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString raw = m_dir.filePath(QStringLiteral("unused.raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 0.1));
        fixtures::useTestAudioDevices(raw);

        m_voice = m_dir.filePath(QStringLiteral("voice.wav"));
        // Silence is enough, as playback is needed only to move the clock.
        QVERIFY(fixtures::silence(m_voice, 7));
        TranscriptBlock block;
        block.start = 0;
        block.end = 6;
        m_blocks = { block };

        m_package = m_dir.filePath(QStringLiteral("Show.quiltra"));
        // The package is saved before the import, which is given its path.
        m_document.save(m_package);
        const QString movie = m_dir.filePath(QStringLiteral("colours.mp4"));
        QVERIFY(colourClip(movie));
        // The import finishes later, so it has to be awaited before the track list is read.
        QVERIFY(testsupport::waitFor(m_document.importVideo(movie, m_package, 0)));
        QCOMPARE(m_document.project().videoTracks.size(), 1);
    }

    void pictureFollowsThePlayingClock()
    {
        PlaybackEngine engine;
        SyncedVideoView view(engine, engine.clock(), true);
        view.resize(320, 180);
        view.setDocumentPath(m_package);
        view.setVideo(m_document.project().videoTracks.first());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        engine.play(m_voice, m_blocks, std::nullopt, 0, PlaybackProviders(), m_dir.path());
        QVERIFY(engine.isPlaying());
        // The clock is sampled in the middle of a second, which leaves half a second on either
        // side before another colour is due.
        for (const double at : { 1.5, 2.5, 3.5 }) {
            QTRY_VERIFY_WITH_TIMEOUT(engine.clock().sourceTime() >= at, 10000);
            // The clock runs on during the grab, so it is read before and after. With readings of
            // 2.5 and 2.6 and a drift below half a second, both bounds floor to 2 and only blue
            // passes.
            const double before = engine.clock().sourceTime();
            const QColor shown = centreOf(view);
            const double after = engine.clock().sourceTime();
            // The movie may trail the clock by the allowed drift; a stalled machine
            // can carry the clock past the second's end while grabbing.
            const int early = int(std::floor(before - SyncedVideo::kDriftSeconds));
            const int late = int(std::floor(after));
            QVERIFY2(isColourOf(shown, early) || isColourOf(shown, late),
                qPrintable(QStringLiteral("clock %1..%2 s, picture %3")
                        .arg(before)
                        .arg(after)
                        .arg(describe(shown))));
        }
        engine.stop();
        QVERIFY(!engine.isPlaying());
    }

    void pausedSeekShowsThatSecond_data()
    {
        QTest::addColumn<double>("clock");
        QTest::addColumn<int>("second");
        QTest::newRow("forward") << 4.5 << 4;
        QTest::newRow("back") << 0.5 << 0;
        QTest::newRow("last") << 5.5 << 5;
    }

    void pausedSeekShowsThatSecond()
    {
        QFETCH(double, clock);
        QFETCH(int, second);
        PlaybackEngine engine;
        // The clock is set before the view exists, so the load itself must bring up second 2.
        engine.clock().setTimes(2.5, 2.5);
        SyncedVideoView view(engine, engine.clock(), true);
        view.resize(320, 180);
        view.setDocumentPath(m_package);
        view.setVideo(m_document.project().videoTracks.first());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Waiting for the first picture shows that the movie is loaded, so the change of colour
        // below comes from the seek and not from the load.
        QTRY_VERIFY(isColourOf(centreOf(view), 2));

        engine.clock().setTimes(clock, clock);
        // The new picture may arrive after setTimes has returned, so the check is repeated until
        // it matches or times out.
        QTRY_VERIFY2(isColourOf(centreOf(view), second), qPrintable(describe(centreOf(view))));
    }
};

QUILTRA_TEST_MAIN(TestSyncedVideoClock)
#include "tst_SyncedVideoClock.moc"
