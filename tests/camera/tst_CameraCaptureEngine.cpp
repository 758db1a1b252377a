#include "CameraTestSupport.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include "camera/CameraCaptureEngine.h"
#include "camera/RotationPickerRow.h"
#include "platform/AppPaths.h"
#include "platform/CameraDevices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

using cameratest::probe;
using cameratest::probedRotation;
using cameratest::waitForFrames;

class TestCameraCaptureEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { cameratest::useTestCameras(); }
    // The cameras of the last test's engine close on its worker after it went; the bus
    // checks of the next test need them closed.
    void init()
    {
        QVERIFY(QTest::qWaitFor([] { return !TestCameras::anyOpen(); }, 60000));
    }

    void rotationFromRawValue_data();
    void rotationFromRawValue();
    void pickerRows_data();
    void pickerRows();
    void effectiveRotation();

    void takeReturnsEveryMovieInSelectionOrder();
    void guardsWithoutCameras();
    void failedAddsLeaveSelectionUnchanged_data();
    void failedAddsLeaveSelectionUnchanged();
    void refusedAddLeavesNothingHalfAdded();
    void unplugDuringTakeKeepsBothMovies();
    void cameraThatNeverFinishesEndsItsWait();
    void stalledCameraKeepsItsMovieWithoutHoldingTheMainThread();
    void unpluggedSlowCameraNeverHoldsTheMainThread();
    void engineGoesWithoutWaitingForItsMovie_data();
    void engineGoesWithoutWaitingForItsMovie();
    void sessionFollowsTheSelection();
    void tuningOutlivesRemoval();
};

void TestCameraCaptureEngine::rotationFromRawValue_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("expected"); // -1: no value
    QTest::newRow("deg270") << "deg270" << int(RotationSetting::Deg270);
    QTest::newRow("auto") << "auto" << int(RotationSetting::Auto);
    QTest::newRow("deg0") << "deg0" << int(RotationSetting::Deg0);
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("capitalised") << "Deg90" << -1;
    QTest::newRow("angle only") << "90" << -1;
    QTest::newRow("padded") << " deg90" << -1;
}

void TestCameraCaptureEngine::rotationFromRawValue()
{
    QFETCH(QString, raw);
    QFETCH(int, expected);
    const auto rotation = rotationSettingFromRawValue(raw);
    if (expected < 0)
        QVERIFY(!rotation);
    else {
        QVERIFY(rotation);
        QCOMPARE(int(*rotation), expected);
        QCOMPARE(rawValue(*rotation), raw);
    }
}

void TestCameraCaptureEngine::pickerRows_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("angle");
    QTest::newRow("auto") << int(RotationSetting::Auto) << "自動(持ち方に追従)"
                          << "auto" << 0;
    QTest::newRow("deg0") << int(RotationSetting::Deg0) << "横(0°)"
                          << "deg0" << 0;
    QTest::newRow("deg90") << int(RotationSetting::Deg90) << "縦(90°)"
                           << "deg90" << 90;
    QTest::newRow("deg180") << int(RotationSetting::Deg180) << "横・反転(180°)"
                            << "deg180" << 180;
    QTest::newRow("deg270") << int(RotationSetting::Deg270) << "縦・反転(270°)"
                            << "deg270" << 270;
}

void TestCameraCaptureEngine::pickerRows()
{
    QFETCH(int, rotation);
    QFETCH(QString, text);
    QFETCH(QString, tag);
    QFETCH(int, angle);
    const auto r = RotationSetting(rotation);
    QCOMPARE(rotationPickerRow(r).text, text);
    QCOMPARE(rotationPickerRow(r).tag, tag);
    QCOMPARE(angleDegrees(r), angle);
    QCOMPARE(allRotationSettings().indexOf(r), rotation);
}

