/*
 * Drives the studio's model without any widgets, with a scripted recorder in place of a microphone
 * and a fake server in place of the hosting service. A test builds a fresh model, fills its layers
 * directly, by recording or by generating, and then reads back the timeline, selection, messages
 * and stored presets. Settings, server, session token and recorder script are shared by the whole
 * class, so init puts them back to a known state before each test and each data row. Generation is
 * asynchronous and is waited for; saving is checked directly after the call, and preview playback
 * is followed through its change signal.
 */
#include "hosting/HostingAPI.h"
#include "library/SoundPresetLibrary.h"
#include "library/StickerMixdown.h"
#include "library/StickerPreviewPlayer.h"
#include "library/StickerStudioModel.h"
#include "platform/AppPaths.h"
#include "platform/AudioFileReader.h"
#include "platform/Defaults.h"
#include "platform/QuiltraError.h"
#include "StickerTestFiles.h"
#include "support/AudioDeviceFixtures.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using Response = FakeHttpServer::Response;
using stickerfiles::layerOf;
using stickerfiles::ScriptedRecorder;
using stickerfiles::ScriptedTake;

namespace
{

// Returns bare file names, not paths, so a caller that wants to open or remove a match must join
// it with the temporary folder again.
QStringList temporaryFiles(const QString& pattern)
{
    return QDir(AppPaths::temporaryFolder()).entryList({ pattern }, QDir::Files);
}

} // namespace

