/*
 * Checks how the transport bar turns a project into audio, episode and subtitle files, by running
 * real exports on a small recording and reading the results back. ExportWindow holds the project
 * and the bar; a test edits the document, starts an export, waits for its end and then looks at
 * the file, the signals, the toast or the model's error. An export first leaves its file in the
 * temporary folder, and a separate save call moves it to the chosen place. Usage events come
 * through one sink, set before the first test, into m_events.
 */
#include "EditorFixture.h"
#include "audio/Loudness.h"
#include "editor/toolbar/AudioExport.h"
#include "editor/toolbar/PendingEpisodeBuilder.h"
#include "editor/toolbar/TransportBar.h"
#include "platform/AppPaths.h"
#include "platform/AudioFileReader.h"
#include "platform/UsageEvents.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTimeZone>

namespace
{

TranscriptBlock timed(double start, double end, const QString& text, bool deleted = false)
{
    TranscriptBlock b = speechBlock(start, end, text);
    b.isDeleted = deleted;
    return b;
}

struct Event {
    QString name;
    QJsonObject properties;
};

// A window whose recording is a 10 s tone (−20 dBFS peak, about −23 LUFS) at 44.1 kHz.
struct ExportWindow {
    // Writes the recording before the project gets its blocks. Of the 10 s, the middle block (4 to
    // 6 s) is deleted, so 4 + 4 = 8 s remain in an export.
    ExportWindow()
    {
        fixtures::tone(recording(), 10.0, 440.0, 44100, 1, 0.1);
        w.document.updateProject(nullptr, [](PodProject& p) {
            p.name = QStringLiteral("第12回");
            p.blocks = { timed(0, 4, QStringLiteral("はじめ")),
                timed(4, 6, QStringLiteral("消す"), true), timed(6, 10, QStringLiteral("おわり")) };
        });
    }
    QString recording() const { return w.packagePath + QStringLiteral("/Audio/take.wav"); }
    // Runs one export to its end and gives the file the bar holds afterwards. Empty means that the
    // export was still running after 120 s or that it ended without exportCompleted, as a failed
    // one does; cause() then gives the reason.
    std::optional<QString> exportAndWait(ExportFormat format)
    {
        QSignalSpy done(&bar, &TransportBar::exportCompleted);
        bar.exportAudio(format);
        if (!QTest::qWaitFor([&] { return !bar.isExporting(); }, 120000))
            return std::nullopt;
        return done.isEmpty() ? std::nullopt : bar.exportedFile();
    }

    // Has to stay above bar: members are built in this order and destroyed in reverse, and bar is
    // constructed from w.model.
    WindowFixture w;
    TransportBar bar { *w.model };
};

QString cause(WindowFixture& w)
{
    return w.model->appError() ? w.model->appError()->cause : QString();
}

} // namespace

class ToolbarExportTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // When the sink is called from another thread, invokeMethod queues the lambda to the
        // thread this object lives in. m_events is then touched on that thread alone, and a queued
        // event appears only once the event loop runs.
        setUsageEventSink([this](const QString& name, const QJsonObject& properties) {
            QMetaObject::invokeMethod(this, [this, name, properties] {
                m_events.append({ name, properties });
            });
        });
    }
    // The sink captures this, so it is dropped before the test object goes away.
    void cleanupTestCase() { setUsageEventSink({}); }

    // A name is made of project name, date and time. The rows pin the special cases: the default
    // New Project is replaced by a fixed word, a slash becomes a dash so that it cannot split the
    // path, and an empty name leaves the dash and the time.
    void fileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("japanese m4a") << QStringLiteral("第12回") << int(ExportFormat::M4a)
                                      << QStringLiteral("第12回-20250301-142530.m4a");
        QTest::newRow("new project") << QStringLiteral("New Project") << int(ExportFormat::Wav)
                                     << QStringLiteral("OrvantaStudio-20250301-142530.wav");
        QTest::newRow("separator") << QStringLiteral("a/b") << int(ExportFormat::Wav)
                                   << QStringLiteral("a-b-20250301-142530.wav");
        QTest::newRow("empty") << QString() << int(ExportFormat::M4a)
                               << QStringLiteral("-20250301-142530.m4a");
    }
    void fileNames()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QFETCH(QString, fileName);
        const QDateTime at(QDate(2025, 3, 1), QTime(14, 25, 30));
        QCOMPARE(AudioExportJob::fileName(name, ExportFormat(format), at), fileName);
    }

    // Elapsed time is reported to one decimal: 12.25 goes up to 12.3, 12.24 down to 12.2. JSON has
    // no number for NaN, so 0 is reported instead.
    void completionProperties_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("reported");
        QTest::newRow("12.25 up") << 12.25 << 12.3;
        QTest::newRow("12.24 down") << 12.24 << 12.2;
        QTest::newRow("not finite") << std::nan("") << 0.0;
    }
    void completionProperties()
    {
        QFETCH(double, elapsed);
        QFETCH(double, reported);
        const QJsonObject p = exportCompleteProperties(ExportFormat::M4a, elapsed, 710.5);
        // QJsonObject keeps its keys sorted, so the expected list is alphabetical; comparing the
        // whole list also catches an extra key.
        QCOMPARE(p.keys(), (QStringList { "elapsed_s", "final_s", "format", "kind" }));
        QCOMPARE(p.value("kind").toString(), QStringLiteral("audio"));
        QCOMPARE(p.value("format").toString(), QStringLiteral("m4a"));
        QCOMPARE(p.value("elapsed_s").toDouble(), reported);
        QCOMPARE(p.value("final_s").toDouble(), 710.5);
    }

    // Works on the timeline after the cuts. A keeps 30 s, B is deleted, C keeps 80 s, D lasts 5 ms
    // and is dropped, E keeps 600 s: 710 s in total. The second group therefore starts at 30 s,
    // with C, and the last at 30 + 80 = 110 s, written 00:01:50. The group holding just D gets no
    // chapter, which leaves three of the four.
    void pendingEpisode()
    {
        PodProject p;
        p.name = QStringLiteral("週刊テック 第3回");
        p.showTheme = QStringLiteral("  週刊テック  ");
        const TranscriptBlockList blocks { timed(0, 30, QStringLiteral("A")),
            timed(30, 45, QStringLiteral("B"), true), timed(45, 125, QStringLiteral("C")),
            timed(125, 125.005, QStringLiteral("D")),
            timed(125.005, 725.005, QStringLiteral("E")) };
        p.blocks = blocks;
        // Turns block indexes into block IDs. It reads the const list blocks, not p.blocks, so it
        // fits only while the project still holds those same blocks.
        auto group = [&](const QString& title, QList<int> members) {
            BlockGroup g;
            g.title = title;
            for (int i : members)
                g.blockIDs.append(blocks.at(i).id);
            return g;
        };
        p.groups = { group(QStringLiteral("オープニング"), { 0 }),
            group(QStringLiteral("本編"), { 1, 2 }), group(QStringLiteral("短い"), { 3 }),
            group(QStringLiteral("後半"), { 4 }) };
        QCOMPARE(makePendingEpisode(std::nullopt, p), std::nullopt);
        const std::optional<PendingEpisode> e = makePendingEpisode(QStringLiteral("/tmp/x.m4a"), p);
        QVERIFY(e);
        QCOMPARE(e->audioFilePath, QStringLiteral("/tmp/x.m4a"));
        QCOMPARE(e->suggestedTitle, p.name);
        QVERIFY(qAbs(e->durationSec - 710.0) < 1e-9);
        QCOMPARE(e->chapters.size(), 3);
        QCOMPARE(e->chapters.at(1).start, 30.0);
        QVERIFY(qAbs(e->chapters.at(2).start - 110.0) < 1e-9);
        QCOMPARE(e->notes,
            QStringLiteral("週刊テック\n\n00:00:00 オープニング\n00:00:30 本編\n00:01:50 後半"));
        QVERIFY(e->transcriptVTT && e->transcriptVTT->startsWith(QStringLiteral("WEBVTT\n")));

        // No groups: the theme alone. New Project: no title. Silence only: no transcript.
        p.groups.clear();
        p.name = QStringLiteral("New Project");
        // Only the kind changes and the texts stay, so it is the kind that decides whether there
        // is a transcript.
        for (qsizetype i = 0; i < p.blocks.size(); ++i)
            p.blocks[i].kind = BlockKind::Silence;
        const PendingEpisode bare = *makePendingEpisode(QStringLiteral("/tmp/x.m4a"), p);
        QCOMPARE(bare.notes, QStringLiteral("週刊テック"));
        QCOMPARE(bare.suggestedTitle, QString());
        QVERIFY(!bare.transcriptVTT);

        // An hour in: whole seconds in the notes, the fraction kept in the chapter.
        p.showTheme.clear();
        // 3725.9 s is 1 h 2 min 5.9 s. The notes cut the fraction instead of rounding it, giving
        // 01:02:05 and not 01:02:06.
        p.blocks
            = { timed(0, 3725.9, QStringLiteral("前")), timed(3725.9, 3800, QStringLiteral("後")) };
        p.groups = { group(QStringLiteral("後半"), {}) };
        // These blocks are new, so the ID has to come from p.blocks; the helper would look in the
        // old list.
        p.groups.first().blockIDs = { p.blocks.at(1).id };
        const PendingEpisode late = *makePendingEpisode(QStringLiteral("/tmp/x.m4a"), p);
        QCOMPARE(late.notes, QStringLiteral("01:02:05 後半"));
        QCOMPARE(late.chapters.first().start, 3725.9);
    }

    // Export and save are two steps: exportAudio leaves the WAV in the temporary folder and the
    // bar remembers it; saveExportedFileTo forgets it at once and then moves it, so the temporary
    // file is gone at the end.
    void wavExportSavedToAFolder()
    {
        ExportWindow x;
        x.w.document.updateProject(nullptr, [](PodProject& p) { p.normalizeLoudness = true; });
        m_events.clear();
        const std::optional<QString> file = x.exportAndWait(ExportFormat::Wav);
        QVERIFY2(file, qPrintable(cause(x.w)));
        QCOMPARE(QFileInfo(*file).absolutePath(),
            QFileInfo(AppPaths::temporaryFolder()).absoluteFilePath());
        QVERIFY(QFileInfo(*file).fileName().startsWith(QStringLiteral("第12回-")));
        {
            AudioFileReader reader(*file);
            QCOMPARE(reader.fileFormat().encoding, AudioFileFormat::Encoding::Pcm24);
            QCOMPARE(reader.sampleRate(), 44100.0);
            QCOMPARE(reader.channelCount(), 1);
            // 10 s recorded less the 2 s deleted block leaves 8 s; the tolerance of 0.01 s is 441
            // frames.
            QVERIFY(qAbs(double(reader.frameCount()) / 44100.0 - 8.0) < 0.01);
        }
        // Normalising aims at −16 LUFS. The tone lies near −23, so the export has to raise it by
        // about 7 dB.
        QVERIFY(qAbs(measureLoudness(*file).integratedLufs + 16.0) < 0.5);
        QTRY_COMPARE(m_events.size(), 2);
        QCOMPARE(m_events.at(0).name, QStringLiteral("export_complete"));
        QCOMPARE(m_events.at(0).properties.value("format").toString(), QStringLiteral("wav"));
        QCOMPARE(m_events.at(0).properties.value("final_s").toDouble(), 8.0);
        QCOMPARE(m_events.at(1).name, QStringLiteral("project_snapshot"));

        const QString target = x.w.dir.filePath(QStringLiteral("saved.wav"));
        QSignalSpy saved(&x.bar, &TransportBar::saveFinished);
        x.bar.saveExportedFileTo(target);
        QVERIFY(!x.bar.exportedFile());
        QTRY_COMPARE(saved.size(), 1);
        QVERIFY(QFileInfo::exists(target));
        QVERIFY(!QFileInfo::exists(*file));
        QCOMPARE(x.w.toast.current()->text, QStringLiteral("書き出しました: saved.wav"));
    }

    // The sox run replaces take.wav, and the export must keep the new file's two channels and 48
    // kHz. Loudness is measured on the encoded file itself, so a change of level in the encoding
    // would count too.
    void m4aIsEncodedOnceAtTheTarget()
    {
        ExportWindow x;
        // Stereo noise at 48 kHz: the encoder has to spend its whole rate on it.
        QVERIFY(fixtures::run(QStringLiteral("sox"),
            { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                QStringLiteral("24"), x.recording(), QStringLiteral("synth"), QStringLiteral("10"),
                QStringLiteral("pinknoise"), QStringLiteral("vol"), QStringLiteral("0.1") }));
        x.w.document.updateProject(nullptr, [](PodProject& p) { p.normalizeLoudness = true; });
        const std::optional<QString> file = x.exportAndWait(ExportFormat::M4a);
        QVERIFY2(file, qPrintable(cause(x.w)));
        QVERIFY(file->endsWith(QStringLiteral(".m4a")));
        AudioFileReader reader(*file);
        QCOMPARE(reader.fileFormat().encoding, AudioFileFormat::Encoding::Aac);
        QCOMPARE(reader.channelCount(), 2);
        QCOMPARE(reader.sampleRate(), 48000.0);
        QVERIFY(reader.fileFormat().bitRate > 150000 && reader.fileFormat().bitRate < 230000);
        QVERIFY(qAbs(measureLoudness(*file).integratedLufs + 16.0) < 0.5);
        // The intermediate PCM is gone.
        QVERIFY(QDir(AppPaths::temporaryFolder())
                    .entryList({ QStringLiteral("export-*") }, QDir::Files)
                    .isEmpty());
    }

    void normalisationOffLeavesTheLevel()
    {
        ExportWindow x;
        const std::optional<QString> file = x.exportAndWait(ExportFormat::Wav);
        QVERIFY(file);
        // The source is measured, not assumed. Cutting 2 s out of a steady tone leaves its
        // integrated loudness as it was, so the two figures compare directly.
        const double source = measureLoudness(x.recording()).integratedLufs;
        QVERIFY(qAbs(measureLoudness(*file).integratedLufs - source) < 0.3);
    }

    void unreadableRecordingFailsCleanly()
    {
        ExportWindow x;
        // A good export comes first, so that the failing one can be shown to leave both the folder
        // listing and the earlier file untouched.
        const std::optional<QString> earlier = x.exportAndWait(ExportFormat::Wav);
        QVERIFY(earlier);
        const QStringList before = QDir(AppPaths::temporaryFolder()).entryList(QDir::Files);
        QFile bad(x.recording());
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not audio at all");
        bad.close();
        QTest::qWait(1100); // a new second, so a new file name
        QSignalSpy done(&x.bar, &TransportBar::exportCompleted);
        x.bar.exportAudio(ExportFormat::M4a);
        QTRY_VERIFY_WITH_TIMEOUT(!x.bar.isExporting(), 60000);
        QCOMPARE(done.size(), 0);
        QVERIFY(cause(x.w).startsWith(QStringLiteral("書き出しに失敗: ")));
        QVERIFY(cause(x.w).contains(QStringLiteral("take.wav")));
        // entryList sorts by name by default, so the lists compare as they are; a leftover
        // intermediate file would show up here.
        QCOMPARE(QDir(AppPaths::temporaryFolder()).entryList(QDir::Files), before);
        QVERIFY(QFileInfo::exists(*earlier));
    }

    void missingRecordingAsksForASave()
    {
        ExportWindow x;
        QFile::remove(x.recording());
        // The recording is looked for before an export starts, so the refusal is there when the
        // call returns and nothing has to be awaited.
        x.bar.publishEpisode();
        QCOMPARE(cause(x.w), QStringLiteral("先にプロジェクトを保存してください(Ctrl+S)。"));
        QVERIFY(!x.bar.isExporting());
        QVERIFY(!x.bar.publishAfterExport());
    }

    // Publishing is an M4A export whose result goes to the presentHosting hook and not to
    // exportCompleted, so the spy stays empty. The hooks are passed in at construction, hence a
    // second bar on the same model.
    void publishingHandsTheEpisodeOver()
    {
        ExportWindow x;
        std::optional<PendingEpisode> handed;
        int opened = 0;
        TransportBar::Hooks hooks;
        hooks.presentHosting = [&](const std::optional<PendingEpisode>& e) {
            handed = e;
            ++opened;
        };
        TransportBar bar(*x.w.model, hooks);
        QSignalSpy dialog(&bar, &TransportBar::exportCompleted);
        bar.publishEpisode();
        QTRY_VERIFY_WITH_TIMEOUT(opened == 1, 60000);
        QCOMPARE(dialog.size(), 0);
        QVERIFY(handed && handed->audioFilePath.endsWith(QStringLiteral(".m4a")));
        QCOMPARE(handed->suggestedTitle, QStringLiteral("第12回"));
        QVERIFY(!bar.publishAfterExport());
        // The hosting button opens the panel with nothing pending.
        bar.openHosting();
        QCOMPARE(opened, 2);
        QVERIFY(!handed);
        QVERIFY(!bar.pendingEpisode());
    }

    // The same two steps as for audio: exportSubtitles prepares the SRT file and asks for a place,
    // saveSubtitleTo moves it there. A failed save also gives up the prepared file, so the second
    // attempt has to export again.
    void subtitles()
    {
        ExportWindow x;
        QSignalSpy asked(&x.bar, &TransportBar::subtitleSaveRequested);
        x.bar.exportSubtitles();
        QCOMPARE(asked.size(), 1);
        QVERIFY(x.bar.subtitleFile());
        QCOMPARE(QFileInfo(*x.bar.subtitleFile()).fileName(), QStringLiteral("第12回.srt"));

        // A move that cannot happen is reported like the audio's.
        QSignalSpy saved(&x.bar, &TransportBar::saveFinished);
        x.bar.saveSubtitleTo(x.w.dir.filePath(QStringLiteral("missing/folder/x.srt")));
        QTRY_COMPARE(saved.size(), 1);
        QVERIFY(cause(x.w).startsWith(QStringLiteral("保存に失敗: ")));
        QVERIFY(!x.bar.subtitleFile());

        x.bar.exportSubtitles();
        const QString target = x.w.dir.filePath(QStringLiteral("show.srt"));
        x.bar.saveSubtitleTo(target);
        // Two, because the failed save sent saveFinished as well.
        QTRY_COMPARE(saved.size(), 2);
        QCOMPARE(x.w.toast.current()->text, QStringLiteral("字幕を書き出しました: show.srt"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("1\n00:00:00,000 --> 00:00:04,000\nはじめ\n"));
    }

    void subtitlesNeedSpeech_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("silence only") << int(BlockKind::Silence) << false;
        QTest::newRow("speech deleted") << int(BlockKind::Speech) << true;
    }
    // There are two ways to have nothing to write: no speech blocks, or speech that is all
    // deleted. The loop changes every block, since the rows stand for a project without one usable
    // line.
    void subtitlesNeedSpeech()
    {
        QFETCH(int, kind);
        QFETCH(bool, deleted);
        ExportWindow x;
        x.w.document.updateProject(nullptr, [&](PodProject& p) {
            for (qsizetype i = 0; i < p.blocks.size(); ++i) {
                p.blocks[i].kind = BlockKind(kind);
                p.blocks[i].isDeleted = deleted;
            }
        });
        QSignalSpy asked(&x.bar, &TransportBar::subtitleSaveRequested);
        x.bar.exportSubtitles();
        QCOMPARE(asked.size(), 0);
        QCOMPARE(cause(x.w),
            QStringLiteral("字幕にできる文字起こしがありません。先に文字起こしをしてください。"));
    }

private:
    QList<Event> m_events;
};

QUILTRA_TEST_MAIN(ToolbarExportTest)
#include "tst_ToolbarExport.moc"
