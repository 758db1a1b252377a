/*
 * Checks how SyncedVideo keeps a movie in step with the playback clock, with a fake player that
 * records what it is asked to do instead of showing a picture. The engine and clock are real, but
 * the tests drive them by hand: emitting isPlayingChanged stands for starting or stopping, and
 * setTimes moves the clock. The movie's target time is the clock plus the track's offset, and the
 * outcome is read from the shared Calls record. Engine and clock outlive the single test, while
 * each test builds its own video and record on top of them.
 */
#include "audio/PlaybackClock.h"
#include "audio/PlaybackEngine.h"
#include "design_editor/SyncedVideo.h"
#include "design_editor/SyncedVideoView.h"
#include "support/TestMain.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace
{

// What the player was told, in order. It is held by shared_ptr because the player itself is moved
// into the SyncedVideo, which leaves the test no other way to look at it.
struct Calls {
    QStringList loads;
    QList<double> seeks;
    int plays = 0;
    int pauses = 0;
    // The time the fake player reports. Nothing advances it by itself, so a test writes it to make
    // the movie lag or lead.
    double current = 0;
};

class FakePlayer final : public SyncedVideo::Player
{
public:
    explicit FakePlayer(std::shared_ptr<Calls> calls)
        : m_calls(std::move(calls))
    {
    }
    void load(const QString& path) override { m_calls->loads << path; }
    void play() override { ++m_calls->plays; }
    void pause() override { ++m_calls->pauses; }
    double currentTime() const override { return m_calls->current; }
    void seek(double seconds) override
    {
        // A seek lands at once, so the player reports the target right after it.
        m_calls->seeks << seconds;
        m_calls->current = seconds;
    }

private:
    std::shared_ptr<Calls> m_calls;
};

VideoTrack track(const QString& fileName, double offset)
{
    VideoTrack t;
    t.fileName = fileName;
    t.offset = offset;
    return t;
}

} // namespace

class TestSyncedVideo : public QObject
{
    Q_OBJECT

private:
    // A loaded video over an engine and clock; calls cleared after the load.
    std::unique_ptr<SyncedVideo> loaded(double offset, double clockAt)
    {
        // The record is new before the load, so the seek made by loading stays in it. Tests that
        // count later seeks clear the list themselves.
        m_calls = std::make_shared<Calls>();
        m_clock.setTimes(clockAt, clockAt);
        auto video = std::make_unique<SyncedVideo>(
            m_engine, m_clock, std::make_unique<FakePlayer>(m_calls));
        // The path has to come before the video, because setVideo loads from the package and loads
        // nothing while there is no path.
        video->setDocumentPath(QStringLiteral("/packages/show.quiltra"));
        video->setVideo(track(QStringLiteral("cam.mp4"), offset));
        return video;
    }

    PlaybackEngine m_engine;
    PlaybackClock m_clock;
    std::shared_ptr<Calls> m_calls;

private Q_SLOTS:
    void init() { Q_EMIT m_engine.isPlayingChanged(false); }