// The sticker studio's model: timeline, recording, deleting, preview, saving into
// the sound library and generating layers through the hosting service.
class TestStickerStudioModel : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    Defaults m_defaults;
    FakeHostingService m_service;
    // The script for the recorders that the models create. A test sets the length, peak level or
    // refusal before it records, and reads the path of the recorded file back from lastPath.
    ScriptedTake m_take;
    QString m_half; // 1.0 s at 0.5

    // The recorder is passed as a factory, so the model makes its own instance while the test
    // keeps control through m_take. The lambda holds a pointer to this test object, which outlives
    // the models.
    std::unique_ptr<StickerStudioModel> newModel()
    {
        return std::make_unique<StickerStudioModel>(
            m_defaults, [this] { return std::make_unique<ScriptedRecorder>(m_take); });
    }

    void answerGeneration(int status, const QByteArray& body)
    {
        m_service.server().route("POST", "/api/v1/ai/generate-audio", Response::json(status, body));
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixtures::useTestAudioDevices(m_dir.filePath(QStringLiteral("mic4.raw")));
        m_service.configure(m_defaults);
        m_half = m_dir.filePath(QStringLiteral("half.wav"));
        QVERIFY(stickerfiles::constant(m_half, 0.5f, 1.0));
        const QString tone = m_dir.filePath(QStringLiteral("tone.mp3"));
        QVERIFY(stickerfiles::toneMp3(tone, 3.0));
        QFile f(tone);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The server hands out these bytes as the generated sound. Their length of 3.0 s is what
        // generatedLayersArePlaced later expects as the duration of the new base.
        m_service.files.insert(QStringLiteral("generated.mp3"), f.readAll());
    }

    void init()
    {
        // The tone is taken out before the reset and put back after it, which spares encoding the
        // MP3 again for each test.
        const QByteArray tone = m_service.files.value(QStringLiteral("generated.mp3"));
        m_service.reset();
        m_service.files.insert(QStringLiteral("generated.mp3"), tone);
        // Stored anew each time because generationNeedsASignIn deletes the token, and the tests
        // after it must not depend on the order in which they run.
        HostingAPI::saveSessionToken(m_service.sessionToken);
        m_take = {};
        saveSoundPresets(m_defaults, {});
    }

    void newModelIsEmpty()
    {
        const auto model = newModel();
        QVERIFY(model->layers().isEmpty());
        QCOMPARE(model->timelineDuration(), 4.0);
        QCOMPARE(model->defaultLayerStart(), 0.0);
        QVERIFY(!model->selectedLayer());
        QVERIFY(!model->statusMessage());
    }

    // The timeline ends with the last layer but is never shorter than 4.0 s: 2.0 + 5.5 gives 7.5,
    // while 1.0 + 2.2 = 3.2 is raised to 4.0. A muted layer still takes up room, 6.0 + 3.0 = 9.0,
    // although the mix leaves it out.
    void timelineLength_data()
    {
        QTest::addColumn<QList<StickerLayer>>("layers");
        QTest::addColumn<double>("length");
        QTest::newRow("no layers") << QList<StickerLayer> {} << 4.0;
        QTest::newRow("2.0 + 5.5 s")
            << QList<StickerLayer> { layerOf(StickerLayerKind::se, 2.0, 5.5) } << 7.5;
        QTest::newRow("ends at 3.2 s")
            << QList<StickerLayer> { layerOf(StickerLayerKind::se, 1.0, 2.2) } << 4.0;
        StickerLayer muted = layerOf(StickerLayerKind::voice, 6.0, 3.0);
        muted.isMuted = true;
        QTest::newRow("muted layers count") << QList<StickerLayer> { muted } << 9.0;
    }
    void timelineLength()
    {
        QFETCH(QList<StickerLayer>, layers);
        QFETCH(double, length);
        const auto model = newModel();
        model->setLayers(layers);
        QCOMPARE(model->timelineDuration(), length);
    }

    void runningRecordingStretchesTheTimeline()
    {
        const auto model = newModel();
        model->setLayers({ layerOf(StickerLayerKind::base, 0, 4.0) });
        m_take.seconds = 3.0;
        QVERIFY(model->startVoiceRecording());
        // A recording starts at 35 % of the base: 0.35 × 4.0 = 1.4.
        QCOMPARE(model->recordingStart(), std::optional(1.4));
        // The elapsed time is taken over when the meters are updated, so the call is made by hand
        // here. The running take then ends at 1.4 + 3.0 = 4.4, past the end of the base; the
        // comparison is fuzzy because the sum need not be exact in binary.
        model->recorder().updateMeters();
        QVERIFY(qFuzzyCompare(model->timelineDuration(), 4.4));
        model->stopVoiceRecording();
        QVERIFY(!model->recordingStart());
    }

    void defaultStartFollowsTheFirstBase()
    {
        const auto model = newModel();
        model->setLayers({ layerOf(StickerLayerKind::voice, 0, 20.0),
            layerOf(StickerLayerKind::base, 0, 10.0), layerOf(StickerLayerKind::base, 0, 2.0) });
        // 0.35 × 10.0 = 3.5. The longer voice layer in front is skipped because of its kind, and
        // the second base is ignored too; it would have given 0.7. Once no base is left, the
        // default falls back to 0.0.
        QCOMPARE(model->defaultLayerStart(), 3.5);
        model->setLayers({ layerOf(StickerLayerKind::base, 0, 10.0) });
        model->setSelectedLayerID(model->layers().first().id);
        model->deleteSelectedLayer();
        QCOMPARE(model->defaultLayerStart(), 0.0);
    }

    // The two rows bracket the limit: a take of exactly 0.05 s is still refused, 0.06 s becomes a
    // layer.
    void takeLength_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("added");
        QTest::newRow("0.05 s is too short") << 0.05 << false;
        QTest::newRow("0.06 s is a layer") << 0.06 << true;
    }
    void takeLength()
    {
        QFETCH(double, seconds);
        QFETCH(bool, added);
        const auto model = newModel();
        model->setLayers({ layerOf(StickerLayerKind::base, 0, 2.0, m_half) });
        m_take.seconds = seconds;
        QVERIFY(model->startVoiceRecording());
        QVERIFY(m_take.lastPath.contains(QStringLiteral("/sticker-voice-")));
        QVERIFY(m_take.lastPath.endsWith(QStringLiteral(".m4a")));
        model->stopVoiceRecording();
        QVERIFY(QFile::exists(m_take.lastPath)); // kept either way
        if (!added) {
            // A refused take leaves the base as the only layer and tells the user that the
            // recording was too short.
            QCOMPARE(model->layers().size(), 1);
            QCOMPARE(model->statusMessage(), std::optional(QStringLiteral("録音が短すぎます。")));
            return;
        }
        QCOMPARE(model->layers().size(), 2);
        const StickerLayer voice = model->layers().last();
        QCOMPARE(voice.kind, StickerLayerKind::voice);
        QCOMPARE(voice.name, QStringLiteral("タイトルコール"));
        // 0.35 × 2.0 s of base = 0.7. The start comes from the base, while the duration is that of
        // the take.
        QCOMPARE(voice.startTime, 0.7);
        QCOMPARE(voice.filePath, m_take.lastPath);
        QVERIFY(std::abs(voice.duration - 0.06) < 1e-9);
        QCOMPARE(model->selectedLayerID(), std::optional(voice.id));
    }

    // The first take leaves one meter value behind, and a start that fails afterwards must not
    // wipe it. The status message joins a fixed beginning with the reason the recorder gave, and
    // no recording start may remain, as that would stretch the timeline.
    void refusedStartReportsAndKeepsLevels()
    {
        const auto model = newModel();
        m_take.peakDb = -25;
        QVERIFY(model->startVoiceRecording());
        model->recorder().updateMeters();
        model->stopVoiceRecording();
        QCOMPARE(model->recorder().levels(), QList<float> { 0.5f });

        m_take.refuseStart = true;
        QVERIFY(!model->startVoiceRecording());
        QCOMPARE(model->statusMessage(),
            std::optional(
                QStringLiteral("録音を開始できませんでした: 音声の入力先が見つかりません。")));
        QVERIFY(!model->recorder().isRecording());
        QVERIFY(!model->recordingStart());
        QCOMPARE(model->recorder().levels(), QList<float> { 0.5f });
    }

    // The rows fit a straight line from -50 dB to 0 dB, clamped at both ends: (-25 + 50) / 50 =
    // 0.5, while +3 dB would give 1.06 and is held at 1.0.
    void meterLevels_data()
    {
        QTest::addColumn<double>("db");
        QTest::addColumn<float>("level");
        QTest::newRow("-60 dB") << -60.0 << 0.0f;
        QTest::newRow("-50 dB") << -50.0 << 0.0f;
        QTest::newRow("-25 dB") << -25.0 << 0.5f;
        QTest::newRow("0 dB") << 0.0 << 1.0f;
        QTest::newRow("+3 dB") << 3.0 << 1.0f;
    }
    void meterLevels()
    {
        QFETCH(double, db);
        QFETCH(float, level);
        QCOMPARE(StickerVoiceRecorder::meterLevel(db), level);
    }

    // Stopping is allowed at any moment: before the first recording it yields nothing, and a
    // repeated stop yields the same result again instead of an error or an empty value.
    void stopWithoutStartGivesNothingThenTheLastFile()
    {
        const auto model = newModel();
        QVERIFY(!model->recorder().stop());
        QVERIFY(model->startVoiceRecording());
        const auto first = model->recorder().stop();
        QVERIFY(first);
        QCOMPARE(model->recorder().stop(), first);
    }

    void deletingMovesTheSelection()
    {
        const auto model = newModel();
        const QList<StickerLayer> three { layerOf(StickerLayerKind::base, 0, 1),
            layerOf(StickerLayerKind::se, 0, 1), layerOf(StickerLayerKind::voice, 0, 1) };
        model->setLayers(three);
        model->deleteSelectedLayer(); // nothing selected
        QCOMPARE(model->layers().size(), 3);
        model->setSelectedLayerID(three[1].id);
        model->deleteSelectedLayer();
        QCOMPARE(model->layers(), (QList<StickerLayer> { three[0], three[2] }));
        // The selection goes to the layer that moved into the freed place: with index 1 removed,
        // the former third layer now sits there. When the last remaining layer goes, the selection
        // is cleared.
        QCOMPARE(model->selectedLayerID(), std::optional(three[2].id));
        model->setLayers({ three[0] });
        model->setSelectedLayerID(three[0].id);
        model->deleteSelectedLayer();
        QVERIFY(model->layers().isEmpty());
        QVERIFY(!model->selectedLayerID());
    }

    // Having no layers and having layers that give no sound are reported differently. Neither case
    // may leave a saved message or an entry in the library.
    void saveRefusals_data()
    {
        QTest::addColumn<bool>("anyLayer");
        QTest::addColumn<QString>("message");
        QTest::newRow("no layers") << false << QStringLiteral("レイヤーがありません。");
        QTest::newRow("only muted") << true << QStringLiteral("ミックスに失敗しました。");
    }
    void saveRefusals()
    {
        QFETCH(bool, anyLayer);
        QFETCH(QString, message);
        const auto model = newModel();
        if (anyLayer) {
            // One layer is readable but muted, the other audible but without a file, so the list
            // is not empty and the mix still comes out empty.
            StickerLayer muted = layerOf(StickerLayerKind::se, 0, 1, m_half);
            muted.isMuted = true;
            model->setLayers(
                { muted, layerOf(StickerLayerKind::se, 0, 1, m_dir.filePath("gone")) });
        }
        model->save();
        QCOMPARE(model->statusMessage(), std::optional(message));
        QVERIFY(!model->savedMessage());
        QVERIFY(loadSoundPresets(m_defaults).isEmpty());
    }

    // The entry's name is the typed name without surrounding white space, or a default title if
    // nothing remains. The kind follows the provider of the generated base, with sound effect as
    // the choice when none was generated, and the message names the place in the editor that fits
    // the kind.
    void saveFilesIntoTheLibrary_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<SoundPresetKind>("kind");
        QTest::addColumn<QString>("message");
        const QString se = QStringLiteral(
            "」を保存しました。番組の編集画面「サウンド」メニューから挿入できます。");
        QTest::newRow("spaces only")
            << QStringLiteral("  \n ") << QString() << QStringLiteral("サウンドステッカー")
            << SoundPresetKind::SoundEffect << QStringLiteral("「サウンドステッカー") + se;
        QTest::newRow("trimmed, se base")
            << QStringLiteral("  朝のジングル ") << QStringLiteral("se")
            << QStringLiteral("朝のジングル") << SoundPresetKind::SoundEffect
            << QStringLiteral("「朝のジングル") + se;
        QTest::newRow("bgm base")
            << QStringLiteral("オープニング") << QStringLiteral("bgm")
            << QStringLiteral("オープニング") << SoundPresetKind::Bgm
            << QStringLiteral("「オープニング」を BGM として保存しました。編集画面の BGM "
                              "レーン「＋」→「作った BGM から」で敷けます。");
    }
    void saveFilesIntoTheLibrary()
    {
        QFETCH(QString, name);
        QFETCH(QString, provider);
        QFETCH(QString, entry);
        QFETCH(SoundPresetKind, kind);
        QFETCH(QString, message);
        const auto model = newModel();
        if (!provider.isEmpty()) {
            // The provider of a generated base decides the kind, even once it is deleted.
            QVERIFY(testsupport::waitFor(
                model->generate(StickerLayerKind::base, provider, QStringLiteral("ベース"), 3)));
            // Generating has selected the new layer, so this removes exactly that one.
            model->deleteSelectedLayer();
        }
        model->setLayers({ layerOf(StickerLayerKind::se, 0.5, 1, m_half) });
        model->setName(name);
        model->save();
        QCOMPARE(model->savedMessage(), std::optional(message));
        const QList<SoundPreset> presets = loadSoundPresets(m_defaults);
        QCOMPARE(presets.size(), 1);
        QCOMPARE(presets[0].name, entry);
        QCOMPARE(presets[0].kind, kind);
        QVERIFY(presets[0].fileName.endsWith(QStringLiteral(".wav")));
        const AudioFileReader saved(
            *AppPaths::childPath(soundPresetsDirectory(), presets[0].fileName));
        // The layer starts at 0.5 s and its file lasts 1.0 s: 1.5 × 44100 = 66150 frames. The
        // silence before the layer is therefore saved with it.
        QCOMPARE(saved.frameCount(), qint64(66150));
        QCOMPARE(saved.fileFormat().encoding, AudioFileFormat::Encoding::Pcm24);
        // The mix is first written to the temporary folder and then imported; after a successful
        // import nothing of it may stay behind there.
        QVERIFY(temporaryFiles(QStringLiteral("sticker-*.wav")).isEmpty());
        QCOMPARE(model->name(), name); // unchanged: the user may go on and save again

        model->setSavedMessage(std::nullopt);
        model->save();
        // Saving again adds a second entry under the same name; it neither replaces the first nor
        // alters the name.
        QCOMPARE(loadSoundPresets(m_defaults).size(), 2);
        QCOMPARE(loadSoundPresets(m_defaults)[1].name, entry);
    }

    void failedImportKeepsTheWav()
    {
        const auto model = newModel();
        model->setLayers({ layerOf(StickerLayerKind::se, 0, 1, m_half) });
        // A file where the library folder should be: the copy cannot land.
        const QString folder = soundPresetsDirectory();
        QVERIFY(QDir(folder).removeRecursively());
        // An ordinary file now occupies the path, so no folder can be created there and the import
        // fails after the mix has already been written.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        model->save();
        // The blocker goes before the checks, because a failing QVERIFY leaves the function at
        // once and later tests would then find the library folder blocked.
        QFile::remove(folder);
        QVERIFY(model->statusMessage());
        QVERIFY(model->statusMessage()->startsWith(QStringLiteral("保存に失敗しました: ")));
        QVERIFY(!model->savedMessage());
        const QStringList left = temporaryFiles(QStringLiteral("sticker-*.wav"));
        // After a failed import the mixed WAV stays in the temporary folder, so the user's work is
        // not lost. The test removes it itself, so that it cannot disturb checks that expect no
        // leftovers.
        QCOMPARE(left.size(), 1);
        QFile::remove(QDir(AppPaths::temporaryFolder()).filePath(left.first()));
    }

    void previewPlaysTheMixOnce()
    {
        const auto model = newModel();
        model->togglePreview();
        QCOMPARE(model->statusMessage(),
            std::optional(QStringLiteral("再生できるレイヤーがありません。")));

        QVERIFY(stickerfiles::constant(m_dir.filePath("two.wav"), 0.3f, 2.0));
        model->setLayers({ layerOf(StickerLayerKind::se, 0, 2, m_dir.filePath("two.wav")) });
        double highest = 0;
        connect(&model->preview(), &StickerPreviewPlayer::changed, this, [&] {
            // Runs at each change the player signals, and so catches a position beyond the end
            // that a check after playback would miss. The highest value shows that the end itself
            // was signalled, too.
            QVERIFY(model->preview().currentTime() <= 2.0);
            highest = std::max(highest, model->preview().currentTime());
        });
        model->togglePreview();
        QVERIFY(model->preview().isPlaying());
        QCOMPARE(model->preview().currentTime(), 0.0);
        // Two seconds of sound get up to 20 s to finish, which leaves room for a slow machine. At
        // the end the position rests at 2.0 and does not jump back to 0.
        QTRY_VERIFY_WITH_TIMEOUT(!model->preview().isPlaying(), 20000);
        QCOMPARE(model->preview().currentTime(), 2.0);
        QCOMPARE(highest, 2.0);
    }

    void stoppedPreviewMovesToTheEnd()
    {
        const auto model = newModel();
        QVERIFY(stickerfiles::constant(m_dir.filePath("long.wav"), 0.3f, 30.0));
        model->setLayers({ layerOf(StickerLayerKind::se, 0, 30, m_dir.filePath("long.wav")) });
        model->togglePreview();
        QVERIFY(model->preview().isPlaying());
        model->togglePreview();
        QVERIFY(!model->preview().isPlaying());
        // Stopped almost at once, the player still reports the full 30.0 s: stopping by hand ends
        // in the same position as playing to the end.
        QCOMPARE(model->preview().currentTime(), 30.0);
    }

    // Up to 16 characters are kept as they are; from the 17th on, the first 16 are followed by an
    // ellipsis. Characters are counted as the reader sees them: a family emoji consists of several
    // joined code points but counts once, so a row of them passes uncut.
    void layerNames_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("name");
        QTest::newRow("16 characters") << QStringLiteral("明るいシンセのオープニング8秒で")
                                       << QStringLiteral("明るいシンセのオープニング8秒で");
        QTest::newRow("17 characters") << QStringLiteral("明るいシンセのオープニング8秒でル")
                                       << QStringLiteral("明るいシンセのオープニング8秒で…");
        QTest::newRow("clusters count once")
            << QStringLiteral("👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍"
                              "👩"
                              "‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧"
                              "👨"
                              "‍👩‍👧")
            << QStringLiteral("👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍"
                              "👩"
                              "‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧👨‍👩‍👧"
                              "👨"
                              "‍👩‍👧");
        QTest::newRow("empty") << QString() << QString();
    }
    void layerNames()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, name);
        QCOMPARE(StickerStudioModel::layerName(prompt), name);
    }

    void generatedLayersArePlaced()
    {
        const auto model = newModel();
        QVERIFY(testsupport::waitFor(model->generate(
            StickerLayerKind::se, QStringLiteral("se"), QStringLiteral("拍手"), 3)));
        QCOMPARE(model->layers().last().startTime, 0.0); // no base yet
        // A sound effect does not set the base provider, neither here nor after a base exists;
        // otherwise a later effect could change the kind under which the sticker is saved.
        QVERIFY(model->baseProvider().isEmpty());

        QVERIFY(testsupport::waitFor(model->generate(
            StickerLayerKind::base, QStringLiteral("bgm"), QStringLiteral("明るいシンセ"), 3)));
        const StickerLayer base = model->layers().last();
        QCOMPARE(base.kind, StickerLayerKind::base);
        QCOMPARE(base.startTime, 0.0);
        // The duration comes from the downloaded file, and an MP3 need not be exactly as long as
        // requested, hence the tolerance.
        QVERIFY(std::abs(base.duration - 3.0) < 0.01);
        QVERIFY(QFileInfo(base.filePath).fileName().startsWith(QStringLiteral("gen-bgm-")));
        QCOMPARE(model->baseProvider(), QStringLiteral("bgm"));
        QCOMPARE(model->selectedLayerID(), std::optional(base.id));
        QCOMPARE(model->remainingThisMonth(), std::optional(qint64(9)));
        QCOMPARE(
            model->statusMessage(), std::optional(QStringLiteral("生成しました(今月あと 9 回)。")));
        QVERIFY(!model->isGenerating());

        QVERIFY(testsupport::waitFor(model->generate(
            StickerLayerKind::se, QStringLiteral("se"), QStringLiteral("ベル"), 3)));
        // Computed from the measured length of the base, not from the 3 s that were requested, so
        // the comparison can be exact.
        QCOMPARE(model->layers().last().startTime, 0.35 * base.duration);
        QCOMPARE(model->baseProvider(), QStringLiteral("bgm"));
        const auto sent = m_service.server().requestsTo("/api/v1/ai/generate-audio");
        QCOMPARE(sent.size(), 3);
        // Compares the raw bytes: compact JSON, keys in alphabetical order, and the duration
        // written as 3 without decimals.
        QCOMPARE(sent.last().body, QByteArray(R"({"durationSec":3,"kind":"se","prompt":"ベル"})"));
    }

    // For 503 and 429 a fixed text wins, even over the server's own message. Other errors show
    // that message if there is one and a general text if not. A 200 without an audio address is a
    // failure as well.
    void generationFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("503") << 503 << QByteArray(R"({"message":"later"})")
                             << QStringLiteral("BGM/SE 生成は準備中です。");
        QTest::newRow("429") << 429 << QByteArray("{}")
                             << QStringLiteral("今月の生成上限に達しました。");
        QTest::newRow("500 with a message")
            << 500 << QByteArray(R"({"message":"m"})") << QStringLiteral("m");
        QTest::newRow("500 without one")
            << 500 << QByteArray() << QStringLiteral("生成に失敗しました。");
        QTest::newRow("no audioURL")
            << 200 << QByteArray(R"({"usage":{"remainingThisMonth":3}})")
            << QStringLiteral("生成に失敗しました: サーバーの応答を解釈できませんでした");
    }
    void generationFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        const auto model = newModel();
        answerGeneration(status, body);
        // The flag is set only while the request is running and is off again after the wait, so it
        // has to be caught from the change signal in between.
        bool sawGenerating = false;
        connect(model.get(), &StickerStudioModel::changed, this,
            [&] { sawGenerating = sawGenerating || model->isGenerating(); });
        QVERIFY(testsupport::waitFor(model->generate(
            StickerLayerKind::base, QStringLiteral("bgm"), QStringLiteral("x"), 8)));
        QVERIFY(sawGenerating);
        QCOMPARE(model->statusMessage(), std::optional(message));
        QVERIFY(!model->isGenerating());
        QVERIFY(model->layers().isEmpty());
        // The last row does carry a remaining count of 3, but a failed generation must not take it
        // over.
        QVERIFY(!model->remainingThisMonth());
    }

    void generationNeedsASignIn()
    {
        HostingAPI::deleteSessionToken();
        const auto model = newModel();
        bool sawGenerating = false;
        connect(model.get(), &StickerStudioModel::changed, this,
            [&] { sawGenerating = sawGenerating || model->isGenerating(); });
        QVERIFY(testsupport::waitFor(model->generate(
            StickerLayerKind::base, QStringLiteral("bgm"), QStringLiteral("x"), 8)));
        QCOMPARE(model->statusMessage(),
            std::optional(QStringLiteral("生成には番組タブでのサインインが必要です。")));
        // The missing token is noticed before anything starts: the busy state never shows and no
        // request reaches the server.
        QVERIFY(!sawGenerating);
        QVERIFY(m_service.server().requests().isEmpty());
    }
};

QUILTRA_TEST_MAIN(TestStickerStudioModel)
#include "tst_StickerStudioModel.moc"
