#pragma once

#include <QList>
#include <QString>

#include <optional>

// One audio input the user can record from; the id is stable across runs.
struct AudioInputDevice {
    quint32 id = 0;
    QString name;
    int channels = 0;
    bool operator==(const AudioInputDevice&) const = default;
};

// Input devices in the system's order; devices without inputs are left out and a
// failing query gives an empty list. Main thread.
QList<AudioInputDevice> listInputDevices();
// The system's default input, when there is one.
std::optional<quint32> defaultInputDeviceID();
