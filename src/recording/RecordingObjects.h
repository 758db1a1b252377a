#pragma once

#include <functional>

class QObject;

class CameraCaptureEngine;
class Defaults;
class LiveTranscriber;
class QuiltraDocument;
class RecordingEngine;
class RemoteCameraBrowser;
struct RecordingServices;

// The shared objects every sheet of the recording screen is given; each choice is
// applied to them (or to the settings) at once. All outlive the sheets.
struct RecordingObjects {
    QuiltraDocument& document;
    RecordingEngine& recorder;
    CameraCaptureEngine& camera;
    LiveTranscriber& liveTranscriber;
    RemoteCameraBrowser& remoteCameras;
    Defaults& defaults;
    const RecordingServices& services;
};

// Calls refresh on receiver whenever any of the shared objects publishes a change a
// sheet shows.
void connectRecordingObjects(
    const RecordingObjects& objects, QObject* receiver, const std::function<void()>& refresh);
