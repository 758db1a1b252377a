#include "camera/CameraCaptureEngine.h"

#include "platform/AppPaths.h"
#include "platform/CameraDevices.h"
#include "platform/QuiltraError.h"

#include <QDir>
#include <QFile>
#include <QTransform>

#include <utility>

namespace
{

const QString kAddFailed = QStringLiteral("カメラを追加できません: ");
const QString kRecordFailed = QStringLiteral("カメラ録画に失敗: ");

} // namespace

CameraCaptureEngine::CameraCaptureEngine(CameraDevices& devices, QObject* parent)
    : QObject(parent)
    , m_devices(devices)
    , m_sessionPool(new QThreadPool)
{
    m_sessionPool->setMaxThreadCount(1);
    m_stopTimer.setSingleShot(true);
    m_stopTimer.setTimerType(Qt::PreciseTimer); // a coarse timer may end the wait early
    m_stopTimer.setInterval(kStopTimeout);
    connect(&m_stopTimer, &QTimer::timeout, this, &CameraCaptureEngine::onStopTimeout);
    m_previewTimer.setInterval(33);
    connect(&m_previewTimer, &QTimer::timeout, this, &CameraCaptureEngine::pollPreviews);
    connect(
        &devices, &CameraDevices::deviceConnected, this, &CameraCaptureEngine::onDeviceConnected);
    connect(&devices, &CameraDevices::deviceDisconnected, this,
        &CameraCaptureEngine::onDeviceDisconnected);
}

CameraCaptureEngine::~CameraCaptureEngine()
{
    // Never waits here: a reader may be slow to end and a movie's close waits for its
    // encoder. The session's worker ends every capture after its queued steps; a movie
    // still being written is finished there and stays where it was written (a take's
    // folder, which the next start rescues). The worker then goes on its own; the
    // application's exit waits for it, so no movie is cut short.
    QList<std::shared_ptr<CameraCapture>> captures;
    for (Camera& camera : m_cameras)
        captures.append(std::move(camera.capture));
    m_cameras.clear();
    m_sessionPool->start([captures = std::move(captures)]() mutable { captures.clear(); });
    QThreadPool* pool = std::exchange(m_sessionPool, nullptr);
    pool->moveToThread(nullptr); // deleted by the thread that waits for it
    QThreadPool::globalInstance()->start([pool] {
        pool->waitForDone();
        delete pool;
    });
    if (m_stop) {
        m_stop->promise->addResult(m_stop->movies);
        m_stop->promise->finish();
    }
}

void CameraCaptureEngine::refreshCameras()
{
    const QList<CameraDeviceInfo> found = m_devices.devices();
    if (found == m_availableCameras)
        return;
    m_availableCameras = found;
    Q_EMIT availableCamerasChanged();
}

void CameraCaptureEngine::addCamera(const QString& cameraID)
{
    const bool listed = std::any_of(m_availableCameras.begin(), m_availableCameras.end(),
        [&](const CameraDeviceInfo& d) { return d.uniqueID == cameraID; });
    if (!listed || m_cameras.contains(cameraID))
        return;
    std::shared_ptr<CameraCapture> capture;
    try {
        capture = m_devices.open(cameraID);
    } catch (const QuiltraError& error) {
        // Opening failed as a whole, so nothing of the camera is kept and a later add
        // starts afresh.
        setLastError(kAddFailed + error.message());
        return;
    }
    m_cameras.insert(cameraID, Camera { capture });
    m_selectedCameraIDs.append(cameraID);
    Q_EMIT selectedCameraIDsChanged();
    applyPreviewRotation(cameraID);
    m_previewTimer.start();
    if (!m_sessionRunning)
        startSession();
    else
        runOnSessionThread(&CameraCapture::start);
}

void CameraCaptureEngine::removeCamera(const QString& cameraID)
{
    const auto it = m_cameras.find(cameraID);
    if (it != m_cameras.end()) {
        // Stopping here ends the reader and finishes a movie in progress; its file is
        // still handed back with the take.
        std::shared_ptr<CameraCapture> capture = it->capture;
        const bool hadOwner = !it->owner.isNull();
        m_cameras.erase(it);
        // A camera writing a movie ends on a worker, as finishing the movie may take long;
        // one without closes its device at once, so it can be added again right away.
        const bool writing = std::any_of(m_recordings.cbegin(), m_recordings.cend(),
            [&](const Recording& r) { return !r.finished && r.capture.lock() == capture; });
        if (writing)
            stopOnSessionThread(std::move(capture), false);
        else
            capture->stop();
        if (hadOwner)
            Q_EMIT previewOwnerChanged(cameraID);
        Q_EMIT previewFrameChanged(cameraID);
    }
    if (m_selectedCameraIDs.removeAll(cameraID) > 0)
        Q_EMIT selectedCameraIDsChanged();
    if (m_selectedCameraIDs.isEmpty()) {
        m_previewTimer.stop();
        setSessionRunning(false);
    }
}

