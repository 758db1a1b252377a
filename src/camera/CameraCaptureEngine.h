#pragma once

#include "camera/CameraTuning.h"
#include "camera/RotationSetting.h"
#include "platform/CameraBackend.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class CameraDevices;

// One finished camera movie of a take.
struct CameraMovie {
    // The camera's name at stop time; "カメラ" when it is no longer listed.
    QString name;
    QString url; // a local path
    std::optional<QDateTime> startedAt;
    std::optional<int> micChannel;
};

// Records the selected local cameras into one movie each while the microphones
// record, and keeps their previews live. Publishes its state for the views; every
// failure is a Japanese text in lastError, nothing throws. Main thread; the capture
// threads reach it only through queued calls.
class CameraCaptureEngine final : public QObject
{
    Q_OBJECT
public:
    using RotationSetting = ::RotationSetting;
    using CameraTuning = ::CameraTuning;

    // How long a take's end waits for each camera to finish its file.
    static constexpr std::chrono::milliseconds kStopTimeout { 10000 };

    explicit CameraCaptureEngine(CameraDevices& devices, QObject* parent = nullptr);
    ~CameraCaptureEngine() override;
    CameraCaptureEngine(const CameraCaptureEngine&) = delete;
    CameraCaptureEngine& operator=(const CameraCaptureEngine&) = delete;

    const QList<CameraDeviceInfo>& availableCameras() const { return m_availableCameras; }
    const QStringList& selectedCameraIDs() const { return m_selectedCameraIDs; }
    bool isRecording() const { return m_isRecording; }
    bool isPaused() const { return m_isPaused; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    RotationSetting rotation() const { return m_rotation; }
    const QHash<QString, CameraTuning>& tuning() const { return m_tuning; }
    bool isSessionRunning() const { return m_sessionRunning; }

    void refreshCameras();
    void addCamera(const QString& cameraID);
    void removeCamera(const QString& cameraID);
    void toggleCamera(const QString& cameraID);
    void startSession();
    void stopSession();

    // Each movie goes to folder as prefix + UUID + ".mov"; without a folder, to the
    // private temporary folder.
    void startRecording(
        const QString& folder = {}, const QString& prefix = QStringLiteral("camera-"));
    void pauseRecording();
    void resumeRecording();
    // Stops the cameras one after another, each given the stop time-out to finish its
    // file, so it always completes. Movies in the take's selection order. A camera that
    // runs out of time is stopped on a worker and its movie comes later through
    // movieFinishedLate.
    QFuture<QList<CameraMovie>> stopRecordingAll();
    void setStopTimeout(std::chrono::milliseconds timeout);

    // Stores the global rotation and turns every selected preview.
    void setRotation(RotationSetting rotation);
    void setTuning(const CameraTuning& tuning, const QString& cameraID);
    void applyPreviewRotation(const QString& cameraID);
    void applyPreviewRotationToAll();
    // The camera's own rotation when it has one, else the global one.
    RotationSetting effectiveRotation(const QString& cameraID) const;
    // The clockwise angle its preview is turned by; nothing without a preview.
    std::optional<int> previewAngle(const QString& cameraID) const;

    // Previews: the newest picture of a camera, already turned. Only one view at a time
    // shows a camera: the last one that claimed it.
    bool hasPreview(const QString& cameraID) const;
    QImage previewFrame(const QString& cameraID) const;
    void claimPreview(const QString& cameraID, QObject* view);
    void releasePreview(const QString& cameraID, QObject* view);
    QObject* previewOwner(const QString& cameraID) const;

Q_SIGNALS:
    void availableCamerasChanged();
    void selectedCameraIDsChanged();
    void isRecordingChanged(bool isRecording);
    void isPausedChanged(bool isPaused);
    void lastErrorChanged();
    void rotationChanged();
    void tuningChanged();
    void sessionRunningChanged(bool running);
    void previewFrameChanged(const QString& cameraID);
    void previewOwnerChanged(const QString& cameraID);
    // A movie its take's stop gave up waiting for, finished since.
    void movieFinishedLate(const CameraMovie& movie);

private:
    struct Camera {
        std::shared_ptr<CameraCapture> capture;
        int previewAngle = 0;
        QImage frame;
        QPointer<QObject> owner;
    };
    // One movie of the current take, by a serial of its own, so a callback can never
    // be matched to a later movie of the same camera.
    struct Recording {
        QString cameraID;
        std::weak_ptr<CameraCapture> capture;
        std::optional<QDateTime> startedAt;
        bool finished = false;
        std::optional<QString> file;
    };
    struct StopRun {
        std::shared_ptr<QPromise<QList<CameraMovie>>> promise;
        QList<quint64> order;
        int next = 0;
        std::optional<quint64> waitingFor;
        QList<CameraMovie> movies;
    };

    void onDeviceConnected(const QString& cameraID);
    void onDeviceDisconnected(const QString& cameraID);
    void onRecordingStarted(quint64 serial, const QDateTime& startedAt);
    void onRecordingFinished(quint64 serial, const QString& path, const QString& error);
    void stopNext();
    void onStopTimeout();
    void appendMovie(const Recording& recording);
    void pollPreviews();
    void setLastError(const QString& text);
    void setRecording(bool recording, bool paused);
    void setSessionRunning(bool running);
    // Starts or stops every camera's reader on the session's worker.
    void runOnSessionThread(void (CameraCapture::*step)());
    // Stops one capture on the session's worker (its reader ends and its movie is
    // finished there), starting it again when restart is set.
    void stopOnSessionThread(std::shared_ptr<CameraCapture> capture, bool restart);
    QString nameOf(const QString& cameraID) const;
    CameraTuning tuningOf(const QString& cameraID) const;

    CameraDevices& m_devices;
    QList<CameraDeviceInfo> m_availableCameras;
    QStringList m_selectedCameraIDs;
    bool m_isRecording = false;
    bool m_isPaused = false;
    std::optional<QString> m_lastError;
    RotationSetting m_rotation = RotationSetting::Auto;
    QHash<QString, CameraTuning> m_tuning;

    bool m_sessionRunning = false;
    QHash<QString, Camera> m_cameras;
    QHash<quint64, Recording> m_recordings;
    QHash<quint64, Recording> m_late; // given up on by a stop, still finishing
    QList<quint64> m_takeOrder;
    quint64 m_nextSerial = 1;
    std::optional<StopRun> m_stop;
    QTimer m_stopTimer;
    QTimer m_previewTimer;
    // Starts and stops of the session, one at a time and in order, off the main thread.
    // Outlives the engine when a capture is still finishing as the engine goes.
    QThreadPool* m_sessionPool = nullptr;
};
