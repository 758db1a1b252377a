/*
 * Copies the platform layer's input devices into the app's own type and passes on the default
 * input's id.
 */
#include "audio/InputDevices.h"

#include "platform/AudioDevices.h"

QList<AudioInputDevice> listInputDevices()
{
    QList<AudioInputDevice> list;
    for (const AudioDeviceInfo& d : AudioDevices::inputDevices())
        list.append({d.id, d.name, d.inputChannels});
    return list;
}

std::optional<quint32> defaultInputDeviceID()
{
    return AudioDevices::defaultInputDeviceId();
}
