#pragma once

#include "model/VideoTrack.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class CameraCaptureEngine;
class Defaults;
class LiveTranscriber;
class QUndoStack;
class QuiltraDocument;
class RecordingEngine;
class RemoteCameraBrowser;
struct CameraMovie;

// Begins and ends the takes of the recording screen: starts the engine, cameras,
// phones and live transcript; at the stop brings the audio (or its safety backup)
// into the project once it decodes, and then each camera movie, one after another (a
// movie that finished late follows). A file that could not enter the project is kept
// in the recovery folder and named in the message.
// Every failure and notice goes to onError. Main thread.
class TakeLifecycle final : public QObject
{
    Q_OBJECT
public:
    struct Context {
        QuiltraDocument& document;
        RecordingEngine& recorder;
        LiveTranscriber& liveTranscriber;
        RemoteCameraBrowser& remoteCameras;
        CameraCaptureEngine& camera;
        Defaults& defaults;
        QString documentPath; // empty while never saved
        std::function<QUndoStack*()> undoStack; // session stack when set, else the window's
        std::function<void(const QString&)> onError;
        // Brings one camera movie in; unset: the document's importVideo.
        std::function<QFuture<VideoTrack>(
            const QString& path, double offset, const QString& name, bool append)>
            importVideo = {};
    };

    explicit TakeLifecycle(Context context, QObject* parent = nullptr);

    const std::optional<QDateTime>& audioStartedAt() const { return m_audioStartedAt; }
    void setDocumentPath(const QString& path) { m_context.documentPath = path; }

    bool isRecording() const;
    void toggleRecording();
    void startRecording();
    void stopAndSave();
    // The work still running after the last stop (audio import, then the movies);
    // finished when there is none.
    QFuture<void> saving() const { return m_saving; }

    // The size in bytes, or nothing when it cannot be read.
    static std::optional<qint64> fileSize(const QString& path);

Q_SIGNALS:
    void savingFinished();

private:
    QFuture<void> importAudio(const QString& mainFile, bool mainUsable, qint64 mainBytes,
        const std::optional<QString>& backup, bool backupUsable, bool cameraRecording,
        const QList<int>& channels);
    QFuture<void> importMovies(
        QList<CameraMovie> movies, std::optional<QDateTime> takeStart, bool appendFirst = false);
    // A movie a camera finished after its take's stop had stopped waiting.
    void importLateMovie(const CameraMovie& movie);
    QUndoStack* undoStack() const;
    void report(const QString& text) const;

    Context m_context;
    std::optional<QDateTime> m_audioStartedAt;
    QFuture<void> m_saving;
};