void CameraCaptureEngine::toggleCamera(const QString& cameraID)
{
    if (m_selectedCameraIDs.contains(cameraID))
        removeCamera(cameraID);
    else
        addCamera(cameraID);
}

void CameraCaptureEngine::startSession()
{
    if (m_selectedCameraIDs.isEmpty() || m_sessionRunning)
        return;
    setSessionRunning(true);
    runOnSessionThread(&CameraCapture::start);
}

void CameraCaptureEngine::stopSession()
{
    if (m_isRecording || !m_sessionRunning)
        return;
    setSessionRunning(false);
    runOnSessionThread(&CameraCapture::stop);
}

void CameraCaptureEngine::runOnSessionThread(void (CameraCapture::*step)())
{
    // Weak, so a camera removed meanwhile closes its device at once.
    QList<std::weak_ptr<CameraCapture>> captures;
    for (const Camera& c : std::as_const(m_cameras))
        captures.append(c.capture);
    m_sessionPool->start([captures, step] {
        for (const auto& weak : captures)
            if (auto c = weak.lock())
                (c.get()->*step)();
    });
}

void CameraCaptureEngine::setStopTimeout(std::chrono::milliseconds timeout)
{
    m_stopTimer.setInterval(timeout);
}

void CameraCaptureEngine::stopOnSessionThread(std::shared_ptr<CameraCapture> capture, bool restart)
{
    // Never here: the reader may be slow to end, and a movie's close waits for its encoder.
    m_sessionPool->start([capture = std::move(capture), restart]() mutable {
        capture->stop();
        if (restart)
            capture->start();
        capture.reset(); // a removed camera closes its device on this thread too
    });
}

void CameraCaptureEngine::startRecording(const QString& folder, const QString& prefix)
{
    if (m_selectedCameraIDs.isEmpty() || m_isRecording)
        return;
    // Frames reach a movie only while the session reads them.
    startSession();
    for (const QString& id : std::as_const(m_selectedCameraIDs)) {
        const auto it = m_cameras.constFind(id);
        if (it == m_cameras.constEnd())
            continue;
        QString path;
        try {
            path = folder.isEmpty() ? AppPaths::tempFile(prefix, QStringLiteral(".mov"))
                                    : QDir(folder).filePath(prefix + AppPaths::newUuidString()
                                        + QStringLiteral(".mov"));
        } catch (const QuiltraError& error) {
            setLastError(kRecordFailed + error.message());
            continue;
        }
        const quint64 serial = m_nextSerial++;
        QPointer<CameraCaptureEngine> self(this);
        CameraCapture::RecordingCallbacks callbacks;
        callbacks.started = [self, serial](const QDateTime& at) {
            QMetaObject::invokeMethod(
                self, [self, serial, at] { self->onRecordingStarted(serial, at); },
                Qt::QueuedConnection);
        };
        callbacks.finished = [self, serial](const QString& file, const QString& error) {
            QMetaObject::invokeMethod(
                self,
                [self, serial, file, error] { self->onRecordingFinished(serial, file, error); },
                Qt::QueuedConnection);
        };
        const int angle = angleDegrees(effectiveRotation(id));
        if (!it->capture->startRecording(path, angle, std::move(callbacks)))
            continue;
        m_recordings.insert(serial, Recording { id, it->capture });
        m_takeOrder.append(serial);
    }
    setRecording(true, false);
}

void CameraCaptureEngine::pauseRecording()
{
    if (!m_isRecording || m_isPaused)
        return;
    for (const Recording& r : std::as_const(m_recordings))
        if (auto capture = r.capture.lock(); capture && !r.finished)
            capture->pauseRecording();
    setRecording(true, true);
}

void CameraCaptureEngine::resumeRecording()
{
    if (!m_isRecording || !m_isPaused)
        return;
    for (const Recording& r : std::as_const(m_recordings))
        if (auto capture = r.capture.lock(); capture && !r.finished)
            capture->resumeRecording();
    setRecording(true, false);
}

