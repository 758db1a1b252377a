/*
 * Connects change signals of the document, cameras, recorder and transcriber to one callback, so a
 * sheet can reread its whole state instead of tracking each change. Settings and services are not
 * connected, so a change to them alone triggers no refresh.
 */
#include "recording/RecordingObjects.h"

#include "camera/CameraCaptureEngine.h"
#include "camera/RemoteCameraBrowser.h"
#include "model/QuiltraDocument.h"
#include "recording/RecordingEngine.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/TranscriptionService.h" // LiveTranscriber.h needs it whole

// Each connection keeps its own copy of refresh and ends when receiver is destroyed, so anything
// refresh captures must live that long. A second call with the same receiver doubles every
// refresh.
void connectRecordingObjects(
    const RecordingObjects& objects, QObject* receiver, const std::function<void()>& refresh)
{
    QObject::connect(&objects.document, &QuiltraDocument::projectChanged, receiver, refresh);
    QObject::connect(
        &objects.camera, &CameraCaptureEngine::availableCamerasChanged, receiver, refresh);
    QObject::connect(
        &objects.camera, &CameraCaptureEngine::selectedCameraIDsChanged, receiver, refresh);
    QObject::connect(&objects.camera, &CameraCaptureEngine::rotationChanged, receiver, refresh);
    QObject::connect(
        &objects.remoteCameras, &RemoteCameraBrowser::connectedPeersChanged, receiver, refresh);
    QObject::connect(
        &objects.recorder, &RecordingEngine::inputDeviceNameChanged, receiver, refresh);
    QObject::connect(
        &objects.recorder, &RecordingEngine::inputChannelCountChanged, receiver, refresh);
    QObject::connect(
        &objects.liveTranscriber, &LiveTranscriber::isEnabledChanged, receiver, refresh);
    QObject::connect(
        &objects.liveTranscriber, &LiveTranscriber::statusTextChanged, receiver, refresh);
}
