#pragma once

#include "RecordingTestSupport.h"

#include "camera/CameraCaptureEngine.h"
#include "camera/RemoteCameraBrowser.h"
#include "model/QuiltraDocument.h"
#include "platform/CameraDevices.h"
#include "platform/Defaults.h"
#include "recording/RecordingEngine.h"
#include "recording/TakeLifecycle.h"
#include "recording/TakePlan.h"
#include "support/AudioDeviceFixtures.h"
#include "support/LoopbackServiceBrowser.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/TranscriptionService.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QUndoStack>

#include <memory>

// The objects of one editor window around a take: a saved package, its document and
// undo stack, the recording engine on the test ALSA devices, a live transcriber, the
// remote camera link over loopback discovery and a camera engine on the test cameras.
namespace recordingscreentest
{

inline void useTestCameras()
{
    qputenv("QUILTRA_TEST_CAMERAS", "a|テストカメラ A|size=320x240;b|テストカメラ B|size=320x240");
}

// A writer factory whose main file follows the script while the safety backup is a
// real file, or follows the script too.
inline TakeFileWriter::Factory mainScripted(
    std::shared_ptr<ScriptedWriter::Script> script, bool realBackup)
{
    const TakeFileWriter::Factory files = TakeFileWriter::fileFactory();
    const TakeFileWriter::Factory scripted = ScriptedWriter::factory(script);
    return [files, scripted, realBackup](const QString& path, const AudioFileFormat& format) {
        if (realBackup && path.endsWith(QLatin1String(".safety.wav")))
            return files(path, format);
        return scripted(path, format);
    };
}

struct Window {
    QTemporaryDir dir;
    QString packagePath;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<QuiltraDocument> document;
    QUndoStack undo;
    std::unique_ptr<RecordingEngine> recorder;
    std::unique_ptr<LiveTranscriber> live;
    std::unique_ptr<LoopbackServiceBrowser> services;
    std::unique_ptr<RemoteCameraBrowser> remote;
    std::unique_ptr<CameraDevices> devices;
    std::unique_ptr<CameraCaptureEngine> camera;
    QStringList messages;

    explicit Window(bool saved = true)
    {
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("defaults.json")));
        document = std::make_unique<QuiltraDocument>();
        if (saved) {
            packagePath = dir.filePath(QStringLiteral("Show.quiltra"));
            document->save(packagePath);
        }
        recorder = std::make_unique<RecordingEngine>(*defaults);
        recorder->refreshDevices();
        recorder->refreshInputInfo();
        live = std::make_unique<LiveTranscriber>();
        services = std::make_unique<LoopbackServiceBrowser>();
        remote = std::make_unique<RemoteCameraBrowser>(*services);
        devices = std::make_unique<CameraDevices>();
        camera = std::make_unique<CameraCaptureEngine>(*devices);
        camera->refreshCameras();
    }

    ~Window()
    {
        if (recorder->isRecording())
            recorder->stop();
        recorder->stopInput();
    }

    TakeLifecycle::Context context()
    {
        return { *document, *recorder, *live, *remote, *camera, *defaults, packagePath,
            [this] { return &undo; }, [this](const QString& text) { messages.append(text); } };
    }

    // Files left in the take folder.
    static QStringList takeFiles() { return QDir(TakePlan::takeFolder()).entryList(QDir::Files); }
};

} // namespace recordingscreentest
