#include "RecordingTestSupport.h"

#include "app/TemporaryCleanup.h"
#include "platform/AppPaths.h"
#include "recording/TakePlan.h"
#include "recording/TakeRecovery.h"
#include "support/AudioDeviceFixtures.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace
{

// The end of the last packet ffprobe reads from the file, in seconds; nothing when
// ffprobe cannot open it. Fragmented movies carry no duration up front, so the
// packets are counted rather than the header believed.
std::optional<double> playableSeconds(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("packet=pts_time,duration_time"), QStringLiteral("-of"),
            QStringLiteral("csv=p=0"), path });
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    double end = -1;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(',');
        if (parts.size() < 2)
            continue;
        bool okPts = false;
        bool okDuration = false;
        const double pts = parts.at(0).toDouble(&okPts);
        const double duration = parts.at(1).toDouble(&okDuration);
        if (okPts)
            end = std::max(end, pts + (okDuration ? duration : 0.0));
    }
    if (end < 0)
        return std::nullopt;
    return end;
}

// What the probe said, with when the test heard it (ms on the test's clock).
struct Heard {
    qint64 at = 0;
    QByteArray line;
};

} // namespace

class TestTakeCrashRecovery : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        const QString raw = m_dir.filePath(QStringLiteral("mic4.raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 10.0));
        fixtures::useTestAudioDevices(raw);
        QVERIFY(fixtures::feedTestCaptureDevice(
            fixtures::kTestMic2, m_dir.filePath(QStringLiteral("mic2.raw")), 10.0));
        QVERIFY(fixtures::feedTestCaptureDevice(
            fixtures::kTestMic16, m_dir.filePath(QStringLiteral("mic16.raw")), 10.0));
        qputenv("QUILTRA_TEST_CAMERAS", "a|テストカメラ A|size=320x240");
    }

    void init()
    {
        QDir(TakePlan::takeFolder()).removeRecursively();
        QDir(AppPaths::recoveryFolder()).removeRecursively();
    }

    // A recorder killed mid-take, in each form a take is written: the next start
    // rescues every file, and each plays at least up to two seconds before the kill.
    void killedTakePlaysAfterRescue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("soundFile"); // the file whose sound the notice offers
        QTest::newRow("WAV, 2 channels")
            << "wav2" << QStringList { "rec-crash.safety.wav", "rec-crash.wav" } << "rec-crash.wav";
        QTest::newRow("WAV, 16 channels")
            << "wav16" << QStringList { "rec-crash.safety.wav", "rec-crash.wav" }
            << "rec-crash.wav";
        QTest::newRow("RF64") << "rf64" << QStringList { "rec-crash.safety.wav", "rec-crash.wav" }
                              << "rec-crash.wav";
        // The compressed file has no index until it closes: the backup holds the sound.
        QTest::newRow("M4A with its backup")
            << "m4a" << QStringList { "rec-crash.m4a", "rec-crash.safety.wav" }
            << "rec-crash.safety.wav";
        QTest::newRow("camera movie")
            << "camera"
            << QStringList { "rec-crash.camera-A.mov", "rec-crash.safety.wav", "rec-crash.wav" }
            << "rec-crash.wav";
    }
    void killedTakePlaysAfterRescue()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, files);
        QFETCH(QString, soundFile);
        const bool camera = kind == QLatin1String("camera");

        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(TAKE_PROBE), { kind });
        QVERIFY(probe.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        QList<Heard> heard;
        std::optional<qint64> cameraAt;
        double audioSeconds = 0;
        const auto listen = [&] {
            while (probe.canReadLine()) {
                const QByteArray line = probe.readLine().trimmed();
                heard.append({ clock.elapsed(), line });
                if (line == "camera")
                    cameraAt = clock.elapsed();
                else if (line.startsWith("audio "))
                    audioSeconds = line.mid(6).toDouble();
            }
            return probe.state() == QProcess::NotRunning
                || (audioSeconds >= 4.5
                    && (!camera || (cameraAt && clock.elapsed() - *cameraAt > 4000)));
        };
        QTRY_VERIFY_WITH_TIMEOUT(listen(), 60000);
        QVERIFY2(probe.state() == QProcess::Running, "the probe ended by itself");
        const qint64 killedAt = clock.elapsed();
        probe.kill(); // SIGKILL: no destructor, no close
        QVERIFY(probe.waitForFinished());

        // Given to the files up to two seconds before the kill.
        double audioBefore = 0;
        for (const Heard& h : std::as_const(heard))
            if (h.at <= killedAt - 2000 && h.line.startsWith("audio "))
                audioBefore = std::max(audioBefore, h.line.mid(6).toDouble());
        QVERIFY(audioBefore >= 2.0);

        // The next start.
        const QStringList moved = takerecovery::moveLeftTakesToRecovery();
        tempcleanup::cleanTemporaryFiles(24, QDateTime::currentDateTime().addDays(2));
        const QDir recovery(AppPaths::recoveryFolder());
        QCOMPARE(recovery.entryList(QDir::Files, QDir::Name), files);
        QCOMPARE(moved.size(), files.size());
        QVERIFY(QDir(TakePlan::takeFolder()).entryList(QDir::Files).isEmpty());

        for (const QString& name : std::as_const(files)) {
            const QString path = recovery.filePath(name);
            if (name.endsWith(QLatin1String(".m4a"))) {
                QVERIFY(QFileInfo(path).size() > 0); // kept, though only the backup plays
                continue;
            }
            const std::optional<double> seconds = playableSeconds(path);
            QVERIFY2(seconds, qPrintable(name + QStringLiteral(" does not open")));
            double needed = audioBefore;
            if (name.endsWith(QLatin1String(".mov"))) {
                QVERIFY(cameraAt);
                needed = double(killedAt - 2000 - *cameraAt) / 1000.0;
            }
            QVERIFY2(*seconds >= needed - 0.05,
                qPrintable(
                    QStringLiteral("%1 plays %2 s of %3 s").arg(name).arg(*seconds).arg(needed)));
        }
        if (!camera) {
            AudioFileReader reader(recovery.filePath(soundFile));
            AudioBuffer audio(reader.channelCount(), 48000);
            reader.read(audio, 48000);
            QVERIFY(recordingtest::rms(audio.channel(0), 48000) > 0.05);
        }

        // The start-up notice offers the file that holds the sound.
        const QList<takerecovery::RescuedTake> takes = takerecovery::describeRescued(moved);
        QCOMPARE(takes.size(), 1);
        QCOMPARE(takes.first().name, QStringLiteral("rec-crash"));
        QCOMPARE(takes.first().audio, std::optional<QString>(recovery.filePath(soundFile)));
        QCOMPARE(takes.first().backupStandsIn, soundFile.endsWith(QLatin1String(".safety.wav")));
        QCOMPARE(takes.first().movies.size(), camera ? 1 : 0);

        struct stat st {
        };
        QCOMPARE(::stat(QFile::encodeName(recovery.path()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
    }

    void noticeNamesTakeTimeFilesAndFolder()
    {
        QTemporaryDir folder;
        QStringList paths;
        for (const QString& name : { QStringLiteral("rec-2026-03-04T05-06-07Z.m4a"),
                 QStringLiteral("rec-2026-03-04T05-06-07Z.safety.wav"),
                 QStringLiteral("rec-2026-03-04T05-06-07Z.camera-X.mov") }) {
            QFile f(folder.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not sound");
            paths.append(f.fileName());
        }
        const QList<takerecovery::RescuedTake> takes = takerecovery::describeRescued(paths);
        QCOMPARE(takes.size(), 1);
        const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
        QCOMPARE(takes.first().startedAt, std::optional<QDateTime>(at));
        QVERIFY(!takes.first().audio);
        const QString text = takerecovery::rescueNotice(takes, folder.path());
        const QString when
            = QLocale(QLocale::Japanese).toString(at.toLocalTime(), QStringLiteral("M月d日 H:mm"));
        for (const QString& part : QStringList { QStringLiteral("「rec-2026-03-04T05-06-07Z」"),
                 when, QStringLiteral("・rec-2026-03-04T05-06-07Z.m4a"),
                 QStringLiteral("・rec-2026-03-04T05-06-07Z.safety.wav(予備録音)"),
                 QStringLiteral("・rec-2026-03-04T05-06-07Z.camera-X.mov(カメラ映像)"),
                 QStringLiteral("読み込める音声はありません。"),
                 QString(QStringLiteral("保存先: ") + folder.path()) })
            QVERIFY2(text.contains(part), qPrintable(part));
    }

    void rescueKeepsEarlierFilesOfTheSameName()
    {
        QTemporaryDir from;
        QTemporaryDir to;
        for (const QString& name :
            { QStringLiteral("rec-A.safety.wav"), QStringLiteral("rec-A.wav") }) {
            QFile a(from.filePath(name));
            QVERIFY(a.open(QIODevice::WriteOnly));
            a.write("new");
            QFile b(to.filePath(name));
            QVERIFY(b.open(QIODevice::WriteOnly));
            b.write("old");
        }
        const QStringList moved = takerecovery::moveFiles(from.path(), to.path());
        QCOMPARE(moved,
            (QStringList { to.filePath(QStringLiteral("rec-A-2.safety.wav")),
                to.filePath(QStringLiteral("rec-A-2.wav")) }));
        QFile old(to.filePath(QStringLiteral("rec-A.wav")));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }
};

QUILTRA_TEST_MAIN(TestTakeCrashRecovery)
#include "tst_TakeCrashRecovery.moc"