// Global deg90 with no record gives 90; a record of deg180 wins for that camera only;
// the record set back to none follows the global choice again, on the preview too.
void TestCameraCaptureEngine::effectiveRotation()
{
    CameraDevices devices;
    CameraCaptureEngine engine(devices);
    engine.refreshCameras();
    engine.addCamera(QStringLiteral("a"));
    engine.addCamera(QStringLiteral("b"));
    QCOMPARE(engine.selectedCameraIDs(), QStringList({ "a", "b" }));
    QCOMPARE(engine.effectiveRotation(QStringLiteral("a")), RotationSetting::Auto);
    QCOMPARE(engine.previewAngle(QStringLiteral("a")), 0);

    engine.setRotation(RotationSetting::Deg90);
    QCOMPARE(engine.effectiveRotation(QStringLiteral("a")), RotationSetting::Deg90);
    QCOMPARE(engine.previewAngle(QStringLiteral("a")), 90);
    QCOMPARE(engine.previewAngle(QStringLiteral("b")), 90);

    CameraTuning own;
    own.rotation = RotationSetting::Deg180;
    engine.setTuning(own, QStringLiteral("a"));
    QCOMPARE(engine.effectiveRotation(QStringLiteral("a")), RotationSetting::Deg180);
    QCOMPARE(engine.previewAngle(QStringLiteral("a")), 180);
    QCOMPARE(engine.previewAngle(QStringLiteral("b")), 90);

    own.rotation.reset();
    engine.setTuning(own, QStringLiteral("a"));
    QCOMPARE(engine.effectiveRotation(QStringLiteral("a")), RotationSetting::Deg90);
    QCOMPARE(engine.previewAngle(QStringLiteral("a")), 90);

    // A portrait angle turns the picture itself: 320×240 arrives as 240×320.
    QVERIFY(waitForFrames(engine, QStringLiteral("a"), 2));
    QCOMPARE(engine.previewFrame(QStringLiteral("a")).size(), QSize(240, 320));
}

