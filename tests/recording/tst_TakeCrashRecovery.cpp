#include "RecordingTestSupport.h"

#include "app/TemporaryCleanup.h"
#include "platform/AppPaths.h"
#include "recording/TakePlan.h"
#include "recording/TakeRecovery.h"
#include "support/AudioDeviceFixtures.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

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
    }

    // A recorder killed mid-take leaves files that read back with their audio;
    // the next start moves them where the clean-up never goes.
    void killedTakeIsReadableAndRescued()
    {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::SeparateChannels);
        probe.start(QStringLiteral(TAKE_PROBE), {});
        QVERIFY(probe.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            probe.canReadLine() || probe.state() == QProcess::NotRunning, 60000);
        QCOMPARE(probe.readLine().trimmed(), QByteArray("recording"));
        probe.kill(); // SIGKILL: no destructor, no close
        QVERIFY(probe.waitForFinished());

        const QDir takes(TakePlan::takeFolder());
        const QString backup = takes.filePath(QStringLiteral("rec-crash.safety.wav"));
        const QString main = takes.filePath(QStringLiteral("rec-crash.wav"));
        QVERIFY(QFileInfo::exists(backup));
        QVERIFY(QFileInfo::exists(main));
        for (const QString& path : { backup, main }) {
            AudioFileReader reader(path);
            QVERIFY2(reader.frameCount() >= 48000, qPrintable(path));
            AudioBuffer audio(reader.channelCount(), 48000);
            reader.read(audio, 48000);
            QVERIFY(recordingtest::rms(audio.channel(0), 48000) > 0.05);
        }

        // The next start: rescue first, then the clean-up, here as if a day passed.
        const QStringList moved = takerecovery::moveLeftTakesToRecovery();
        QCOMPARE(moved.size(), 2);
        tempcleanup::cleanTemporaryFiles(24, QDateTime::currentDateTime().addDays(2));
        const QDir recovery(AppPaths::recoveryFolder());
        QVERIFY(recovery.exists(QStringLiteral("rec-crash.safety.wav")));
        QVERIFY(recovery.exists(QStringLiteral("rec-crash.wav")));
        QVERIFY(takes.entryList(QDir::Files).isEmpty());
        struct stat st {
        };
        QCOMPARE(::stat(QFile::encodeName(recovery.path()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
        AudioFileReader rescued(recovery.filePath(QStringLiteral("rec-crash.safety.wav")));
        QVERIFY(rescued.frameCount() >= 48000);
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
