#include "platform/AudioDevices.h"

#include <portaudio.h>

namespace {

// PortAudio counts its users; each query holds it open for its own duration.
class PortAudioSession final {
public:
    PortAudioSession() : m_ok(Pa_Initialize() == paNoError) {}
    ~PortAudioSession()
    {
        if (m_ok)
            Pa_Terminate();
    }
    PortAudioSession(const PortAudioSession&) = delete;
    PortAudioSession& operator=(const PortAudioSession&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

AudioDeviceInfo describe(int index, const PaDeviceInfo* info)
{
    AudioDeviceInfo d;
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    d.hostApi = api && api->name ? QString::fromUtf8(api->name) : QString();
    d.name = info->name ? QString::fromUtf8(info->name) : QString();
    d.id = AudioDevices::stableId(d.hostApi, d.name);
    if (d.name.isEmpty())
        d.name = QStringLiteral("Device %1").arg(d.id);
    d.inputChannels = info->maxInputChannels;
    d.outputChannels = info->maxOutputChannels;
    d.defaultSampleRate = info->defaultSampleRate;
    d.portAudioIndex = index;
    return d;
}

} // namespace

quint32 AudioDevices::stableId(const QString& hostApi, const QString& name)
{
    // FNV-1a: the same name gives the same id on every run and machine.
    quint32 hash = 2166136261u;
    const QByteArray key = hostApi.toUtf8() + '\n' + name.toUtf8();
    for (const char ch : key) {
        hash ^= quint8(ch);
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : hash;
}

QList<AudioDeviceInfo> AudioDevices::inputDevices()
{
    QList<AudioDeviceInfo> list;
    PortAudioSession session;
    if (!session.ok())
        return list;
    const int count = Pa_GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info || info->maxInputChannels < 1)
            continue;
        list.append(describe(i, info));
    }
    return list;
}

std::optional<quint32> AudioDevices::defaultInputDeviceId()
{
    PortAudioSession session;
    if (!session.ok())
        return std::nullopt;
    const PaDeviceIndex index = Pa_GetDefaultInputDevice();
    if (index == paNoDevice)
        return std::nullopt;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (!info || info->maxInputChannels < 1)
        return std::nullopt;
    return describe(index, info).id;
}