// Start, pause, resume and stop with two cameras: two movies in selection order, video
// only, the deg90 camera turned by its display matrix, and no paused stretch in them.
void TestCameraCaptureEngine::takeReturnsEveryMovieInSelectionOrder()
{
    CameraDevices devices;
    CameraCaptureEngine engine(devices);
    engine.refreshCameras();
    engine.addCamera(QStringLiteral("a"));
    engine.addCamera(QStringLiteral("b"));
    CameraTuning portrait;
    portrait.rotation = RotationSetting::Deg90;
    portrait.micChannel = 1;
    engine.setTuning(portrait, QStringLiteral("b"));
    QVERIFY(waitForFrames(engine, QStringLiteral("b"), 3));

    const QDateTime before = QDateTime::currentDateTimeUtc();
    engine.startRecording();
    QVERIFY(engine.isRecording());
    engine.startRecording(); // a second start changes nothing
    QVERIFY(waitForFrames(engine, QStringLiteral("a"), 10));
    engine.pauseRecording();
    QVERIFY(engine.isPaused());
    // A long pause: at 30 frames a second, 45 frames are 1.5 s left out of the movies.
    QVERIFY(waitForFrames(engine, QStringLiteral("a"), 45));
    engine.resumeRecording();
    QVERIFY(!engine.isPaused());
    QVERIFY(waitForFrames(engine, QStringLiteral("a"), 10));

    const auto future = engine.stopRecordingAll();
    QVERIFY(testsupport::waitFor(future));
    const QList<CameraMovie> movies = future.result();
    QVERIFY(!engine.isRecording());
    QCOMPARE(movies.size(), 2);
    QCOMPARE(movies[0].name, QStringLiteral("テストカメラ A"));
    QCOMPARE(movies[1].name, QStringLiteral("テストカメラ B"));
    QCOMPARE(movies[0].micChannel, std::nullopt);
    QCOMPARE(movies[1].micChannel, 1);
    for (const CameraMovie& movie : movies) {
        const QFileInfo file(movie.url);
        QVERIFY(file.isFile());
        QVERIFY(file.fileName().startsWith(QStringLiteral("camera-")));
        QVERIFY(file.fileName().endsWith(QStringLiteral(".mov")));
        QCOMPARE(file.absolutePath(), QFileInfo(AppPaths::temporaryFolder()).absoluteFilePath());
        QVERIFY(movie.startedAt);
        QVERIFY(*movie.startedAt >= before.addMSecs(-1));
        QVERIFY(*movie.startedAt <= QDateTime::currentDateTimeUtc());

        const QJsonObject info = probe(movie.url);
        const QJsonArray streams = info.value(QStringLiteral("streams")).toArray();
        QCOMPARE(streams.size(), 1);
        const QJsonObject video = streams[0].toObject();
        QCOMPARE(video.value(QStringLiteral("codec_type")).toString(), QStringLiteral("video"));
        QCOMPARE(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
        const double frames = video.value(QStringLiteral("nb_read_frames")).toString().toDouble();
        const double duration = info.value(QStringLiteral("format"))
                                    .toObject()
                                    .value(QStringLiteral("duration"))
                                    .toString()
                                    .toDouble();
        QVERIFY2(frames >= 10, qPrintable(QString::number(frames)));
        // The frames written fill the whole duration: the pause left no gap. With the
        // gap kept the duration would be about 1.5 s longer.
        QVERIFY2(std::abs(duration - frames / 30.0) < 0.2,
            qPrintable(QStringLiteral("%1 s for %2 frames").arg(duration).arg(frames)));
    }
    QCOMPARE(
        probedRotation(probe(movies[0].url).value(QStringLiteral("streams"))[0].toObject()), 0.0);
    // The deg90 camera's movie carries a quarter turn in its display matrix, which
    // ffprobe writes as -90 (its angles run counter-clockwise).
    QCOMPARE(
        probedRotation(probe(movies[1].url).value(QStringLiteral("streams"))[0].toObject()), -90.0);
    // A player turns that picture a quarter turn clockwise, as the preview shows it.
    const QImage stored = cameratest::firstFrame(movies[1].url, false);
    const QImage shown = cameratest::firstFrame(movies[1].url, true);
    QCOMPARE(stored.size(), QSize(320, 240));
    QCOMPARE(shown.size(), QSize(240, 320));
    QVERIFY(cameratest::meanDifference(shown, stored.transformed(QTransform().rotate(90))) < 8);
    QVERIFY(cameratest::meanDifference(shown, stored.transformed(QTransform().rotate(-90))) > 20);

    // The session keeps running after a take, so previews stay live.
    QVERIFY(engine.isSessionRunning());
    QVERIFY(waitForFrames(engine, QStringLiteral("a"), 2));
}

void TestCameraCaptureEngine::guardsWithoutCameras()
{
    CameraDevices devices;
    CameraCaptureEngine engine(devices);
    QSignalSpy recording(&engine, &CameraCaptureEngine::isRecordingChanged);
    engine.startRecording();
    engine.pauseRecording();
    engine.resumeRecording();
    QVERIFY(!engine.isRecording());
    QVERIFY(!engine.isPaused());
    QCOMPARE(recording.count(), 0);
    const auto future = engine.stopRecordingAll();
    QVERIFY(future.isFinished());
    QVERIFY(future.result().isEmpty());
    // An ID that is not listed (no refresh yet) is ignored without a message.
    engine.addCamera(QStringLiteral("a"));
    QVERIFY(engine.selectedCameraIDs().isEmpty());
    QVERIFY(!engine.lastError());
}

void TestCameraCaptureEngine::failedAddsLeaveSelectionUnchanged_data()
{
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("message");
    QTest::newRow("no video port")
        << "noport" << QStringLiteral("カメラを追加できません: 映像ポートがありません");
    QTest::newRow("refused combination")
        << "busy" << QStringLiteral("カメラを追加できません: この組み合わせでは同時収録できません");
}

void TestCameraCaptureEngine::failedAddsLeaveSelectionUnchanged()
{
    QFETCH(QString, camera);
    QFETCH(QString, message);
    CameraDevices devices;
    CameraCaptureEngine engine(devices);
    engine.refreshCameras();
    engine.addCamera(QStringLiteral("a"));
    QSignalSpy selection(&engine, &CameraCaptureEngine::selectedCameraIDsChanged);
    engine.toggleCamera(camera);
    QCOMPARE(engine.lastError(), message);
    QCOMPARE(engine.selectedCameraIDs(), QStringList { "a" });
    QCOMPARE(selection.count(), 0);
    QVERIFY(!engine.hasPreview(camera));
}

// The bus is free again once the other camera leaves; the refused camera then adds
// cleanly, because its failed attempt kept nothing.
void TestCameraCaptureEngine::refusedAddLeavesNothingHalfAdded()
{
    CameraDevices devices;
    CameraCaptureEngine engine(devices);
    engine.refreshCameras();
    engine.addCamera(QStringLiteral("a"));
    engine.addCamera(QStringLiteral("busy"));
    QCOMPARE(engine.selectedCameraIDs(), QStringList { "a" });
    engine.removeCamera(QStringLiteral("a"));
    engine.addCamera(QStringLiteral("busy"));
    QCOMPARE(engine.selectedCameraIDs(), QStringList { "busy" });
    QVERIFY(waitForFrames(engine, QStringLiteral("busy"), 2));
}

void TestCameraCaptureEngine::unplugDuringTakeKeepsBothMovies()
{
    CameraDevices devices;
    CameraCaptureEngine engine(devices);
    engine.refreshCameras();
    engine.addCamera(QStringLiteral("a"));
    engine.addCamera(QStringLiteral("b"));
    QVERIFY(waitForFrames(engine, QStringLiteral("b"), 2));
    engine.startRecording();
    QVERIFY(waitForFrames(engine, QStringLiteral("b"), 10));

    TestCameras::unplug(QStringLiteral("b"));
    QVERIFY(QTest::qWaitFor([&] { return engine.lastError().has_value(); }, 10000));
    QCOMPARE(engine.lastError(), QStringLiteral("カメラが切断されました"));
    QCOMPARE(engine.selectedCameraIDs(), QStringList { "a" });
    QCOMPARE(engine.availableCameras().size(), devices.devices().size());
    QVERIFY(!engine.hasPreview(QStringLiteral("b")));
    // The other camera records on.
    QVERIFY(engine.isRecording());
    QVERIFY(waitForFrames(engine, QStringLiteral("a"), 10));

    const auto future = engine.stopRecordingAll();
    QVERIFY(testsupport::waitFor(future));
    const QList<CameraMovie> movies = future.result();
    QCOMPARE(movies.size(), 2);
    QCOMPARE(movies[0].name, QStringLiteral("テストカメラ A"));
    // The unplugged camera is no longer listed.
    QCOMPARE(movies[1].name, QStringLiteral("カメラ"));
    for (const CameraMovie& movie : movies) {
        const QJsonObject info = probe(movie.url);
        QCOMPARE(info.value(QStringLiteral("streams")).toArray().size(), 1);
        QVERIFY(info.value(QStringLiteral("streams"))[0]
                    .toObject()
                    .value(QStringLiteral("nb_read_frames"))
                    .toString()
                    .toInt()
            >= 5);
    }
    QCOMPARE(engine.lastError(), QStringLiteral("カメラが切断されました"));

    // Plugged back in, it is listed again but not selected.
    TestCameras::plug(QStringLiteral("b"));
    QVERIFY(QTest::qWaitFor(
        [&] { return engine.availableCameras().size() == devices.devices().size(); }, 10000));
    QVERIFY(std::any_of(engine.availableCameras().begin(), engine.availableCameras().end(),
        [](const CameraDeviceInfo& d) { return d.uniqueID == u"b"; }));
    QCOMPARE(engine.selectedCameraIDs(), QStringList { "a" });
}

void TestCameraCaptureEngine::cameraThatNeverFinishesEndsItsWait()
{
    CameraDevices devices;
    CameraCaptureEngine engine(devices);
    engine.refreshCameras();
    engine.addCamera(QStringLiteral("hang"));
    engine.addCamera(QStringLiteral("a"));
    QVERIFY(waitForFrames(engine, QStringLiteral("hang"), 2));
    engine.startRecording();
    QVERIFY(waitForFrames(engine, QStringLiteral("a"), 5));

    QElapsedTimer waited;
    waited.start();
    const auto future = engine.stopRecordingAll();
    QVERIFY(testsupport::waitFor(future, 60000));
    QVERIFY2(waited.elapsed() >= CameraCaptureEngine::kStopTimeout.count() - 100,
        qPrintable(engine.lastError().value_or(QString())));
    const QList<CameraMovie> movies = future.result();
    // The camera after the stuck one was still stopped, and only its movie returns.
    QCOMPARE(movies.size(), 1);
    QCOMPARE(movies[0].name, QStringLiteral("テストカメラ A"));
    QVERIFY(!engine.isRecording());
    QVERIFY(engine.lastError()->startsWith(QStringLiteral("カメラ録画に失敗: ")));
}

void TestCameraCaptureEngine::stalledCameraKeepsItsMovieWithoutHoldingTheMainThread()
{
    CameraDevices devices;
    CameraCaptureEngine engine(devices);
    engine.setStopTimeout(std::chrono::milliseconds(1000));
    engine.refreshCameras();
    engine.addCamera(QStringLiteral("stall"));
    engine.addCamera(QStringLiteral("a"));
    QVERIFY(waitForFrames(engine, QStringLiteral("stall"), 2));
    QTemporaryDir folder;
    engine.startRecording(folder.path(), QStringLiteral("rec-x.camera-"));
    QVERIFY(waitForFrames(engine, QStringLiteral("stall"), 30));

    QSignalSpy late(&engine, &CameraCaptureEngine::movieFinishedLate);
    cameratest::MainThreadWatch watch;
    const auto future = engine.stopRecordingAll();
    QVERIFY(testsupport::waitFor(future, 60000));
    QCOMPARE(future.result().size(), 1);
    QCOMPARE(future.result().first().name, QStringLiteral("テストカメラ A"));
    // The stalled camera's movie is finished on a worker and handed on late.
    QVERIFY(QTest::qWaitFor([&] { return late.count() == 1; }, 60000));
    // A wait of the main thread for the camera would last its 2.5 s close; the margin
    // is for a busy machine.
    QVERIFY2(watch.worstMs() < 100 + 400, qPrintable(QString::number(watch.worstMs())));
    const CameraMovie movie = late.first().first().value<CameraMovie>();
    QCOMPARE(movie.name, QStringLiteral("閉じるのが遅いカメラ"));
    QVERIFY(movie.url.startsWith(folder.filePath(QStringLiteral("rec-x.camera-"))));
    QVERIFY(movie.startedAt);
    const QJsonObject info = probe(movie.url);
    QVERIFY(info.value(QStringLiteral("streams"))[0]
                .toObject()
                .value(QStringLiteral("nb_read_frames"))
                .toString()
                .toInt()
        >= 20);
    // The camera keeps its preview.
    QVERIFY(waitForFrames(engine, QStringLiteral("stall"), 2));
}

void TestCameraCaptureEngine::unpluggedSlowCameraNeverHoldsTheMainThread()
{
    CameraDevices devices;
    CameraCaptureEngine engine(devices);
    engine.refreshCameras();
    engine.addCamera(QStringLiteral("slow"));
    engine.addCamera(QStringLiteral("a"));
    QVERIFY(waitForFrames(engine, QStringLiteral("slow"), 2));
    engine.startRecording();
    QVERIFY(waitForFrames(engine, QStringLiteral("slow"), 10));

    cameratest::MainThreadWatch watch;
    TestCameras::unplug(QStringLiteral("slow"));
    QVERIFY(QTest::qWaitFor([&] { return engine.lastError().has_value(); }, 10000));
    QCOMPARE(engine.selectedCameraIDs(), QStringList { "a" });
    const auto future = engine.stopRecordingAll();
    QVERIFY(testsupport::waitFor(future, 60000));
    QVERIFY2(watch.worstMs() < 100 + 400, qPrintable(QString::number(watch.worstMs())));
    // Both movies come back, the unplugged one once its slow close is done.
    QCOMPARE(future.result().size(), 2);
    for (const CameraMovie& movie : future.result())
        QVERIFY(QFileInfo::exists(movie.url));
    TestCameras::plug(QStringLiteral("slow"));
}

namespace
{

// The movie was closed properly: a fragmented movie ends with its random-access index,
// whose last box ("mfro") is written only when the movie is finished.
bool finishedMovie(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16)
        return false;
    file.seek(file.size() - 16);
    return file.read(16).mid(4, 4) == "mfro";
}

} // namespace

