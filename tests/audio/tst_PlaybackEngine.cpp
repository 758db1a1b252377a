/*
 * Plays lists of transcript blocks through the engine and checks the schedule it builds, the
 * frames it feeds, the clock it publishes and the release of the device. The feed observer writes
 * each chunk into a Log, which the test polls while Qt's event loop keeps running, so checks rest
 * on frame counts and generations more than on timing. The slots share the take and the five
 * blocks made in initTestCase, and each builds its own engine.
 */
#include "audio/PlaybackEngine.h"
#include "platform/QuiltraError.h"
#include "support/AudioDeviceFixtures.h"
#include "support/TestMain.h"

#include "AudioTestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>

namespace
{

// How many of this process's file descriptors point at path.
int openHandlesTo(const QString& path)
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System lets in links to device files such as /dev/null, which a listing of plain files
    // would leave out.
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == path)
            ++count;
    return count;
}

} // namespace

// Playback through a real PortAudio stream on the test configuration's null device.
class TestPlaybackEngine : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_take;
    TranscriptBlockList m_blocks; // A, B (deleted), C, D (too short), E (own file)

    // Everything the feed handed over, with a switch that marks what came too late.
    struct Log {
        // Guards records, which the feed appends to while the test reads. The two atomics are used
        // without it.
        QMutex mutex;
        QList<PlaybackEngine::FeedRecord> records;
        std::atomic<bool> closed { false };
        std::atomic<int> late { 0 };
        // Returns a copy made under the lock and leaves the log as it is, so repeated calls see a
        // growing list.
        QList<PlaybackEngine::FeedRecord> take()
        {
            QMutexLocker lock(&mutex);
            return records;
        }
    };

    static std::function<void(const PlaybackEngine::FeedRecord&)> recorder(Log& log)
    {
        return [&log](const PlaybackEngine::FeedRecord& r) {
            // A late record is counted and still appended, so its details can be looked at after a
            // failure.
            if (log.closed)
                ++log.late;
            QMutexLocker lock(&log.mutex);
            log.records.append(r);
        };
    }

    static TranscriptBlock block(double start, double end, bool deleted = false)
    {
        TranscriptBlock b;
        b.start = start;
        b.end = end;
        b.isDeleted = deleted;
        return b;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString raw = m_dir.filePath(QStringLiteral("unused.raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 0.1));
        fixtures::useTestAudioDevices(raw);
        m_take = m_dir.filePath(QStringLiteral("take.wav"));
        testaudio::write(m_take, { testaudio::sine(48000 * 3, 440, 0.5) });
        testaudio::write(
            m_dir.filePath(QStringLiteral("pad.wav")), { testaudio::sine(48000, 880, 0.25) });
        // The fourth block lasts 5 ms, too short to be scheduled. The others that are kept last 1
        // s, 1 s and 0.5 s.
        m_blocks = { block(0, 1), block(1, 1.5, true), block(1.5, 2.5), block(2.5, 2.505),
            block(0, 0.5) };
        // A bare file name: the times of this block count within pad.wav, and
        // playsTheKeptBlocksFromTheStart passes the directory that holds it to play.
        m_blocks[4].sourceFileName = QStringLiteral("pad.wav");
    }

    void playsTheKeptBlocksFromTheStart()
    {
        PlaybackEngine engine;
        Log log;
        engine.setFeedObserver(recorder(log));
        engine.play(m_take, m_blocks, std::nullopt, 0, PlaybackProviders(), m_dir.path());
        QVERIFY(engine.isPlaying());
        // A, C and E remain and are laid end to end, so they start at 0, 1 and 2 s of output
        // whatever gaps they had in the take.
        QCOMPARE(engine.schedule().size(), 3);
        QCOMPARE(engine.schedule()[0].outputStart, 0.0);
        QCOMPARE(engine.schedule()[1].block.id, m_blocks[2].id);
        QCOMPARE(engine.schedule()[1].outputStart, 1.0);
        QCOMPARE(engine.schedule()[2].outputStart, 2.0);

        // The clock never runs past the end of the last block, whenever the ticks come.
        double latest = 0;
        connect(&engine.clock(), &PlaybackClock::outputTimeChanged, this,
            [&](double t) { latest = std::max(latest, t); });
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isPlaying(), 60000);
        QVERIFY(latest <= 2.5 + 1e-9);
        // The clock must come to rest on the greatest time it published, neither falling back nor
        // being reset when playback ends.
        QCOMPARE(engine.clock().outputTime(), latest);

        qint64 total = 0;
        QList<qint64> perSegment(3, 0);
        for (const auto& r : log.take()) {
            total += r.frames;
            perSegment[r.segmentIndex] += r.frames;
        }
        // 1 s, 1 s and 0.5 s at 48000 frames a second. Counting by segment also catches frames
        // credited to the wrong block while the total is right.
        QCOMPARE(perSegment, (QList<qint64> { 48000, 48000, 24000 }));
        QCOMPARE(total, qint64(120000));
    }

    void startsAtABlockWithAnOffset_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("sourceStart");
        QTest::addColumn<double>("origin");
        // The offset moves both times: 1.5 + 0.3 = 1.8 in the take and 1.0 + 0.3 = 1.3 in the
        // output, since block C starts at 1.0 there.
        QTest::newRow("inside the block") << 0.3 << 1.8 << 1.3;
        // Only 0.04 s of the block would be left, so it plays from its beginning.
        QTest::newRow("too near the end is ignored") << 0.96 << 1.5 << 1.0;
        QTest::newRow("zero") << 0.0 << 1.5 << 1.0;
    }
    void startsAtABlockWithAnOffset()
    {
        QFETCH(double, offset);
        QFETCH(double, sourceStart);
        QFETCH(double, origin);
        PlaybackEngine engine;
        Log log;
        engine.setFeedObserver(recorder(log));
        engine.play(m_take, m_blocks, m_blocks[2].id, offset, PlaybackProviders());
        QVERIFY(engine.isPlaying());
        QCOMPARE(engine.outputOrigin(), origin);
        QCOMPARE(engine.schedule().first().sourceStart, sourceStart);
        QTRY_VERIFY(!log.take().isEmpty());
        // The first chunk must start at the very frame: 1.8 s is frame 86400.
        QCOMPARE(log.take().first().sourceFrame, qint64(sourceStart * 48000));

        // The first tick publishes the block it started in, with both times moved on
        // by the same amount.
        QTRY_VERIFY_WITH_TIMEOUT(engine.currentBlockID().has_value(), 60000);
        const double source = engine.clock().sourceTime();
        const double output = engine.clock().outputTime();
        // On a slow machine the first tick may come when the next block is already playing. The
        // bounds below hold for block C only, so they are skipped then.
        if (engine.currentBlockID() == m_blocks[2].id) {
            QVERIFY2(source >= sourceStart && source <= 2.5, qPrintable(QString::number(source)));
            // With the 0.3 offset, a source time of 2.0 means 0.2 s played, and the output then
            // has to stand at 1.5.
            QCOMPARE(output - origin, source - sourceStart);
        }
        engine.stop();
        QVERIFY(!engine.isPlaying());
        // The clock keeps its values after stop.
        QCOMPARE(engine.clock().sourceTime(), source);
    }

    void nothingIsFedAfterStop()
    {
        PlaybackEngine engine;
        Log log;
        engine.setFeedObserver(recorder(log));
        engine.play(m_take, m_blocks, std::nullopt, 0, PlaybackProviders());
        const quint64 first = engine.generation();
        QTRY_VERIFY(!log.take().isEmpty());
        engine.play(m_take, m_blocks, m_blocks[2].id, 0, PlaybackProviders());
        const quint64 second = engine.generation();
        // Starting again during playback moves the generation on by two, while the plain stop
        // further down moves it by one.
        QCOMPARE(second, first + 2);
        const auto fedSecond = [&] {
            const auto records = log.take();
            return std::any_of(records.cbegin(), records.cend(),
                [&](const PlaybackEngine::FeedRecord& r) { return r.generation == second; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(fedSecond(), 60000);
        engine.stop();
        // Set only once stop has returned, so each record from here on counts as late. The wait
        // below gives a chunk still under way time to show itself.
        log.closed = true;
        QCOMPARE(engine.generation(), second + 1);
        QTest::qWait(300);
        QCOMPARE(log.late.load(), 0);
        // After the second start only its own generation was fed.
        bool seenSecond = false;
        for (const auto& r : log.take()) {
            if (r.generation == second)
                seenSecond = true;
            else
                QVERIFY(!seenSecond && r.generation == first);
        }
        QVERIFY(seenSecond);
    }

    void mixerSettingsAreReadEveryChunk()
    {
        auto slot = std::make_shared<SnapshotSlot<PodProject>>(PodProject());
        PodProject silent;
        silent.masterGain = 0;
        slot->publish(silent);
        PlaybackEngine engine;
        Log log;
        auto record = recorder(log);
        // The project changes while the second chunk is being handed over.
        engine.setFeedObserver([&, record](const PlaybackEngine::FeedRecord& r) {
            // Recorded first, so the count includes the current chunk. At two the audible project
            // is published, and the third chunk, index 2, is the first that can use it.
            record(r);
            if (log.take().size() == 2)
                slot->publish(PodProject());
        });
        engine.play(m_take, m_blocks, std::nullopt, 0, PlaybackProviders::fromSnapshot(slot));
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isPlaying(), 60000);
        const auto records = log.take();
        // Makes sure the loop below has chunks to check after the switch.
        QVERIFY(records.size() > 3);
        QCOMPARE(records[0].peak, 0.0f);
        QCOMPARE(records[1].peak, 0.0f);
        for (qsizetype i = 2; i < records.size(); ++i)
            QVERIFY(records[i].peak > 0.1f);
    }

    // While stopped the engine holds no device (so device lists read then are fresh);
    // the test device keeps a handle on /dev/null while it is open.
    void stopReleasesTheDevice()
    {
        // Compared with a starting count and not with zero, because the process may hold /dev/null
        // for other reasons, such as redirected standard input.
        const int idle = openHandlesTo(QStringLiteral("/dev/null"));
        PlaybackEngine engine;
        engine.play(m_take, m_blocks, std::nullopt, 0, PlaybackProviders());
        QVERIFY(engine.isPlaying());
        QVERIFY(openHandlesTo(QStringLiteral("/dev/null")) > idle);
        engine.stop();
        QCOMPARE(openHandlesTo(QStringLiteral("/dev/null")), idle);
        // A second round shows that the device can be opened again after its release and is let go
        // once more.
        engine.play(m_take, m_blocks, m_blocks[2].id, 0, PlaybackProviders());
        QVERIFY(engine.isPlaying());
        engine.stop();
        QCOMPARE(openHandlesTo(QStringLiteral("/dev/null")), idle);
    }

    void nothingToPlayIsQuiet()
    {
        PlaybackEngine engine;
        // One block is deleted and the other lasts 5 ms, so the schedule is empty. That is no
        // error: play returns and the engine stays idle.
        engine.play(
            m_take, { block(0, 1, true), block(1, 1.005) }, std::nullopt, 0, PlaybackProviders());
        QVERIFY(!engine.isPlaying());
        // A take that can't be opened does throw, and it must not leave the engine marked as
        // playing.
        QVERIFY_THROWS_EXCEPTION(QuiltraError,
            engine.play(m_dir.filePath(QStringLiteral("missing.wav")), m_blocks, std::nullopt, 0,
                PlaybackProviders()));
        QVERIFY(!engine.isPlaying());
    }
};

QUILTRA_TEST_MAIN(TestPlaybackEngine)
#include "tst_PlaybackEngine.moc"
