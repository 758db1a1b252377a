#include "RecordingScreenFixture.h"

#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "recording/TakePlan.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QJsonArray>

using namespace recordingscreentest;

namespace
{

// Runs a take of about a second of input and stops it; the gate holds the clockless
// test device until the stop.
void recordAndStop(Window& w, TakeLifecycle& take, double seconds = 1.0)
{
    take.startRecording();
    QVERIFY(w.recorder->isRecording());
    TakeGate gate(seconds);
    w.recorder->setOnRecordingBuffer(gate.callback());
    QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 60000);
    take.stopAndSave();
    gate.release();
    QVERIFY(testsupport::waitFor(take.saving(), 60000));
}

// A real main file whose close can fail, and which can be left unreadable (its
// first bytes zeroed, as a broken close might leave it).
class CloseFailingWriter final : public TakeFileWriter
{
public:
    CloseFailingWriter(std::unique_ptr<TakeFileWriter> file, QString path, bool throws, bool spoils)
        : m_file(std::move(file))
        , m_path(std::move(path))
        , m_throws(throws)
        , m_spoils(spoils)
    {
    }
    void write(const float* const* channels, qint64 frames) override
    {
        m_file->write(channels, frames);
    }
    void updateHeader() override { m_file->updateHeader(); }
    void close() override
    {
        m_file->close();
        if (m_spoils) {
            QFile file(m_path);
            if (file.open(QIODevice::ReadWrite))
                file.write(QByteArray(64, '\0'));
        }
        if (m_throws)
            throw QuiltraError(3, QStringLiteral("ファイルを閉じられませんでした"));
    }

private:
    std::unique_ptr<TakeFileWriter> m_file;
    QString m_path;
    bool m_throws = false;
    bool m_spoils = false;
};

QStringList recoveryFiles()
{
    return QDir(AppPaths::recoveryFolder()).entryList(QDir::Files);
}

} // namespace

class TestTakeLifecycle : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_raw;

