/*
 * Checks how a chosen candidate becomes a short: which transcript blocks survive, where the
 * captions fall, how the job is filled in, and how loud the mix comes out. The early tests work on
 * values alone, passing blocks through shortBlocks and then shortCues, or a project through
 * makeShortJob. The later ones write real WAV files into the shared m_dir and run
 * renderCandidateAudio or runShortExport on them. Mixes land in the application's temporary folder
 * under names starting with "short-", so the failure tests list that folder to prove that nothing
 * stays behind.
 */
#include "assist/ShortExport.h"
#include "audio/Loudness.h"
#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace
{

// Leaves the id alone, so a test that refers to a block relies on the id the block received when
// it was constructed and must read it from the stored block.
TranscriptBlock block(const QString& text, double start, double end,
    BlockKind kind = BlockKind::Speech, bool deleted = false)
{
    TranscriptBlock b;
    b.text = text;
    b.start = start;
    b.end = end;
    b.kind = kind;
    b.isDeleted = deleted;
    return b;
}

// A file that cannot be opened reads as empty, so an empty result does not tell a missing file
// from one of zero length.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class tst_ShortExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void theShortKeepsTheCandidateAndTheSoundsInsideIt()
    {
        // Block by index: 3, 6 and 7 are the candidate's, 5 is a jingle lying between them, and 0
        // and 10 are sounds outside the range. Blocks 6 and 8 are already deleted before the cut.
        const TranscriptBlockList blocks = { block("オープニング", 0, 0.5, BlockKind::Sound),
            block("前", 0.5, 2), block("", 2, 3, BlockKind::Silence), block("選ばれた", 3, 8),
            block("", 8, 9, BlockKind::Silence), block("ジングル", 9, 10, BlockKind::Sound),
            block("消した", 10, 11, BlockKind::Speech, true), block("続き", 11, 15),
            block("効果音", 15, 16, BlockKind::Sound, true), block("後", 16, 20),
            block("エンディング", 20, 21, BlockKind::Sound) };
        ShortCandidate c;
        // Block 6 is named by the candidate although it was deleted earlier. The expected list
        // keeps it deleted: being chosen does not bring a block back.
        c.blockIDs = { blocks[3].id, blocks[6].id, blocks[7].id };
        const TranscriptBlockList cut = shortBlocks(blocks, c);
        // The cut keeps all eleven blocks and only marks them, so the flags can be compared by
        // position. The silence at index 4 lies inside the range but is not in the candidate's
        // list, and it goes.
        QList<bool> deleted;
        for (const TranscriptBlock& b : cut)
            deleted.append(b.isDeleted);
        // The jingle inside the range stays; the opening and ending sounds of the show do not.
        QCOMPARE(deleted,
            (QList<bool> { true, true, true, false, true, false, true, false, true, true, true }));

        // Captions run back to back on the short's own timeline; the sound takes its time.
        const QList<Audiogram::AudiogramCaption> cues = shortCues(cut);
        // Only blocks 3, 5 and 7 play. The speech runs 3 to 8, giving a cue at 0 for 5 s; the
        // jingle adds 1 s without a cue; the last speech, 11 to 15, therefore starts at 5 + 1 = 6
        // and lasts 4 s.
        QCOMPARE(cues.size(), 2);
        QCOMPARE(cues[0].text, QStringLiteral("選ばれた"));
        QCOMPARE(cues[0].start, 0.0);
        QCOMPARE(cues[0].duration, 5.0);
        QCOMPARE(cues[1].text, QStringLiteral("続き"));
        QCOMPARE(cues[1].start, 6.0);
        QCOMPARE(cues[1].duration, 4.0);
    }

    void cuesSkipEmptyTextAndReversedSpans()
    {
        // The blank block gets no cue but still uses its 2 s. The second block ends before it
        // starts, so its length counts as 0 instead of -1, and the third starts at 2 + 0 = 2 as
        // well. Text is trimmed, so " い " becomes "い".
        const TranscriptBlockList blocks
            = { block("  \n", 0, 2), block("あ", 5, 4), block(" い ", 4, 5) };
        const QList<Audiogram::AudiogramCaption> cues = shortCues(blocks);
        QCOMPARE(cues.size(), 2);
        QCOMPARE(cues[0].text, QStringLiteral("あ"));
        QCOMPARE(cues[0].start, 2.0);
        QCOMPARE(cues[0].duration, 0.0);
        QCOMPARE(cues[1].text, QStringLiteral("い"));
        QCOMPARE(cues[1].start, 2.0);
    }

    // Each row gives the project name, the expected file name and the expected title. Qt Test
    // pairs this table with names() through the _data suffix, so the two must be renamed together.
    void names_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        // A project still called "New Project" takes its title from the candidate, while the file
        // name keeps the project's name.
        QTest::newRow("new project") << "New Project"
                                     << "New Project-short-20261216-093005.mp4"
                                     << "候補の題";
        QTest::newRow("named") << "深夜ラジオ"
                               << "深夜ラジオ-short-20261216-093005.mp4"
                               << "深夜ラジオ";
        // The slash is replaced only in the file name, where it would split the path. The title is
        // free text and keeps it.
        QTest::newRow("separator") << "a/b"
                                   << "a-b-short-20261216-093005.mp4"
                                   << "a/b";
        // The character takes 3 bytes in UTF-8, so 100 of them make 300 bytes, over the 255 that
        // common file systems allow for one name. Cut to 74 they take 222, and the 26 bytes of
        // suffix bring the name to 248. The title is not shortened.
        const QString longName = QString(100, QChar(0x3042));
        QTest::newRow("long name fits the file system")
            << longName << QString(74, QChar(0x3042)) + QStringLiteral("-short-20261216-093005.mp4")
            << longName;
    }

    void names()
    {
        QFETCH(QString, project);
        QFETCH(QString, file);
        QFETCH(QString, title);
        ShortCandidate c;
        c.title = QStringLiteral("候補の題");
        // A fixed time makes the stamp predictable: 16 December 2026, 09:30:05 becomes
        // 20261216-093005, with each part padded to two digits.
        const QDateTime at(QDate(2026, 12, 16), QTime(9, 30, 5));
        QCOMPARE(shortFileName(project, at), file);
        QCOMPARE(shortTitle(project, c), title);
        PodProject p;
        p.name = project;
        // The same rows are checked again through makeShortJob, so the job must use the same
        // naming rules as the two helpers. With no package folder, even the video kind has to fall
        // back to useVideo being false.
        const ShortExportJob job
            = makeShortJob(p, std::nullopt, QStringLiteral("/x.wav"), ShortKind::video, c, at);
        QCOMPARE(QFileInfo(job.output).dir().absolutePath(),
            QDir(AppPaths::temporaryFolder()).absolutePath());
        QCOMPARE(QFileInfo(job.output).fileName(), file);
        QCOMPARE(job.title, title);
        QVERIFY(!job.useVideo);
    }

    void theVideoPathNeedsASavedProjectWithACamera()
    {
        PodProject p;
        VideoTrack cam;
        cam.fileName = QStringLiteral("cam.mp4");
        cam.offset = 1.5;
        p.videoTracks = { cam };
        // Square and Fit are set on purpose to differ from what a short needs. The job must
        // override both with Portrait and Fill, yet carry the project's codec over unchanged.
        p.videoExport.aspect = VideoExportOptions::Aspect::Square;
        p.videoExport.layout = VideoExportOptions::Layout::Fit;
        p.videoExport.codec = VideoExportOptions::Codec::Hevc;
        const QDateTime now = QDateTime::currentDateTime();
        ShortExportJob job = makeShortJob(p, m_dir.path(), "/a.wav", ShortKind::video, {}, now);
        // Has to come before the next check, which dereferences mainVideoPath: QVERIFY leaves the
        // test when there is no video path to read.
        QVERIFY(job.useVideo);
        // The track stores a bare file name, and the job resolves it inside the package's Video
        // folder. The file itself is never created here, so building a job does not depend on the
        // movie being present.
        QCOMPARE(*job.mainVideoPath, QDir(m_dir.path()).filePath(QStringLiteral("Video/cam.mp4")));
        QCOMPARE(job.videoOffset, 1.5);
        QCOMPARE(job.options.aspect, VideoExportOptions::Aspect::Portrait);
        QCOMPARE(job.options.layout, VideoExportOptions::Layout::Fill);
        QCOMPARE(job.options.codec, VideoExportOptions::Codec::Hevc);
        // Each of these two calls changes one condition of the passing case: first the kind, then
        // the package folder. Either one alone is enough to turn the video path off.
        QVERIFY(!makeShortJob(p, m_dir.path(), "/a.wav", ShortKind::audiogram, {}, now).useVideo);
        QVERIFY(!makeShortJob(p, std::nullopt, "/a.wav", ShortKind::video, {}, now).useVideo);
        // A stored name that is not one file name gives no movie: the audiogram follows.
        p.videoTracks.first().fileName = QStringLiteral("../cam.mp4");
        job = makeShortJob(p, m_dir.path(), "/a.wav", ShortKind::video, {}, now);
        QVERIFY(!job.mainVideoPath);
    }

    void normalisingRule_data()
    {
        QTest::addColumn<double>("lufs");
        QTest::addColumn<double>("peak");
        QTest::addColumn<double>("gain");
        QTest::addColumn<bool>("applied");
        // The rows aim at -16 LUFS: -30 needs 14 dB, and a peak of -20 raised by 14 reaches only
        // -6 dBFS, so nothing limits it.
        QTest::newRow("-30 LUFS, -20 dBFS") << -30.0 << -20.0 << 14.0 << true;
        QTest::newRow("-16.05 LUFS, -3 dBFS") << -16.05 << -3.0 << 0.05 << false;
        QTest::newRow("-10 LUFS, -0.5 dBFS") << -10.0 << -0.5 << -6.0 << true;
        // At -70 LUFS the gain is 0 rather than the 54 dB that the distance to -16 would give, so
        // silence is not blown up into noise.
        QTest::newRow("silence at -70") << -70.0 << -80.0 << 0.0 << false;
        // Reaching -16 from -20 would take 4 dB, but the peak at -2 dBFS may only rise to -1,
        // which leaves 1 dB.
        QTest::newRow("limited by the peak") << -20.0 << -2.0 << 1.0 << true;
    }

    void normalisingRule()
    {
        QFETCH(double, lufs);
        QFETCH(double, peak);
        QFETCH(double, gain);
        QFETCH(bool, applied);
        const double g = loudnessNormalizationGain(lufs, peak);
        QVERIFY(std::abs(g - gain) < 1e-9);
        // The gain function returns even tiny corrections, such as 0.05 dB. The limit of 0.1 dB
        // below which a gain does not count is applied here, and the next test shows the render
        // following it.
        QCOMPARE(std::abs(g) > 0.1, applied);
    }

    void theMixIsNormalisedWhenAsked_data()
    {
        QTest::addColumn<double>("peakDb");
        QTest::addColumn<bool>("normalize");
        QTest::addColumn<double>("expectedLufs");
        // A sine's loudness lies 3 dB under its peak.
        QTest::newRow("-30 LUFS is lifted 14 dB") << -27.0 << true << -16.0;
        QTest::newRow("-16.05 LUFS is left alone") << -13.05 << true << -16.05;
        QTest::newRow("switched off") << -27.0 << false << -30.0;
    }

    void theMixIsNormalisedWhenAsked()
    {
        QFETCH(double, peakDb);
        QFETCH(bool, normalize);
        QFETCH(double, expectedLufs);
        const QString source = m_dir.filePath(QStringLiteral("sine%1.wav").arg(peakDb));
        // Turns the peak in dB into a linear amplitude: -27 dB gives 10^(-27/20), about 0.045 of
        // full scale.
        QVERIFY(fixtures::tone(source, 6.0, 1000, 48000, 1, std::pow(10.0, peakDb / 20.0)));
        ShortExportJob job;
        job.primaryAudioPath = source;
        job.blocks = { block("話", 0, 6) };
        job.normalizeLoudness = normalize;
        // Returns the path of the finished mix and leaves the file to the caller, which is why the
        // test deletes it at the end. A mix left here would also upset the later test that expects
        // no "short-" files.
        const QString mix = renderCandidateAudio(job);
        QVERIFY(QFileInfo(mix).fileName().startsWith(QStringLiteral("short-")));
        QVERIFY(mix.endsWith(QStringLiteral(".wav")));
        const LoudnessMeasurement m = measureLoudness(mix);
        QVERIFY2(std::abs(m.integratedLufs - expectedLufs) < 0.05,
            qPrintable(QString::number(m.integratedLufs)));
        QFile::remove(mix);
    }

    void aFailedRenderLeavesNoMix()
    {
        ShortExportJob job;
        job.primaryAudioPath = m_dir.filePath(QStringLiteral("absent.wav"));
        job.blocks = { block("話", 0, 6) };
        job.output = m_dir.filePath(QStringLiteral("out.mp4"));
        // Taken before the export so that only files added by this run count; whatever other runs
        // left in the folder does not matter.
        const QStringList before
            = QDir(AppPaths::temporaryFolder()).entryList({ QStringLiteral("short-*") });
        // QFAIL returns from the test function, so an export that unexpectedly succeeds is
        // reported at once and does not reach the checks after the catch.
        try {
            runShortExport(job, {});
            QFAIL("a short without sound was exported");
        } catch (const QuiltraError& e) {
            QVERIFY(shortFailureText(e.message())
                        .startsWith(QStringLiteral("ショートの書き出しに失敗: ")));
        }
        QCOMPARE(
            QDir(AppPaths::temporaryFolder()).entryList({ QStringLiteral("short-*") }), before);
        QVERIFY(!QFile::exists(job.output));
    }

    void aTooShortMixFailsAndLeavesNoFile()
    {
        const QString source = m_dir.filePath(QStringLiteral("blip.wav"));
        QVERIFY(fixtures::tone(source, 1.0));
        ShortExportJob job;
        job.primaryAudioPath = source;
        // The source lasts a full second; it is the block that cuts the mix down to 0.08 s.
        // Reading the audio therefore succeeds, and the failure comes from the length of the
        // result.
        job.blocks = { block("短", 0, 0.08) };
        job.output = m_dir.filePath(QStringLiteral("blip.mp4"));
        try {
            runShortExport(job, {});
            QFAIL("a 0.08 s short was exported");
        } catch (const QuiltraError& e) {
            QCOMPARE(shortFailureText(e.message()),
                QStringLiteral("ショートの書き出しに失敗: 音声が短すぎます"));
        }
        QVERIFY(!QFile::exists(job.output));
        // Stricter than the comparison in the previous test: the folder must hold no "short-"
        // entry at all, so mixes from earlier tests must already be gone.
        QCOMPARE(QDir(AppPaths::temporaryFolder()).entryList({ QStringLiteral("short-*") }),
            QStringList());
        QVERIFY(contents(job.output).isEmpty());
    }
};

QUILTRA_TEST_MAIN(tst_ShortExport)
#include "tst_ShortExport.moc"
