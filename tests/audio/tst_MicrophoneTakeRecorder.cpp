/*
 * Records a short take from a capture device fed by a raw file, then opens the result and checks
 * its format, its length and that a voice signature can be made from it. The devices are
 * registered in initTestCase, before the recorder starts.
 */
#include "audio/MicrophoneTakeRecorder.h"
#include "audio/VoiceSignature.h"
#include "platform/AudioFileReader.h"
#include "support/AudioDeviceFixtures.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

// A voice take from the test configuration's capture device (a file of tones).
class TestMicrophoneTakeRecorder : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        const QString raw = m_dir.filePath(QStringLiteral("mic4.raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 3.0));
        fixtures::useTestAudioDevices(raw);
    }

    void recordsAnAacTake()
    {
        const QString path = m_dir.filePath(QStringLiteral("voice-take.m4a"));
        MicrophoneTakeRecorder recorder;
        recorder.start(path);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.currentTime() > 0.5, 10000);
        recorder.stop();
        const double recorded = recorder.currentTime();
        AudioFileReader reader(path);
        QCOMPARE(reader.fileFormat().encoding, AudioFileFormat::Encoding::Aac);
        QCOMPARE(reader.sampleRate(), 44100.0);
        QCOMPARE(reader.channelCount(), 1);
        QVERIFY(reader.frameCount() > 0);
        // Frames divided by the rate give seconds. The 0.2 s of slack is 8820 frames, which leaves
        // room for AAC's whole packets and padding.
        QVERIFY(std::abs(double(reader.frameCount()) / 44100.0 - recorded) < 0.2);
        QVERIFY(voiceSignature(path));
        // Stopping again after the take has ended must not throw.
        recorder.stop();
    }
};

QUILTRA_TEST_MAIN(TestMicrophoneTakeRecorder)
#include "tst_MicrophoneTakeRecorder.moc"