private Q_SLOTS:
    void initTestCase()
    {
        const QString mic4 = m_raw.filePath(QStringLiteral("studio_mic4.raw"));
        QVERIFY(fixtures::multichannelRaw(mic4, 30.0));
        fixtures::useTestAudioDevices(mic4);
        // The two cameras of the recording screen, and one that stalls when a movie ends.
        qputenv("QUILTRA_TEST_CAMERAS",
            "a|テストカメラ A|size=320x240;b|テストカメラ B|size=320x240;"
            "stall|閉じるのが遅いカメラ|size=160x120,hang,slowclose=1500");
    }

    void init()
    {
        QDir(TakePlan::takeFolder()).removeRecursively();
        QDir(AppPaths::recoveryFolder()).removeRecursively();
    }

    void engineThatCannotStartStartsNothing()
    {
        Window w;
        w.camera->addCamera(QStringLiteral("a"));
        TakeLifecycle take(w.context());
        const QString raw = m_raw.filePath(QStringLiteral("studio_mic4.raw"));
        QVERIFY(QFile::rename(raw, raw + QStringLiteral(".away")));
        take.startRecording();
        QVERIFY(QFile::rename(raw + QStringLiteral(".away"), raw));
        QCOMPARE(w.messages,
            QStringList { QStringLiteral("収録を開始できません: 入力デバイスが見つかりません") });
        QVERIFY(!w.recorder->isRecording());
        QVERIFY(!w.camera->isRecording());
        QVERIFY(!w.live->isActive());
        QVERIFY(!take.audioStartedAt());
        QVERIFY(!w.remote->audioStartedAt);
    }

    void takeBecomesTrack_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QJsonArray>("mics");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("micNames");
        QTest::addColumn<int>("channels");
        QTest::newRow("mics only, none stored: four mics")
            << "micsOnly" << QJsonArray() << "multichannel"
            << QStringList { "CH 1", "CH 2", "CH 3", "CH 4" } << 4;
        QTest::newRow("one mic") << "micsOnly" << QJsonArray { 1 } << "mic"
                                 << QStringList { "CH 2" } << 1;
        QTest::newRow("first and third") << "micsOnly" << QJsonArray { 0, 2 } << "multichannel"
                                         << QStringList { "CH 1", "CH 3" } << 2;
        QTest::newRow("stereo mix")
            << "stereoMix" << QJsonArray() << "stereoMix" << QStringList() << 2;
        QTest::newRow("all of four")
            << "all" << QJsonArray() << "multichannel" << QStringList() << 4;
    }
    void takeBecomesTrack()
    {
        QFETCH(QString, mode);
        QFETCH(QJsonArray, mics);
        QFETCH(QString, kind);
        QFETCH(QStringList, micNames);
        QFETCH(int, channels);
        Window w;
        w.defaults->setString(recordingsettings::kChannelModeKey, mode);
        w.defaults->setArray(recordingsettings::kEnabledMicsKey, mics);
        w.defaults->setBool(recordingsettings::kCompressedKey, false);
        TakeLifecycle take(w.context());
        recordAndStop(w, take);

        QVERIFY2(w.messages.isEmpty(), qPrintable(w.messages.join(QLatin1Char('\n'))));
        const PodProject& p = w.document->project();
        QCOMPARE(p.tracks.size(), 1);
        const Track& track = p.tracks.first();
        QCOMPARE(track.name, QStringLiteral("収録 1"));
        QCOMPARE(enumText(track.kind), kind);
        QCOMPARE(track.micNames.value_or(QStringList()), micNames);
        QCOMPARE(track.channelCount.value_or(0), channels);
        QVERIFY(QFileInfo::exists(w.packagePath + QStringLiteral("/Audio/") + track.fileName));
        // Both take files are gone once the audio is in the project.
        QCOMPARE(Window::takeFiles(), QStringList());
        QCOMPARE(w.undo.count(), 1);
        QVERIFY(take.audioStartedAt());
        QCOMPARE(w.remote->audioStartedAt, take.audioStartedAt());
    }

    void takeFileNameHasNoColon()
    {
        Window w;
        TakeLifecycle take(w.context());
        take.startRecording();
        const std::optional<QString> file = w.recorder->currentFileURL();
        QVERIFY(file);
        const QString name = QFileInfo(*file).fileName();
        QVERIFY2(name.startsWith(QStringLiteral("rec-")) && !name.contains(QLatin1Char(':')),
            qPrintable(name));
        QVERIFY(name.endsWith(QStringLiteral(".m4a")) || name.endsWith(QStringLiteral(".wav")));
        take.stopAndSave();
        QVERIFY(testsupport::waitFor(take.saving()));
    }

    void unusableMainFallsBackToBackup_data()
    {
        QTest::addColumn<qint64>("mainBytes");
        QTest::addColumn<bool>("keptInRecovery");
        QTest::newRow("main of 100 bytes") << qint64(100) << false;
        QTest::newRow("unhealthy main of 20000 bytes") << qint64(20000) << true;
    }
    void unusableMainFallsBackToBackup()
    {
        QFETCH(qint64, mainBytes);
        QFETCH(bool, keptInRecovery);
        Window w;
        auto script = std::make_shared<ScriptedWriter::Script>();
        script->failFirst = 0;
        script->failCount = 1 << 30;
        script->fileBytes = mainBytes;
        w.recorder->setWriterFactory(mainScripted(script, true));
        TakeLifecycle take(w.context());
        recordAndStop(w, take);

        const QString restored
            = QStringLiteral("主音声の保存に問題がありましたが、予備録音から復元しました。"
                             "音は残っています(ステレオ音声)。");
        QCOMPARE(w.messages.size(), 1);
        const PodProject& p = w.document->project();
        QCOMPARE(p.tracks.size(), 1);
        QCOMPARE(p.tracks.first().name, QStringLiteral("収録 1(予備音声)"));
        QCOMPARE(p.tracks.first().kind, TrackKind::StereoMix);
        QVERIFY(!p.tracks.first().micNames);
        QCOMPARE(Window::takeFiles(), QStringList());
        if (!keptInRecovery) {
            QCOMPARE(w.messages.first(), restored);
            QCOMPARE(recoveryFiles(), QStringList());
            return;
        }
        const QStringList kept = recoveryFiles();
        QCOMPARE(kept.size(), 1);
        const QString path = QDir(AppPaths::recoveryFolder()).filePath(kept.first());
        QCOMPARE(w.messages.first(), restored + QStringLiteral("\n保存先: ") + path);
        QCOMPARE(QFileInfo(path).size(), mainBytes);
    }

    // A main file whose close went wrong, or that does not read back, never enters the
    // project: the backup does, the user is told, and the main file is kept.
    void mainThatDoesNotCloseOrReadGivesWayToBackup_data()
    {
        QTest::addColumn<bool>("closeThrows");
        QTest::addColumn<bool>("spoils");
        QTest::newRow("close throws, file spoiled") << true << true;
        QTest::newRow("close throws, file reads") << true << false;
        QTest::newRow("close succeeds, file spoiled") << false << true;
    }
    void mainThatDoesNotCloseOrReadGivesWayToBackup()
    {
        QFETCH(bool, closeThrows);
        QFETCH(bool, spoils);
        Window w;
        w.defaults->setBool(recordingsettings::kCompressedKey, false);
        const TakeFileWriter::Factory files = TakeFileWriter::fileFactory();
        w.recorder->setWriterFactory(
            [=](const QString& path,
                const AudioFileFormat& format) -> std::unique_ptr<TakeFileWriter> {
                if (path.endsWith(QLatin1String(".safety.wav")))
                    return files(path, format);
                return std::make_unique<CloseFailingWriter>(
                    files(path, format), path, closeThrows, spoils);
            });
        TakeLifecycle take(w.context());
        recordAndStop(w, take, 2.0);

        const PodProject& p = w.document->project();
        QCOMPARE(p.tracks.size(), 1);
        QCOMPARE(p.tracks.first().name, QStringLiteral("収録 1(予備音声)"));
        QCOMPARE(p.tracks.first().kind, TrackKind::StereoMix);
        QVERIFY(QFileInfo::exists(
            w.packagePath + QStringLiteral("/Audio/") + p.tracks.first().fileName));
        // Nothing is deleted: the main file waits in the recovery folder.
        const QStringList kept = recoveryFiles();
        QCOMPARE(kept.size(), 1);
        QVERIFY(kept.first().endsWith(QStringLiteral(".wav")));
        const QString path = QDir(AppPaths::recoveryFolder()).filePath(kept.first());
        QVERIFY(QFileInfo(path).size() > 48000);
        QCOMPARE(w.messages,
            QStringList {
                QStringLiteral("主音声の保存に問題がありましたが、予備録音から復元しました。"
                               "音は残っています(ステレオ音声)。\n保存先: ")
                + path });
        QCOMPARE(Window::takeFiles(), QStringList());
    }

    // A camera that finishes long after the stop still gets its movie into the project.
    void lateMovieStillEntersTheProject()
    {
        Window w;
        w.camera->setStopTimeout(std::chrono::milliseconds(500));
        w.camera->addCamera(QStringLiteral("a"));
        w.camera->addCamera(QStringLiteral("stall"));
        TakeLifecycle take(w.context());
        take.startRecording();
        TakeGate gate(2.0);
        w.recorder->setOnRecordingBuffer(gate.callback());
        QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 60000);
        QTest::qWait(1500); // frames for both movies
        take.stopAndSave();
        gate.release();
        QTRY_VERIFY_WITH_TIMEOUT(w.document->project().videoTracks.size() == 2, 60000);
        QVERIFY(testsupport::waitFor(take.saving(), 60000));
        const PodProject& p = w.document->project();
        QCOMPARE(p.tracks.size(), 1);
        QCOMPARE(p.videoTracks.at(0).name, QStringLiteral("テストカメラ A"));
        QCOMPARE(p.videoTracks.at(1).name, QStringLiteral("閉じるのが遅いカメラ"));
        QVERIFY(w.messages.contains(QStringLiteral("カメラ「閉じるのが遅いカメラ」の録画は終了に時"
                                                   "間がかかりましたが、映像は取り込みます。")));
        QCOMPARE(Window::takeFiles(), QStringList());
        QCOMPARE(recoveryFiles(), QStringList());
    }

    void bothUnusableStillImportsTheCamera()
    {
        Window w;
        auto script = std::make_shared<ScriptedWriter::Script>();
        script->failFirst = 0;
        script->failCount = 1 << 30;
        script->fileBytes = 100;
        w.recorder->setWriterFactory(mainScripted(script, false));
        w.camera->addCamera(QStringLiteral("a"));
        TakeLifecycle take(w.context());
        recordAndStop(w, take, 2.0);

        QCOMPARE(w.messages,
            QStringList {
                QStringLiteral("音声が保存されていません(空の録音)。入力デバイスと録音形式を"
                               "確認してください。カメラ映像は取り込みます。") });
        const PodProject& p = w.document->project();
        QVERIFY(p.tracks.isEmpty());
        QCOMPARE(p.videoTracks.size(), 1);
        QCOMPARE(p.videoTracks.first().name, QStringLiteral("テストカメラ A"));
        QVERIFY(p.videoTracks.first().offset >= 0);
        QCOMPARE(Window::takeFiles(), QStringList());
        QCOMPARE(recoveryFiles(), QStringList());
    }

    void failedMovieIsKeptAndTheNextImported()
    {
        Window w;
        w.camera->addCamera(QStringLiteral("a"));
        w.camera->addCamera(QStringLiteral("b"));
        CameraTuning tuning;
        tuning.micChannel = 2;
        w.camera->setTuning(tuning, QStringLiteral("b"));
        TakeLifecycle::Context context = w.context();
        int calls = 0;
        QuiltraDocument& document = *w.document;
        const QString package = w.packagePath;
        QUndoStack* undo = &w.undo;
        QList<bool> appends;
        context.importVideo
            = [&](const QString& path, double offset, const QString& name, bool append) {
                  appends.append(append);
                  if (calls++ == 0)
                      return QtFuture::makeExceptionalFuture<VideoTrack>(std::make_exception_ptr(
                          QuiltraError(20, QStringLiteral("映像を読み込めませんでした"))));
                  return document.importVideo(path, package, offset, name, append, undo);
              };
        TakeLifecycle take(context);
        recordAndStop(w, take, 2.0);

        QCOMPARE(appends, (QList<bool> { false, true }));
        QCOMPARE(w.messages.size(), 1);
        const QStringList kept = recoveryFiles();
        QCOMPARE(kept.size(), 1);
        QVERIFY(kept.first().startsWith(QStringLiteral("rec-")));
        QVERIFY(kept.first().contains(QStringLiteral(".camera-")));
        QCOMPARE(w.messages.first(),
            QStringLiteral("カメラ映像の取り込みに失敗: 映像を読み込めませんでした\n保存先: ")
                + QDir(AppPaths::recoveryFolder()).filePath(kept.first()));
        const PodProject& p = w.document->project();
        QCOMPARE(p.tracks.size(), 1);
        QCOMPARE(p.videoTracks.size(), 1);
        QCOMPARE(p.videoTracks.first().name, QStringLiteral("テストカメラ B"));
        QCOMPARE(p.videoTracks.first().micChannel, std::optional<int>(2));
        // Audio, then the movie and its channel: one step each, in that order.
        QCOMPARE(w.undo.count(), 3);
        w.undo.undo();
        QCOMPARE(w.document->project().videoTracks.first().micChannel, std::nullopt);
    }

    void stopWithoutTakeTouchesNothing()
    {
        Window w;
        w.camera->addCamera(QStringLiteral("a"));
        w.camera->startRecording();
        TakeLifecycle take(w.context());
        take.stopAndSave();
        QVERIFY(w.messages.isEmpty());
        QVERIFY(w.camera->isRecording());
        QVERIFY(testsupport::waitFor(w.camera->stopRecordingAll(), 30000));
    }
};

QUILTRA_TEST_MAIN(TestTakeLifecycle)
#include "tst_TakeLifecycle.moc"
