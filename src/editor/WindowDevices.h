#pragma once

#include <QObject>

// The window's recorder and remote-camera browser as the editor drives them. Their
// engines live in libraries of their own; the app hands each window a link to a new
// engine through EditorFactories. A window given none never records and offers no
// clips. Main thread.
class RecorderLink : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isRecording() const { return false; }
    // Meters and monitoring on; nothing when the input has no format.
    virtual void startInput() { }
    // Refused by the engine while a take runs.
    virtual void stopInput() { }
    virtual void refreshDevices() { }

Q_SIGNALS:
    void isRecordingChanged();
};

class CameraLink : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Clips offered by every connected phone.
    virtual int availableClipCount() const { return 0; }

Q_SIGNALS:
    void availableClipsChanged();
};
