#include "audio/DocumentAudioOps.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include "AudioTestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUndoStack>

#include <cmath>

namespace
{

QStringList leftoverTemporaries()
{
    return QDir(AppPaths::temporaryFolder())
        .entryList({ QStringLiteral("denoise-*"), QStringLiteral("sound-*") }, QDir::Files);
}

} // namespace

// Auto level and noise-reduction copies on real packages.
class TestDocumentAudioOps : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_take;
    int m_counter = 0;

    // A saved package whose first track is a copy of take.wav.
    QString packageWithTake(QuiltraDocument& doc)
    {
        const QString path = m_dir.filePath(QStringLiteral("pkg%1.quiltra").arg(++m_counter));
        doc.save(path);
        auto import = doc.importAudio(
            m_take, TrackKind::Multichannel, QStringLiteral("take"), nullptr, path);
        if (!testsupport::waitFor(import, 60000) || doc.project().tracks.size() != 1)
            return {};
        doc.updateProject(nullptr, [](PodProject& p) { p.tracks.first().channelCount.reset(); });
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Four channels at −20, −29 and −17 dB and one silent.
        const qint64 frames = 48000 * 2;
        m_take = m_dir.filePath(QStringLiteral("take.wav"));
        testaudio::write(m_take,
            { testaudio::sine(frames, 300, 0.14), testaudio::sine(frames, 400, 0.05),
                testaudio::sine(frames, 500, 0.2),
                std::vector<float>(static_cast<size_t>(frames)) },
            48000, AudioFileFormat::Encoding::Pcm24);
    }

    void denoiseMakesNumberedCopiesAndReverts()
    {
        QuiltraDocument doc;
        QUndoStack undo;
        const QString pkg = packageWithTake(doc);
        QVERIFY(!pkg.isEmpty());
        QCOMPARE(doc.project().tracks.first().fileName, QStringLiteral("take.wav"));
        doc.updateProject(nullptr, [](PodProject& p) {
            TranscriptBlock silence;
            silence.kind = BlockKind::Silence;
            silence.end = 0.5;
            p.blocks.append(silence);
        });

        QList<double> progress;
        auto first = documentaudio::denoiseTracks(
            doc, std::nullopt, std::nullopt, pkg, &undo, [&](double f) { progress.append(f); },
            0.55);
        QVERIFY(testsupport::waitFor(first, 60000));
        QVERIFY(!testsupport::awaitFailure<QuiltraError>(first));
        QCOMPARE(progress.last(), 1.0);
        const Track afterFirst = doc.project().tracks.first();
        QCOMPARE(afterFirst.fileName, QStringLiteral("take-denoised.wav"));
        QCOMPARE(afterFirst.denoisedFromFileName, QStringLiteral("take.wav"));
        QVERIFY(documentaudio::hasDenoisedTrack(doc));

        auto second = documentaudio::denoiseTracks(
            doc, QList<double> { 0.8, 0, 0.35 }, QList<float>(513, 1.0f), pkg, &undo, {}, 0.55);
        QVERIFY(testsupport::waitFor(second, 60000));
        QVERIFY(!testsupport::awaitFailure<QuiltraError>(second));
        QCOMPARE(doc.project().tracks.first().fileName, QStringLiteral("take-denoised-2.wav"));
        QCOMPARE(doc.project().tracks.first().denoisedFromFileName, QStringLiteral("take.wav"));
        const QStringList audio = QDir(pkg + QStringLiteral("/Audio")).entryList(QDir::Files);
        QVERIFY(audio.contains(QStringLiteral("take-denoised.wav")));
        QVERIFY(audio.contains(QStringLiteral("take-denoised-2.wav")));
        QVERIFY(leftoverTemporaries().isEmpty());

        undo.undo();
        QCOMPARE(doc.project().tracks.first(), afterFirst);

        documentaudio::revertDenoise(doc, &undo);
        QCOMPARE(doc.project().tracks.first().fileName, QStringLiteral("take.wav"));
        QVERIFY(!doc.project().tracks.first().denoisedFromFileName);
        QVERIFY(!documentaudio::hasDenoisedTrack(doc));
        QVERIFY(QFile::exists(pkg + QStringLiteral("/Audio/take-denoised.wav")));
    }

    // A 44.1 kHz mono sound joins a 48 kHz project as 24-bit WAV at 48 kHz, under
    // unique names with separators replaced; a failure stores nothing.
    void storeConvertedAudio()
    {
        QuiltraDocument doc;
        const QString pkg = packageWithTake(doc);
        QVERIFY(!pkg.isEmpty());
        const QString primary = pkg + QStringLiteral("/Audio/take.wav");
        const QString bell = m_dir.filePath(QStringLiteral("bell.wav"));
        testaudio::write(bell, { testaudio::sine(44100 / 2, 880, 0.3, 44100) }, 44100);

        const QStringList preferred { QStringLiteral("sound-Bell.wav"),
            QStringLiteral("sound-Bell.wav"), QStringLiteral("sound-a/b\\c.wav") };
        const QStringList expected { QStringLiteral("sound-Bell.wav"),
            QStringLiteral("sound-Bell-2.wav"), QStringLiteral("sound-a-b-c.wav") };
        for (int i = 0; i < preferred.size(); ++i) {
            auto stored = documentaudio::storeConvertedAudio(
                doc, primary, bell, QStringLiteral("sound-"), preferred[i], pkg);
            QVERIFY(testsupport::waitFor(stored, 60000));
            QVERIFY(!testsupport::awaitFailure<QuiltraError>(stored));
            QCOMPARE(stored.result().fileName, expected[i]);
            QVERIFY(std::abs(stored.result().seconds - 0.5) < 1e-3);
            AudioFileReader reader(pkg + QStringLiteral("/Audio/") + expected[i]);
            QCOMPARE(reader.sampleRate(), 48000.0);
            QCOMPARE(reader.channelCount(), 1);
        }
        QCOMPARE(doc.project().blocks.size(), 0);
        QVERIFY(leftoverTemporaries().isEmpty());

        const QStringList before = QDir(pkg + QStringLiteral("/Audio")).entryList(QDir::Files);
        auto missing = documentaudio::storeConvertedAudio(doc, primary,
            m_dir.filePath(QStringLiteral("nothing.wav")), QStringLiteral("sound-"),
            QStringLiteral("sound-x.wav"), pkg);
        QVERIFY(testsupport::awaitFailure<QuiltraError>(missing));
        auto noPrimary
            = documentaudio::storeConvertedAudio(doc, m_dir.filePath(QStringLiteral("gone.wav")),
                bell, QStringLiteral("sound-"), QStringLiteral("sound-y.wav"), pkg);
        QVERIFY(testsupport::awaitFailure<QuiltraError>(noPrimary));
        QCOMPARE(QDir(pkg + QStringLiteral("/Audio")).entryList(QDir::Files), before);
        QVERIFY(leftoverTemporaries().isEmpty());
    }

    // A preset or music file with a long name still goes in: the stored name is cut to
    // what the file system takes, twice over (the second copy gets its number).
    void longNamesAreShortened_data()
    {
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("start");
        QTest::newRow("Japanese preset") << QStringLiteral("sound-") + QString(90, QChar(0x3044))
                + QStringLiteral(".wav") << QStringLiteral("sound-いい");
        QTest::newRow("Latin file")
            << QStringLiteral("bgm-") + QString(251, QLatin1Char('m')) + QStringLiteral(".wav")
            << QStringLiteral("bgm-mm");
        QTest::newRow("emoji cut between its halves") << QStringLiteral("sound-a")
                + QString::fromUtf8("\U0001F3B5").repeated(70)
                + QStringLiteral(".wav") << QStringLiteral("sound-a");
    }

    void longNamesAreShortened()
    {
        QFETCH(QString, preferred);
        QFETCH(QString, start);
        QuiltraDocument doc;
        const QString pkg = packageWithTake(doc);
        QVERIFY(!pkg.isEmpty());
        const QString primary = pkg + QStringLiteral("/Audio/take.wav");
        const QString bell = m_dir.filePath(QStringLiteral("bell.wav"));
        testaudio::write(bell, { testaudio::sine(4800, 880, 0.3) }, 48000);

        QStringList names;
        for (int i = 0; i < 2; ++i) {
            auto stored = documentaudio::storeConvertedAudio(
                doc, primary, bell, QStringLiteral("sound-"), preferred, pkg);
            QVERIFY(testsupport::waitFor(stored, 60000));
            QVERIFY(!testsupport::awaitFailure<QuiltraError>(stored));
            const QString name = stored.result().fileName;
            QVERIFY2(
                name.startsWith(start) && name.endsWith(QStringLiteral(".wav")), qPrintable(name));
            QCOMPARE(QString::fromUtf8(name.toUtf8()), name); // no half of a pair left
            QVERIFY(QFile::encodeName(name).size() <= 255);
            QVERIFY(QFile::exists(pkg + QStringLiteral("/Audio/") + name));
            names.append(name);
        }
        QVERIFY(names[0] != names[1]);
        QVERIFY(leftoverTemporaries().isEmpty());
    }

    void denoiseRefusals_data()
    {
        QTest::addColumn<bool>("withTrack");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<int>("denoiseCode");
        QTest::addColumn<int>("levelCode");
        QTest::newRow("no tracks") << false << true << true << 30 << 40;
        QTest::newRow("never saved") << true << false << true << 31 << 41;
        QTest::newRow("file missing") << true << true << false << 31 << 41;
    }
    void denoiseRefusals()
    {
        QFETCH(bool, withTrack);
        QFETCH(bool, saved);
        QFETCH(bool, fileThere);
        QFETCH(int, denoiseCode);
        QFETCH(int, levelCode);
        QuiltraDocument doc;
        QString pkg = packageWithTake(doc);
        QVERIFY(!pkg.isEmpty());
        if (!withTrack)
            doc.updateProject(nullptr, [](PodProject& p) { p.tracks.clear(); });
        if (!fileThere)
            QVERIFY(QFile::remove(pkg + QStringLiteral("/Audio/take.wav")));
        if (!saved)
            pkg.clear();
        const PodProject before = doc.project();
        const auto denoise = testsupport::awaitFailure<QuiltraError>(
            documentaudio::denoiseTracks(doc, std::nullopt, std::nullopt, pkg, nullptr, {}, 0.55));
        QVERIFY(denoise);
        QCOMPARE(denoise->code(), denoiseCode);
        QCOMPARE(denoise->domain(), QStringLiteral("Quiltra"));
        const auto level
            = testsupport::awaitFailure<QuiltraError>(documentaudio::autoLevelChannels(doc, pkg));
        QVERIFY(level);
        QCOMPARE(level->code(), levelCode);
        QCOMPARE(doc.project(), before);
    }

    void autoLevelRaisesQuieterChannels()
    {
        QuiltraDocument doc;
        QUndoStack undo;
        const QString pkg = packageWithTake(doc);
        doc.updateProject(
            nullptr, [](PodProject& p) { p.mixerStrips = ChannelStrip::defaultStrips(2); });
        auto run = documentaudio::autoLevelChannels(doc, pkg, &undo);
        QVERIFY(testsupport::waitFor(run, 60000));
        QCOMPARE(run.result(), 2);
        const QList<ChannelStrip> strips = *doc.project().mixerStrips;
        QCOMPARE(strips.size(), 4);
        QCOMPARE(strips[2].name, QStringLiteral("CH 3"));
        QCOMPARE(strips[3].name, QStringLiteral("CH 4"));
        QVERIFY(std::abs(strips[0].trim - 0.2 / 0.14) < 0.01);
        QCOMPARE(strips[1].trim, 2.0);
        QCOMPARE(strips[2].trim, 1.0);
        QCOMPARE(strips[3].trim, 1.0);

        // Again: nothing left to change, but still one step.
        auto again = documentaudio::autoLevelChannels(doc, pkg, &undo);
        QVERIFY(testsupport::waitFor(again, 60000));
        QCOMPARE(again.result(), 0);
        QCOMPARE(undo.count(), 2);
        undo.undo();
        undo.undo();
        QCOMPARE(doc.project().mixerStrips->size(), 4);
        QCOMPARE(doc.project().mixerStrips->at(0).trim, 1.0);
        QCOMPARE(doc.project().mixerStrips->at(1).trim, 1.0);

        doc.updateProject(nullptr, [](PodProject& p) {
            for (ChannelStrip& s : *p.mixerStrips)
                s.isMuted = true;
        });
        auto muted = documentaudio::autoLevelChannels(doc, pkg);
        QVERIFY(testsupport::waitFor(muted, 60000));
        QCOMPARE(muted.result(), 0);
        QCOMPARE(doc.project().mixerStrips->at(1).trim, 1.0);
    }
};

QUILTRA_TEST_MAIN(TestDocumentAudioOps)
#include "tst_DocumentAudioOps.moc"