QFuture<QList<CameraMovie>> CameraCaptureEngine::stopRecordingAll()
{
    auto promise = std::make_shared<QPromise<QList<CameraMovie>>>();
    promise->start();
    QFuture<QList<CameraMovie>> future = promise->future();
    if (!m_isRecording || m_stop) {
        // Not recording, or a stop already under way: that one hands back the movies.
        promise->addResult(QList<CameraMovie>());
        promise->finish();
        return future;
    }
    m_stop = StopRun { promise, m_takeOrder };
    stopNext();
    return future;
}

void CameraCaptureEngine::stopNext()
{
    while (m_stop && m_stop->next < m_stop->order.size()) {
        const quint64 serial = m_stop->order[m_stop->next];
        const auto it = m_recordings.constFind(serial);
        if (it == m_recordings.constEnd() || it->finished) {
            // Ended earlier (an unplugged camera): its file, when there is one, comes back.
            if (it != m_recordings.constEnd())
                appendMovie(*it);
            ++m_stop->next;
            continue;
        }
        // One camera at a time: the next is told to stop once this file is finished or
        // its wait has run out. A camera removed meanwhile is finishing on a worker and
        // reports on its own.
        m_stop->waitingFor = serial;
        m_stopTimer.start();
        if (std::shared_ptr<CameraCapture> capture = it->capture.lock())
            capture->stopRecording();
        return;
    }
    if (!m_stop)
        return;
    StopRun run = std::move(*m_stop);
    m_stop.reset();
    m_recordings.clear();
    m_takeOrder.clear();
    setRecording(false, false);
    run.promise->addResult(run.movies);
    run.promise->finish();
}

void CameraCaptureEngine::onStopTimeout()
{
    if (!m_stop || !m_stop->waitingFor)
        return;
    // The take goes on without this camera for now; its movie is finished on a worker
    // by stopping the capture, and handed on when it comes.
    const quint64 serial = *m_stop->waitingFor;
    const auto it = m_recordings.find(serial);
    if (it != m_recordings.end()) {
        if (std::shared_ptr<CameraCapture> capture = it->capture.lock())
            stopOnSessionThread(std::move(capture), m_sessionRunning);
        m_late.insert(serial, *it);
        m_recordings.erase(it);
    }
    m_stop->waitingFor.reset();
    ++m_stop->next;
    setLastError(kRecordFailed
        + QStringLiteral("録画の終了を待ちきれませんでした。映像は書き終わりしだい取り込みます"));
    stopNext();
}

void CameraCaptureEngine::appendMovie(const Recording& recording)
{
    if (!recording.file)
        return;
    m_stop->movies.append(CameraMovie { nameOf(recording.cameraID), *recording.file,
        recording.startedAt, tuningOf(recording.cameraID).micChannel });
}

void CameraCaptureEngine::onRecordingStarted(quint64 serial, const QDateTime& startedAt)
{
    const auto it = m_recordings.find(serial);
    if (it != m_recordings.end())
        it->startedAt = startedAt;
}

void CameraCaptureEngine::onRecordingFinished(
    quint64 serial, const QString& path, const QString& error)
{
    if (const auto late = m_late.find(serial); late != m_late.end()) {
        Recording recording = *late;
        m_late.erase(late);
        if (QFile::exists(path)) {
            Q_EMIT movieFinishedLate(CameraMovie { nameOf(recording.cameraID), path,
                recording.startedAt, tuningOf(recording.cameraID).micChannel });
        } else if (!error.isEmpty()) {
            setLastError(kRecordFailed + error);
        }
        return;
    }
    const auto it = m_recordings.find(serial);
    if (it == m_recordings.end())
        return;
    const bool exists = QFile::exists(path);
    // A movie cut short still counts when its file is there.
    if (!error.isEmpty() && !exists)
        setLastError(kRecordFailed + error);
    it->finished = true;
    if (exists)
        it->file = path;
    if (m_stop && m_stop->waitingFor == serial) {
        m_stopTimer.stop();
        m_stop->waitingFor.reset();
        appendMovie(*it);
        ++m_stop->next;
        stopNext();
    }
}

void CameraCaptureEngine::setRotation(RotationSetting rotation)
{
    if (rotation != m_rotation) {
        m_rotation = rotation;
        Q_EMIT rotationChanged();
    }
    applyPreviewRotationToAll();
}

void CameraCaptureEngine::setTuning(const CameraTuning& tuning, const QString& cameraID)
{
    const auto it = m_tuning.constFind(cameraID);
    const bool changed = it == m_tuning.constEnd() || !(*it == tuning);
    m_tuning.insert(cameraID, tuning);
    if (changed)
        Q_EMIT tuningChanged();
    if (m_cameras.contains(cameraID))
        applyPreviewRotation(cameraID);
}

