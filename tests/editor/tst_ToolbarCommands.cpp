/*
 * Tests the toolbar's commands on TransportBar directly, with no toolbar widget: time texts,
 * status, playback, loudness, transcription choices, clap markers, noise removal and sound
 * presets. Window pairs a fixture with a bar over its model, and a test calls a command, then
 * reads the project, the toast or the error the model holds. Long commands set their busy flag
 * before returning and finish later through the event loop, so tests check the flag at once and
 * then poll until it drops. Refusals, such as a deleted recording, are visible as soon as the call
 * returns.
 */
#include "EditorFixture.h"
#include "audio/PlaybackEngine.h"
#include "editor/toolbar/PendingEpisodeBuilder.h"
#include "editor/toolbar/TransportBar.h"
#include "library/SoundPresetLibrary.h"
#include "platform/AudioFileReader.h"
#include "support/AudioDeviceFixtures.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <memory>

namespace
{

Marker marker(double time, MarkerKind kind, const QString& label)
{
    Marker m;
    m.time = time;
    m.kind = kind;
    m.label = label;
    return m;
}

// Gives an empty string when there is no error, so tests can compare it, poll it or print it on
// failure without first checking the optional.
QString cause(WindowFixture& w)
{
    return w.model->appError() ? w.model->appError()->cause : QString();
}

// Empty when no toast is showing, so a comparison fails cleanly instead of dereferencing null.
QString toastText(WindowFixture& w)
{
    return w.toast.current() ? w.toast.current()->text : QString();
}

// A window whose recording has `channels` channels of 3 s tone, with one block.
struct Window {
    // The tone file and the first track's channelCount get the same number, so the project
    // describes the file truthfully; the per-channel tests depend on it. The single block spans
    // the full 3 s. Seeding passes a null undo argument.
    explicit Window(int channels = 1)
    {
        fixtures::tone(recording(), 3.0, 440.0, 48000, channels, 0.3);
        w.document.updateProject(nullptr, [channels](PodProject& p) {
            p.tracks.first().channelCount = channels;
            p.blocks = { speechBlock(0, 3, QStringLiteral("はい")) };
        });
    }
    // The path the tests delete to simulate a project without its recording.
    QString recording() const { return w.packagePath + QStringLiteral("/Audio/take.wav"); }

    // The fixture must be declared before the bar, which is built from its model and destroyed
    // ahead of it.
    WindowFixture w;
    TransportBar bar { *w.model };
};

// Asks the user to save the project first. Clap detection and noise removal both report this same
// text when the recording file isn't there.
const QString kSaveFirst = QStringLiteral("先にプロジェクトを保存してください(Ctrl+S)。");

} // namespace

class ToolbarCommandsTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before all tests: the audio devices are replaced by ones fed from a 2 s raw file,
    // so playback doesn't depend on the machine's hardware.
    void initTestCase()
    {
        const QString raw = m_dir.filePath(QStringLiteral("mic.raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 2.0));
        fixtures::useTestAudioDevices(raw);
    }

    void timeTexts_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("hms");
        QTest::newRow("zero") << 0.0 << QStringLiteral("00:00.0") << QStringLiteral("00:00:00");
        // Digits are cut off, not rounded: 59.99 stays at 59.9 and 59 s, where rounding would
        // carry it into the next minute.
        QTest::newRow("tenths truncated")
            << 59.99 << QStringLiteral("00:59.9") << QStringLiteral("00:00:59");
        QTest::newRow("a minute") << 60.0 << QStringLiteral("01:00.0")
                                  << QStringLiteral("00:01:00");
        // 4523.47 s is 75 min 23.47 s. The transport text has no hours field and keeps counting
        // minutes, while the other form splits the same time into 1 h 15 min 23 s.
        QTest::newRow("minutes not wrapped")
            << 4523.47 << QStringLiteral("75:23.4") << QStringLiteral("01:15:23");
        // 360000 s is exactly 100 h, or 6000 min, so the leading field grows beyond two digits in
        // both forms.
        QTest::newRow("hours not wrapped")
            << 360000.0 << QStringLiteral("6000:00.0") << QStringLiteral("100:00:00");
        // NaN must read as zero in both forms, since it can't be converted to digits.
        QTest::newRow("not finite")
            << std::nan("") << QStringLiteral("00:00.0") << QStringLiteral("00:00:00");
    }
    void timeTexts()
    {
        QFETCH(double, seconds);
        QFETCH(QString, transport);
        QFETCH(QString, hms);
        QCOMPARE(TransportBar::transportTimeText(seconds), transport);
        QCOMPARE(formatHMS(seconds), hms);
    }

    void statusChain()
    {
        Window x;
        x.w.document.updateProject(nullptr, [](PodProject& p) {
            p.blocks = { speechBlock(0, 75, QStringLiteral("a")),
                speechBlock(75, 100, QStringLiteral("b")) };
            p.blocks[1].isDeleted = true;
        });
        // Deleted blocks count in the source length, not in the edited length.
        QCOMPARE(x.bar.sourceLength(), 100.0);
        // When idle, the status shows the edited length: the block from 75 to 100 s is deleted,
        // which leaves 75 s, or 00:01:15.
        TransportBar::Status s = x.bar.status();
        QCOMPARE(s.kind, TransportBar::Status::Kind::idle);
        QCOMPARE(s.text, QStringLiteral("00:01:15"));

        // The status changes before applyDenoise returns, so it can be read with no wait. The
        // noise removal then keeps running underneath while the transcription text is shown.
        x.bar.applyDenoise(0.55);
        s = x.bar.status();
        QCOMPARE(s.text, QStringLiteral("ノイズ除去中…"));
        // A transcription outranks the rest.
        x.w.model->transcription().setStatusText(QStringLiteral("音声を解析中…"));
        x.w.model->transcription().setWorking(true);
        QCOMPARE(x.bar.status().text, QStringLiteral("音声を解析中…"));
        x.w.model->transcription().setWorking(false);
        // Lets the noise removal end before the window it works on is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(!x.bar.isDenoising(), 30000);
    }

    // Both toggles take effect before returning. A failed start prints the model's error as the
    // reason.
    void playAndStop()
    {
        Window x;
        QVERIFY(x.bar.canPlay());
        x.bar.togglePlayback();
        QVERIFY2(x.w.model->player().isPlaying(), qPrintable(cause(x.w)));
        x.bar.togglePlayback();
        QVERIFY(!x.w.model->player().isPlaying());
        // No blocks: nothing to play.
        x.w.document.updateProject(nullptr, [](PodProject& p) { p.blocks.clear(); });
        QVERIFY(!x.bar.canPlay());
    }

    // Compares against the count taken beforehand, so the check doesn't depend on what the setup
    // left on the stack. One undo must bring the setting back.
    void loudnessToggleIsOneStep()
    {
        Window x;
        const int steps = x.w.undo.count();
        x.bar.setNormalizeLoudness(true);
        QVERIFY(x.bar.normalizeLoudness());
        QCOMPARE(x.w.undo.count(), steps + 1);
        x.w.undo.undo();
        QVERIFY(!x.bar.normalizeLoudness());
    }

    // The device is offered exactly when it serves the language, the cloud exactly
    // when it can be reached; otherwise each choice is the way in to it.
    void transcriptionChoices_data()
    {
        QTest::addColumn<bool>("device");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("titles");
        const QString cloud = QStringLiteral("クラウドで文字起こし(高精度・外部送信)");
        const QString onDevice = QStringLiteral("この端末で文字起こし(外部送信なし)");
        const QString setUp = QStringLiteral("この端末の音声認識サーバーを設定");
        const QString signIn = QStringLiteral("サインインしてクラウドで文字起こし");
        QTest::newRow("model installed, signed in")
            << true << true << QStringList { cloud, onDevice };
        QTest::newRow("model installed, signed out")
            << true << false << QStringList { signIn, onDevice };
        QTest::newRow("no model, signed in") << false << true << QStringList { cloud, setUp };
        QTest::newRow("no model, signed out") << false << false << QStringList { signIn, setUp };
    }
    void transcriptionChoices()
    {
        QFETCH(bool, device);
        QFETCH(bool, signedIn);
        QFETCH(QStringList, titles);
        Window x;
        x.w.fakes.deviceLanguage = device;
        if (signedIn)
            x.w.fakes.token = QStringLiteral("token");
        int settingsOpened = 0, signInsOpened = 0;
        x.w.model->onOpenConnectionSettings = [&] { ++settingsOpened; };
        x.w.model->onSignIn = [&] { ++signInsOpened; };
        QStringList shown;
        // Runs the action of just the two way-in choices, never of a real transcription. Each must
        // call its own hook once, and the file transcription count must stay at 0.
        for (const TransportBar::Choice& c : x.bar.transcriptionChoices()) {
            shown.append(c.title);
            if (c.title == QStringLiteral("この端末の音声認識サーバーを設定")
                || c.title == QStringLiteral("サインインしてクラウドで文字起こし"))
                c.action();
        }
        QCOMPARE(shown, titles);
        QCOMPARE(settingsOpened, device ? 0 : 1);
        QCOMPARE(signInsOpened, signedIn ? 0 : 1);
        QCOMPARE(x.w.fakes.fileCalls, 0);
        // The explanatory message follows the device choice: it promises on-device processing when
        // the device serves the language, and otherwise names the setup entry.
        QCOMPARE(x.bar.transcriptionChoiceMessage().contains(
                     QStringLiteral("この端末での文字起こしは端末内だけで処理")),
            device);
        QCOMPARE(x.bar.transcriptionChoiceMessage().contains(
                     QStringLiteral("「この端末の音声認識サーバーを設定」")),
            !device);
    }

    void claps_data()
    {
        QTest::addColumn<QList<double>>("found");
        QTest::addColumn<QStringList>("markers");
        QTest::addColumn<QString>("toast");
        QTest::newRow("two claps")
            << QList<double> { 1.2, 95.0 }
            << QStringList { "manual@10:手動", "clap@1.2:Clap 1", "clap@95:Clap 2" }
            << QStringLiteral("2 箇所のクラップを検出しました");
        // Finding nothing still removes the old clap marker, so just the manual one is left.
        QTest::newRow("none") << QList<double> {} << QStringList { "manual@10:手動" }
                              << QStringLiteral("クラップは検出されませんでした");
    }
    void claps()
    {
        QFETCH(QList<double>, found);
        QFETCH(QStringList, markers);
        QFETCH(QString, toast);
        Window x;
        x.w.fakes.claps = found;
        x.w.document.updateProject(nullptr, [](PodProject& p) {
            p.markers = { marker(10, MarkerKind::Manual, QStringLiteral("手動")),
                marker(1.0, MarkerKind::Clap, QStringLiteral("Clap 1")) };
        });
        // Copied after the seeding, so the undo at the end has to restore the old clap marker as
        // well as drop the new ones.
        const PodProject before = x.w.document.project();
        // Held on the worker until the busy row has been seen.
        auto release = std::make_shared<std::atomic<bool>>(false);
        // The fake is copied out before its slot is overwritten; calling through the slot from
        // inside the wrapper would recurse. The flag is shared by value, so it lives as long as
        // the worker needs it.
        auto detect = x.w.model->services().detectClaps;
        x.w.model->services().detectClaps = [release, detect](const QString& path) {
            while (!release->load())
                QThread::msleep(2);
            return detect(path);
        };
        x.bar.markClaps();
        QVERIFY(x.bar.isMarkingClaps());
        release->store(true);
        QTRY_VERIFY(!x.bar.isMarkingClaps());
        QStringList shown;
        for (const Marker& m : x.w.document.project().markers)
            shown.append(QStringLiteral("%1@%2:%3").arg(enumText(m.kind)).arg(m.time).arg(m.label));
        QCOMPARE(shown, markers);
        QCOMPARE(toastText(x.w), toast);
        // The style tells the outcomes apart as well as the text: an empty result is information,
        // not success.
        QCOMPARE(x.w.toast.current()->style,
            found.isEmpty() ? ToastMessage::Style::info : ToastMessage::Style::success);
        // Removing the old claps and adding the new ones is a single step, so one undo restores
        // the whole marker list.
        x.w.undo.undo();
        QCOMPARE(x.w.document.project().markers, before.markers);
    }

    void clapFailures()
    {
        Window x;
        // An exception from the detector must clear the busy flag and turn into an error made of a
        // fixed prefix plus the exception's message; the code 7 doesn't appear in the text.
        x.w.model->services().detectClaps = [](const QString&) -> QList<double> {
            throw QuiltraError(7, QStringLiteral("読めません"));
        };
        x.bar.markClaps();
        QTRY_VERIFY(!x.bar.isMarkingClaps());
        QCOMPARE(cause(x.w), QStringLiteral("クラップ検知に失敗: 読めません"));
        QFile::remove(x.recording());
        x.w.model->setAppError(std::nullopt);
        // With the file gone, the command is refused up front: the busy flag is already down when
        // the call returns, and the detector's error isn't what gets reported.
        x.bar.markClaps();
        QVERIFY(!x.bar.isMarkingClaps());
        QCOMPARE(cause(x.w), kSaveFirst);
    }

    void denoiseAndRevert()
    {
        Window x;
        QVERIFY(!x.bar.hasDenoisedTrack());
        // Takes the second preset, so the list must hold at least two.
        x.bar.applyDenoise(TransportBar::denoisePresets().at(1).strength);
        QVERIFY(x.bar.isDenoising());
        QTRY_VERIFY_WITH_TIMEOUT(!x.bar.isDenoising(), 60000);
        QVERIFY2(x.bar.hasDenoisedTrack(), qPrintable(cause(x.w)));
        QCOMPARE(toastText(x.w), QStringLiteral("ノイズ除去を適用しました(元に戻せます)"));
        // Reverting finishes before returning and is itself an undoable step: the undo below
        // brings the denoised track back without processing the audio again.
        x.bar.revertDenoiseCommand();
        QVERIFY(!x.bar.hasDenoisedTrack());
        QCOMPARE(toastText(x.w), QStringLiteral("ノイズ除去を解除しました"));
        x.w.undo.undo();
        QVERIFY(x.bar.hasDenoisedTrack());
    }

    void denoisePerChannel()
    {
        Window x(3);
        QCOMPARE(x.bar.denoiseChannelList().size(), 3);
        // One strength per channel, in channel order. The strips are filled in before the audio
        // work ends, which is why they can be read while the bar is still busy.
        x.bar.applyChannelDenoise({ 0.0, 0.8, 0.35 });
        QVERIFY(x.bar.isDenoising());
        const QList<ChannelStrip> strips = *x.w.document.project().mixerStrips;
        QCOMPARE(strips.size(), 3);
        // A strength of 0 is stored as a value, which is different from an unset amount.
        QCOMPARE(strips.at(0).denoiseAmount, std::optional<double>(0.0));
        QCOMPARE(strips.at(1).denoiseAmount, std::optional<double>(0.8));
        QCOMPARE(strips.at(2).denoiseAmount, std::optional<double>(0.35));
        QTRY_VERIFY_WITH_TIMEOUT(!x.bar.isDenoising(), 60000);
        // The toast counts the channels with a strength above 0: two of the three here.
        QCOMPARE(toastText(x.w), QStringLiteral("2 chにノイズ除去を適用しました"));
    }

    void denoiseChannelList()
    {
        Window mono;
        // A mono recording has no channels to tell apart, so the list is empty instead of holding
        // one strip.
        QVERIFY(mono.bar.denoiseChannelList().isEmpty());
        Window four(4);
        const QList<ChannelStrip> offered = four.bar.denoiseChannelList();
        QCOMPARE(offered.size(), 4);
        QVERIFY(!offered.first().denoiseAmount); // the sheet starts these at 0.55
    }

    // The refusal comes before any work starts, so the error and the idle flag are checked without
    // waiting.
    void denoiseNeedsTheRecording()
    {
        Window x;
        QFile::remove(x.recording());
        x.bar.applyDenoise(0.8);
        QCOMPARE(cause(x.w), kSaveFirst);
        QVERIFY(!x.bar.isDenoising());
    }

    void presetsAndSounds()
    {
        Window x;
        const QString intro = m_dir.filePath(QStringLiteral("intro.mp3"));
        // Makes a 1 s tone as an MP3 at 44.1 kHz, so that insertion has to change both format and
        // rate. The test needs ffmpeg on the path.
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
            { QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=880:duration=1:sample_rate=44100"), intro }));
        // Cancelling the kind registers nothing.
        QSignalSpy kind(&x.bar, &TransportBar::presetKindRequested);
        x.bar.choosePresetFile(intro);
        QCOMPARE(kind.size(), 1);
        x.bar.cancelPresetKind();
        x.bar.registerPendingPreset(SoundPresetKind::SoundEffect);
        QVERIFY(x.bar.soundPresets().isEmpty());

        x.bar.choosePresetFile(intro);
        x.bar.registerPendingPreset(SoundPresetKind::SoundEffect);
        // The copy runs on a worker: the window is not held while a long file copies.
        QVERIFY(loadSoundPresets(*x.w.defaults).isEmpty());
        QTRY_COMPARE(x.bar.soundPresets().size(), 1);
        // A copy, not a reference, so it can still be passed to insertSound after the preset is
        // deleted.
        const SoundPreset preset = x.bar.soundPresets().first();
        QCOMPARE(preset.name, QStringLiteral("intro"));
        QCOMPARE(toastText(x.w), QStringLiteral("プリセット「intro」を登録しました"));

        for (int i = 0; i < 2; ++i) {
            x.bar.insertSound(preset);
            // Each insertion is awaited before the next: the single block becomes 2, then 3. The
            // second can then see the first one's file and choose another name.
            QTRY_COMPARE_WITH_TIMEOUT(x.w.document.project().blocks.size(), 2 + i, 30000);
        }
        const TranscriptBlockList blocks = x.w.document.project().blocks;
        QCOMPARE(
            blocks.at(1).sourceFileName, std::optional<QString>(QStringLiteral("sound-intro.wav")));
        // Inserting the same preset twice gives each block its own file in the package; the suffix
        // -2 keeps the first file from being overwritten.
        QCOMPARE(blocks.at(2).sourceFileName,
            std::optional<QString>(QStringLiteral("sound-intro-2.wav")));
        QCOMPARE(blocks.at(2).kind, BlockKind::Sound);
        QCOMPARE(blocks.at(2).text, QStringLiteral("intro"));
        // A tolerance of 10 ms, because MP3 coding can pad the length slightly. The end is
        // measured within the sound's own file, not on the episode's timeline.
        QVERIFY(qAbs(blocks.at(2).end - 1.0) < 0.01);
        const QString stored = x.w.packagePath + QStringLiteral("/Audio/sound-intro-2.wav");
        // The 44.1 kHz source is stored in the package at 48 kHz.
        QCOMPARE(AudioFileReader(stored).sampleRate(), 48000.0);
        // One undo takes the last block; its file stays.
        x.w.undo.undo();
        QCOMPARE(x.w.document.project().blocks.size(), 2);
        QVERIFY(QFileInfo::exists(stored));

        // Deletion takes effect at once, both in the bar's list and in the stored defaults.
        x.bar.deletePreset(preset);
        QVERIFY(x.bar.soundPresets().isEmpty());
        QVERIFY(loadSoundPresets(*x.w.defaults).isEmpty());
        // The deleted preset's file is gone: insertion reports, the project is unchanged.
        x.bar.insertSound(preset);
        // The failure shows up later, so it is polled for; the block count is read after that,
        // when the attempt is over.
        QTRY_VERIFY(!cause(x.w).isEmpty());
        QVERIFY(cause(x.w).startsWith(QStringLiteral("サウンド挿入に失敗: ")));
        QCOMPARE(x.w.document.project().blocks.size(), 2);
    }

    void presetRegistrationFailure()
    {
        Window x;
        x.bar.choosePresetFile(m_dir.filePath(QStringLiteral("missing.wav")));
        x.bar.registerPendingPreset(SoundPresetKind::Bgm);
        // An unreadable path is reported before the call returns, with no wait for a copy. The
        // pending path is cleared on failure too, so a second register call can't retry the same
        // file.
        QVERIFY(cause(x.w).startsWith(QStringLiteral("プリセット登録に失敗: ")));
        QVERIFY(x.bar.soundPresets().isEmpty());
        QVERIFY(!x.bar.pendingPresetPath());
    }

private:
    // Belongs to the test object, so the raw file behind the audio devices outlives every test;
    // the folder is removed at the end.
    QTemporaryDir m_dir;
};

QUILTRA_TEST_MAIN(ToolbarCommandsTest)
#include "tst_ToolbarCommands.moc"
