/*
 * Tests how sound is prepared for speech recognition and how a time range is cut out of a
 * recording. Each test writes a generated tone or movie into its own temporary folder, passes it
 * to TranscriptionService, reads the resulting file back through AudioFileReader and compares
 * rate, channels, length or peak. The service's result lies outside that folder, so the tests
 * delete it themselves; the loading-error test also expects the app's temporary folder to be
 * empty.
 */
#include "platform/AppPaths.h"
#include "platform/AudioFileErrors.h"
#include "platform/AudioFileReader.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"
#include "transcription/TranscriptionError.h"
#include "transcription/TranscriptionService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace {

struct Read {
    double rate = 0;
    int channels = 0;
    std::vector<float> samples; // channel 0
};

// Reads a whole file in chunks of up to 4096 frames until read() returns 0 or less. Every channel
// gets a buffer because the reader fills one pointer per channel, but only channel 0 is kept.
Read readAll(const QString& path)
{
    AudioFileReader reader(path);
    Read r{reader.sampleRate(), reader.channelCount(), {}};
    std::vector<std::vector<float>> buf(size_t(r.channels), std::vector<float>(4096));
    std::vector<float*> ptrs;
    // The pointers lead into buf, so its vectors must not be resized after this.
    for (auto& c : buf)
        ptrs.push_back(c.data());
    // n counts the frames of this chunk; the last one may be shorter, so only the first n values
    // are copied.
    for (qint64 n; (n = reader.read(ptrs.data(), 4096)) > 0;)
        r.samples.insert(r.samples.end(), buf[0].begin(), buf[0].begin() + n);
    return r;
}

// Largest absolute sample, so negative half-waves count too; 0 when there are no samples.
float peakOf(const std::vector<float>& v)
{
    float p = 0;
    for (float s : v)
        p = std::max(p, std::fabs(s));
    return p;
}

} // namespace

class TestSpeechAudio : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Quiet sound is raised towards a peak of 0.9, by twenty times at most. 0.3 needs a gain of 3
    // and reaches 0.9; 0.01 would need 90, so it stops at 0.01 * 20 = 0.2. Peaks of 0.9 or more
    // stay as they are.
    void gainRaisesQuietAudioOnly_data()
    {
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<double>("expectedPeak");
        QTest::newRow("0.3 raised three times") << 0.3 << 0.9;
        QTest::newRow("0.01 capped at twenty times") << 0.01 << 0.2;
        QTest::newRow("0.95 left alone") << 0.95 << 0.95;
        QTest::newRow("0.9 left alone") << 0.9 << 0.9;
    }
    void gainRaisesQuietAudioOnly()
    {
        QFETCH(double, amplitude);
        QFETCH(double, expectedPeak);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("tone.wav"));
        // A low tone keeps its peak through the resampler.
        QVERIFY(fixtures::tone(source, 1.0, 100.0, 48000, 2, amplitude));
        const QString wav = TranscriptionService::prepareSpeechAudio(source);
        QVERIFY(QFileInfo(wav).fileName().startsWith(QStringLiteral("stt-")));
        const Read r = readAll(wav);
        // Removed before the comparisons, since a failed QCOMPARE returns at once and would leave
        // the file behind.
        QFile::remove(wav);
        QCOMPARE(r.rate, 16000.0);
        QCOMPARE(r.channels, 1);
        // One second at 16000 Hz gives 16000 samples; the resampler may be off by less than two.
        QVERIFY(std::abs(double(r.samples.size()) - 16000.0) < 2.0);
        // The tolerance grows with the level: 0.011 for a peak of 0.9, 0.004 for 0.2.
        QVERIFY2(std::abs(peakOf(r.samples) - expectedPeak) < 0.01 * expectedPeak + 0.002,
                 qPrintable(QString::number(peakOf(r.samples))));
    }

    void movieSoundAndNoSound()
    {
        QTemporaryDir dir;
        const QString withSound = dir.filePath(QStringLiteral("m.mp4"));
        const QString silentMovie = dir.filePath(QStringLiteral("v.mp4"));
        QVERIFY(fixtures::video(withSound, 1.0, 160, 120, true));
        QVERIFY(fixtures::video(silentMovie, 1.0, 160, 120, false));
        const QString wav = TranscriptionService::prepareSpeechAudio(withSound);
        // A full second would be 16000 samples; the looser bound allows for a movie track that is
        // not cut to the exact sample.
        QVERIFY(readAll(wav).samples.size() > 15000);
        QFile::remove(wav);
        try {
            TranscriptionService::prepareSpeechAudio(silentMovie);
            QFAIL("a movie without sound has nothing to transcribe");
        } catch (const TranscriptionError& e) {
            QCOMPARE(e.kind(), TranscriptionError::Kind::NoAudioTrack);
        }
    }

    // Only a file without sound has no audio track; one that cannot be loaded says so.
    void loadingErrorsPassThrough_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents"); // empty: no file at all
        QTest::newRow("missing") << QStringLiteral("gone.wav") << QByteArray();
        QTest::newRow("not media") << QStringLiteral("notes.m4a") << QByteArray("just some words");
    }
    void loadingErrorsPassThrough()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // The block ends before the service is called, so f is closed by then and its bytes are on
        // disk.
        if (!contents.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }
        try {
            TranscriptionService::prepareSpeechAudio(path);
            // Reached only if nothing was thrown.
            QFAIL("nothing to load");
        } catch (const TranscriptionError& e) {
            // Handlers are tried in order, so this one must stand before the QuiltraError handler
            // to catch a failure wrongly reported as a transcription error.
            QFAIL(qPrintable(QStringLiteral("reported as ") + e.message()));
        } catch (const QuiltraError& e) {
            QCOMPARE(e.domain(), audiofile::kErrorDomain);
            QVERIFY2(e.message().contains(name), qPrintable(e.message()));
        }
        // Counts whatever is in the folder, hidden files included, so a half-written result of a
        // failed load shows up here.
        QCOMPARE(
            QDir(AppPaths::temporaryFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Frames are counted at 48000 Hz in a two-second tone. 0.5 to 1.0 gives 0.5 * 48000 = 24000;
    // -3.0 is raised to 0, so 0.25 s gives 12000; 1.5 to 9.0 stops at 2.0 and gives 24000. A
    // reversed or endless range still yields a file with a single frame.
    void rangeExport_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("frames");
        QTest::newRow("half a second") << 0.5 << 1.0 << 24000;
        QTest::newRow("end before start") << 1.0 << 0.5 << 1;
        QTest::newRow("end not finite") << 1.0 << std::numeric_limits<double>::infinity() << 1;
        QTest::newRow("negative start from zero") << -3.0 << 0.25 << 12000;
        QTest::newRow("past the end is cut short") << 1.5 << 9.0 << 24000;
    }
    void rangeExport()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(int, frames);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("t.wav"));
        QVERIFY(fixtures::tone(source, 2.0, 440.0, 48000, 2, 0.5));
        const QString caf = TranscriptionService::exportRange(source, start, end);
        QVERIFY(caf.endsWith(QStringLiteral(".caf")));
        const Read r = readAll(caf);
        QFile::remove(caf);
        // Unlike the prepared speech audio, an exported range keeps the rate and both channels of
        // its source.
        QCOMPARE(r.rate, 48000.0);
        QCOMPARE(r.channels, 2);
        QCOMPARE(int(r.samples.size()), frames);
    }
};

QUILTRA_TEST_MAIN(TestSpeechAudio)
#include "tst_SpeechAudio.moc"