void CameraCaptureEngine::applyPreviewRotation(const QString& cameraID)
{
    const auto it = m_cameras.find(cameraID);
    if (it == m_cameras.end())
        return;
    const int angle = angleDegrees(effectiveRotation(cameraID));
    if (angle == it->previewAngle)
        return;
    // The picture already shown turns at once; later frames arrive turned.
    if (!it->frame.isNull())
        it->frame = it->frame.transformed(QTransform().rotate(angle - it->previewAngle));
    it->previewAngle = angle;
    Q_EMIT previewFrameChanged(cameraID);
}

void CameraCaptureEngine::applyPreviewRotationToAll()
{
    for (const QString& id : std::as_const(m_selectedCameraIDs))
        applyPreviewRotation(id);
}

RotationSetting CameraCaptureEngine::effectiveRotation(const QString& cameraID) const
{
    const auto it = m_tuning.constFind(cameraID);
    if (it != m_tuning.constEnd() && it->rotation)
        return *it->rotation;
    return m_rotation;
}

std::optional<int> CameraCaptureEngine::previewAngle(const QString& cameraID) const
{
    const auto it = m_cameras.constFind(cameraID);
    if (it == m_cameras.constEnd())
        return std::nullopt;
    return it->previewAngle;
}

bool CameraCaptureEngine::hasPreview(const QString& cameraID) const
{
    return m_cameras.contains(cameraID);
}

QImage CameraCaptureEngine::previewFrame(const QString& cameraID) const
{
    return m_cameras.value(cameraID).frame;
}

void CameraCaptureEngine::claimPreview(const QString& cameraID, QObject* view)
{
    const auto it = m_cameras.find(cameraID);
    if (it == m_cameras.end() || it->owner == view)
        return;
    it->owner = view;
    Q_EMIT previewOwnerChanged(cameraID);
}

void CameraCaptureEngine::releasePreview(const QString& cameraID, QObject* view)
{
    const auto it = m_cameras.find(cameraID);
    if (it == m_cameras.end() || it->owner != view)
        return;
    it->owner = nullptr;
    Q_EMIT previewOwnerChanged(cameraID);
}

QObject* CameraCaptureEngine::previewOwner(const QString& cameraID) const
{
    const auto it = m_cameras.constFind(cameraID);
    return it == m_cameras.constEnd() ? nullptr : it->owner.data();
}

void CameraCaptureEngine::pollPreviews()
{
    for (auto it = m_cameras.begin(); it != m_cameras.end(); ++it) {
        QImage frame = it->capture->takePreviewFrame();
        if (frame.isNull())
            continue;
        it->frame = it->previewAngle == 0
            ? std::move(frame)
            : frame.transformed(QTransform().rotate(it->previewAngle));
        Q_EMIT previewFrameChanged(it.key());
    }
}

void CameraCaptureEngine::onDeviceConnected(const QString&)
{
    // Listed again only; a camera that was selected before it went away stays out.
    refreshCameras();
}

void CameraCaptureEngine::onDeviceDisconnected(const QString& cameraID)
{
    refreshCameras();
    if (!m_selectedCameraIDs.contains(cameraID))
        return;
    toggleCamera(cameraID);
    setLastError(QStringLiteral("カメラが切断されました"));
}

void CameraCaptureEngine::setLastError(const QString& text)
{
    m_lastError = text;
    Q_EMIT lastErrorChanged();
}

void CameraCaptureEngine::setRecording(bool recording, bool paused)
{
    if (recording != m_isRecording) {
        m_isRecording = recording;
        Q_EMIT isRecordingChanged(recording);
    }
    if (paused != m_isPaused) {
        m_isPaused = paused;
        Q_EMIT isPausedChanged(paused);
    }
}

void CameraCaptureEngine::setSessionRunning(bool running)
{
    if (running == m_sessionRunning)
        return;
    m_sessionRunning = running;
    Q_EMIT sessionRunningChanged(running);
}

QString CameraCaptureEngine::nameOf(const QString& cameraID) const
{
    for (const CameraDeviceInfo& d : m_availableCameras)
        if (d.uniqueID == cameraID)
            return d.localizedName;
    return QStringLiteral("カメラ");
}

CameraTuning CameraCaptureEngine::tuningOf(const QString& cameraID) const
{
    return m_tuning.value(cameraID);
}