void TestCameraCaptureEngine::engineGoesWithoutWaitingForItsMovie_data()
{
    QTest::addColumn<QString>("camera");
    QTest::addColumn<bool>("stopFirst");
    // A take still recording when its window goes.
    QTest::newRow("recording") << QStringLiteral("slow") << false;
    // A stop that gave up waiting; the movie is still being finished.
    QTest::newRow("finishing late") << QStringLiteral("stall") << true;
}

void TestCameraCaptureEngine::engineGoesWithoutWaitingForItsMovie()
{
    QFETCH(QString, camera);
    QFETCH(bool, stopFirst);
    CameraDevices devices;
    auto engine = std::make_unique<CameraCaptureEngine>(devices);
    engine->setStopTimeout(std::chrono::milliseconds(300));
    engine->refreshCameras();
    engine->addCamera(camera);
    QVERIFY(waitForFrames(*engine, camera, 2));
    QTemporaryDir folder;
    engine->startRecording(folder.path(), QStringLiteral("rec-y.camera-"));
    QVERIFY(waitForFrames(*engine, camera, 20));
    const QStringList movies = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(movies.size(), 1);
    const QString movie = folder.filePath(movies.first());
    if (stopFirst) {
        const auto stopped = engine->stopRecordingAll();
        QVERIFY(testsupport::waitFor(stopped, 60000));
        QVERIFY(stopped.result().isEmpty()); // given up on: finishing on the worker
    }

    cameratest::MainThreadWatch watch;
    QElapsedTimer held;
    held.start();
    engine.reset();
    const qint64 destroyMs = held.elapsed();
    // The camera takes 2.5 s to close its movie; the worker finishes it on its own.
    QVERIFY2(!finishedMovie(movie), "the movie was finished while the main thread waited");
    QVERIFY(QTest::qWaitFor([&] { return finishedMovie(movie); }, 60000));
    // Waiting for the camera would hold the main thread for its whole close; the margin
    // is for a busy machine.
    QVERIFY2(destroyMs < 100 + 400, qPrintable(QString::number(destroyMs)));
    QVERIFY2(watch.worstMs() < 100 + 400, qPrintable(QString::number(watch.worstMs())));
    QVERIFY(probe(movie)
                .value(QStringLiteral("streams"))[0]
                .toObject()
                .value(QStringLiteral("nb_read_frames"))
                .toString()
                .toInt()
        >= 20);
}

