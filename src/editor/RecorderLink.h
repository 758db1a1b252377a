#pragma once

#include <QObject>

// The window's recorder as the editor drives it: whether a take runs, and the input
// side. The app hands each window a link to a new recording engine through
// ProjectViewModel::Factories; a window given none never records. Main thread.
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