    void loadingSeeksToClockPlusOffset_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("clock");
        QTest::addColumn<QList<double>>("seeks");
        // The target is 10 + 2.5 = 12.5.
        QTest::newRow("offset 2.5, clock 10") << 2.5 << 10.0 << QList<double> { 12.5 };
        // The target is 1 - 3 = -2, before the movie starts, so the load makes no seek.
        QTest::newRow("offset -3, clock 1") << -3.0 << 1.0 << QList<double> {};
        // The target is 3 - 3 = 0; zero already counts as inside the movie.
        QTest::newRow("offset -3, clock 3") << -3.0 << 3.0 << QList<double> { 0.0 };
    }

    void loadingSeeksToClockPlusOffset()
    {
        QFETCH(double, offset);
        QFETCH(double, clock);
        QFETCH(QList<double>, seeks);
        const auto video = loaded(offset, clock);
        QCOMPARE(
            m_calls->loads, QStringList { QStringLiteral("/packages/show.quiltra/Video/cam.mp4") });
        QCOMPARE(m_calls->seeks, seeks);
        QCOMPARE(video->loadedFileName(), std::optional(QStringLiteral("cam.mp4")));
    }

    // A movie that starts later than the sound gets its first seek only once the clock has reached
    // its start.
    void negativeTargetWaitsForTheClock()
    {
        const auto video = loaded(-3, 1);
        QVERIFY(m_calls->seeks.isEmpty());
        m_clock.setTimes(3.2, 3.2);
        QCOMPARE(m_calls->seeks.size(), 1);
        // 3.2 - 3 is not exactly 0.2 in binary floating point, hence the tolerance.
        QVERIFY(qAbs(m_calls->seeks.first() - 0.2) < 1e-9);
    }

    // A negative lag means that the movie runs ahead. The rows show that 0.25 s is tolerated and
    // 0.35 s is not, in either direction.
    void playingSeeksOnlyOnDrift_data()
    {
        QTest::addColumn<double>("lag");
        QTest::addColumn<int>("seeks");
        QTest::newRow("lag 0.25") << 0.25 << 0;
        QTest::newRow("lag 0.35") << 0.35 << 1;
        QTest::newRow("ahead 0.35") << -0.35 << 1;
    }

    void playingSeeksOnlyOnDrift()
    {
        QFETCH(double, lag);
        QFETCH(int, seeks);
        const auto video = loaded(0, 5);
        Q_EMIT m_engine.isPlayingChanged(true);
        // Starting to play makes a seek of its own, which must not be counted as a drift
        // correction.
        m_calls->seeks.clear();
        // With offset 0 and the clock going to 6, a lag of 0.35 puts the player at 5.65 and it is
        // pulled along; a lag of 0.25 puts it at 5.75 and it is left alone.
        m_calls->current = 6 - lag;
        m_clock.setTimes(6, 6);
        QCOMPARE(m_calls->seeks.size(), seeks);
    }

    void pausedClockPlayAndStopSeekOnceEach()
    {
        const auto video = loaded(0, 5);
        m_calls->seeks.clear();
        // While paused there is no drift allowance: a step of 0.05 s, far below what playing
        // tolerates, still seeks.
        m_clock.setTimes(5.05, 5.05);
        QCOMPARE(m_calls->seeks, QList<double> { 5.05 });
        Q_EMIT m_engine.isPlayingChanged(true);
        QCOMPARE(m_calls->plays, 1);
        // Starting seeks once more although the player already stands at 5.05, and stopping below
        // does the same.
        QCOMPARE(m_calls->seeks.size(), 2);
        Q_EMIT m_engine.isPlayingChanged(false);
        QCOMPARE(m_calls->pauses, 1);
        QCOMPARE(m_calls->seeks.size(), 3);
    }

    void loadsOnlyWhenTheFileNameChanges()
    {
        const auto video = loaded(0, 5);
        video->setVideo(track(QStringLiteral("cam.mp4"), 1.0));
        QCOMPARE(m_calls->loads.size(), 1);
        // A new package path alone does not reload a movie whose file name is the same.
        video->setDocumentPath(QStringLiteral("/elsewhere/show.quiltra"));
        video->setVideo(track(QStringLiteral("cam.mp4"), 1.0));
        QCOMPARE(m_calls->loads.size(), 1);
        // The new offset counts from the next sync.
        m_calls->seeks.clear();
        // The target is 7 + 1 = 8, with the offset given by the later setVideo.
        m_clock.setTimes(7, 7);
        QCOMPARE(m_calls->seeks, QList<double> { 8.0 });
        video->setVideo(track(QStringLiteral("cam-2.mp4"), 1.0));
        QCOMPARE(m_calls->loads.last(), QStringLiteral("/elsewhere/show.quiltra/Video/cam-2.mp4"));
        QCOMPARE(m_calls->seeks.last(), 8.0);
    }

    // A name given before the package has a path is remembered as already handled, so giving it
    // again after saving loads nothing. Either another name or becoming active anew makes the next
    // attempt.
    void unsavedPackageLoadsNothingUntilTheNameChanges()
    {
        m_calls = std::make_shared<Calls>();
        SyncedVideo video(m_engine, m_clock, std::make_unique<FakePlayer>(m_calls));
        video.setVideo(track(QStringLiteral("cam.mp4"), 0));
        QVERIFY(m_calls->loads.isEmpty());
        QVERIFY(!video.loadedFileName());
        video.setDocumentPath(QStringLiteral("/packages/show.quiltra"));
        video.setVideo(track(QStringLiteral("cam.mp4"), 0));
        QVERIFY(m_calls->loads.isEmpty());
        video.setActive(false);
        video.setActive(true); // on screen anew
        QCOMPARE(m_calls->loads.size(), 1);
    }

    void storedNameThatIsNotOneFileShowsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("slash") << QStringLiteral("../secret.mp4");
        QTest::newRow("dot dot") << QStringLiteral("..");
        QTest::newRow("empty") << QString();
    }

    // A stored name that could lead out of the Video folder, or names no file, is not turned into
    // a path. The player gets one load with an empty path, and the name still counts as loaded.
    void storedNameThatIsNotOneFileShowsNothing()
    {
        QFETCH(QString, name);
        m_calls = std::make_shared<Calls>();
        SyncedVideo video(m_engine, m_clock, std::make_unique<FakePlayer>(m_calls));
        video.setDocumentPath(QStringLiteral("/packages/show.quiltra"));
        video.setVideo(track(name, 0));
        QCOMPARE(m_calls->loads, QStringList { QString() });
        QCOMPARE(video.loadedFileName(), std::optional(name));
    }

    void noVideoDoesNothing()
    {
        m_calls = std::make_shared<Calls>();
        SyncedVideo video(m_engine, m_clock, std::make_unique<FakePlayer>(m_calls));
        video.setDocumentPath(QStringLiteral("/packages/show.quiltra"));
        video.setVideo(std::nullopt);
        m_clock.setTimes(9, 9);
        Q_EMIT m_engine.isPlayingChanged(true);
        QVERIFY(m_calls->loads.isEmpty());
        QVERIFY(m_calls->seeks.isEmpty());
    }

    void hidingTheViewPausesItsPlayer()
    {
        m_calls = std::make_shared<Calls>();
        QWidget window;
        // The window owns the view and deletes it at the end of the test.
        auto* view = new SyncedVideoView(
            m_engine, m_clock, true, std::make_unique<FakePlayer>(m_calls), &window);
        view->setDocumentPath(QStringLiteral("/packages/show.quiltra"));
        view->setVideo(track(QStringLiteral("cam.mp4"), 0));
        QVERIFY(m_calls->loads.isEmpty()); // not on screen yet
        window.show();
        QCOMPARE(m_calls->loads.size(), 1);
        Q_EMIT m_engine.isPlayingChanged(true);
        QCOMPARE(m_calls->plays, 1);
        // Counted just before hiding, so that earlier pauses do not matter.
        const int pauses = m_calls->pauses;
        view->hide();
        QCOMPARE(m_calls->pauses, pauses + 1);
    }

    // Another screen and back while the sound plays: the movie runs on, not only
    // pulled along by a seek each time it has drifted.
    void shownAgainDuringPlaybackRunsOn()
    {
        const auto video = loaded(0, 4);
        Q_EMIT m_engine.isPlayingChanged(true);
        video->setActive(false);
        // The clock moves on to 6 while the video is inactive; coming back must seek there and
        // play again without a second load.
        const int plays = m_calls->plays;
        m_clock.setTimes(6, 6);
        video->setActive(true);
        QCOMPARE(m_calls->plays, plays + 1);
        QCOMPARE(m_calls->seeks.last(), 6.0);
        QCOMPARE(m_calls->loads.size(), 1);
    }

    void shownAgainWhilePausedStaysPaused()
    {
        const auto video = loaded(0, 4);
        video->setActive(false);
        video->setActive(true);
        QCOMPARE(m_calls->plays, 0);
        QCOMPARE(m_calls->loads.size(), 1);
    }

    // The start of playback reaches the player even though no movie could be loaded without a
    // path. Becoming active then loads the movie and plays again, which makes two plays.
    void videoShownDuringPlaybackJoinsIn()
    {
        m_calls = std::make_shared<Calls>();
        SyncedVideo video(m_engine, m_clock, std::make_unique<FakePlayer>(m_calls));
        video.setVideo(track(QStringLiteral("cam.mp4"), 0));
        Q_EMIT m_engine.isPlayingChanged(true);
        QCOMPARE(m_calls->plays, 1);
        video.setDocumentPath(QStringLiteral("/packages/show.quiltra"));
        video.setActive(false);
        video.setActive(true);
        QCOMPARE(m_calls->loads.size(), 1);
        QCOMPARE(m_calls->plays, 2);
    }
};

QUILTRA_TEST_MAIN(TestSyncedVideo)
#include "tst_SyncedVideo.moc"