void TestCameraCaptureEngine::sessionFollowsTheSelection()
{
    CameraDevices devices;
    CameraCaptureEngine engine(devices);
    engine.refreshCameras();
    engine.startSession();
    QVERIFY(!engine.isSessionRunning()); // nothing to run

    engine.addCamera(QStringLiteral("a"));
    QVERIFY(engine.isSessionRunning());
    engine.startRecording();
    engine.stopSession(); // not during a take
    QVERIFY(engine.isSessionRunning());
    QVERIFY(waitForFrames(engine, QStringLiteral("a"), 3));
    auto stopped = engine.stopRecordingAll();
    QVERIFY(testsupport::waitFor(stopped));
    QCOMPARE(stopped.result().size(), 1);

    engine.stopSession();
    QVERIFY(!engine.isSessionRunning());
    engine.startSession();
    QVERIFY(waitForFrames(engine, QStringLiteral("a"), 2));

    engine.removeCamera(QStringLiteral("a"));
    QVERIFY(!engine.isSessionRunning());
    QVERIFY(!engine.hasPreview(QStringLiteral("a")));
    engine.addCamera(QStringLiteral("a"));
    QVERIFY(engine.isSessionRunning());
    QVERIFY(waitForFrames(engine, QStringLiteral("a"), 2));
}

void TestCameraCaptureEngine::tuningOutlivesRemoval()
{
    CameraDevices devices;
    CameraCaptureEngine engine(devices);
    engine.refreshCameras();
    CameraTuning t;
    t.rotation = RotationSetting::Deg270;
    t.micChannel = 3;
    engine.setTuning(t, QStringLiteral("a")); // stored before the camera is added
    engine.toggleCamera(QStringLiteral("a"));
    QCOMPARE(engine.previewAngle(QStringLiteral("a")), 270);
    engine.toggleCamera(QStringLiteral("a"));
    QVERIFY(engine.selectedCameraIDs().isEmpty());
    engine.toggleCamera(QStringLiteral("a"));
    QCOMPARE(engine.tuning().value(QStringLiteral("a")), t);
    QCOMPARE(engine.previewAngle(QStringLiteral("a")), 270);
}

QUILTRA_TEST_MAIN(TestCameraCaptureEngine)
#include "tst_CameraCaptureEngine.moc"
