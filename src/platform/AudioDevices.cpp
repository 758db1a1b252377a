#include "platform/AudioDevices.h"

#include "platform/SoundServer.h"

#include <QRegularExpression>

#include <algorithm>

#include <memory>

#include <alsa/asoundlib.h>
#include <portaudio.h>

namespace
{

constexpr double kServerFallbackRate = 48000.0;

// PortAudio counts its users; each query holds it open for its own duration.
class PortAudioSession final
{
public:
    PortAudioSession()
        : m_ok(Pa_Initialize() == paNoError)
    {
    }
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

struct AlsaPcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};

struct AlsaCaptureFormat {
    unsigned channels = 0;
    std::optional<unsigned> rate; // only when the device has exactly one
};

// PortAudio names a card's device "<card>: <device> (hw:C,D)" and a device of the
// configuration by its own name.
QByteArray alsaPcmName(const QString& portAudioName)
{
    static const QRegularExpression hw(QStringLiteral("\\((hw:\\d+,\\d+)\\)$"));
    const QRegularExpressionMatch m = hw.match(portAudioName);
    return (m.hasMatch() ? m.captured(1) : portAudioName).toUtf8();
}

// The capture format the device itself has, without ALSA's channel and rate
// converters in between.
std::optional<AlsaCaptureFormat> alsaCaptureFormat(const QString& portAudioName)
{
    snd_pcm_t* raw = nullptr;
    if (snd_pcm_open(&raw, alsaPcmName(portAudioName).constData(), SND_PCM_STREAM_CAPTURE,
            SND_PCM_NONBLOCK | SND_PCM_NO_AUTO_CHANNELS | SND_PCM_NO_AUTO_RESAMPLE)
        < 0)
        return std::nullopt;
    std::unique_ptr<snd_pcm_t, AlsaPcmCloser> pcm(raw);
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    if (snd_pcm_hw_params_any(pcm.get(), params) < 0)
        return std::nullopt;
    AlsaCaptureFormat format;
    if (snd_pcm_hw_params_get_channels_max(params, &format.channels) < 0)
        return std::nullopt;
    unsigned low = 0;
    unsigned high = 0;
    int dir = 0;
    if (snd_pcm_hw_params_get_rate_min(params, &low, &dir) == 0
        && snd_pcm_hw_params_get_rate_max(params, &high, &dir) == 0 && low == high && low > 0)
        format.rate = low;
    return format;
}

struct AlsaConfigUnref {
    void operator()(snd_config_t* config) const { snd_config_unref(config); }
};
struct AlsaConfigDelete {
    void operator()(snd_config_t* config) const { snd_config_delete(config); }
};

QByteArray configString(snd_config_t* node, const char* key)
{
    snd_config_t* child = nullptr;
    const char* text = nullptr;
    if (snd_config_search(node, key, &child) == 0 && snd_config_get_string(child, &text) == 0
        && text)
        return QByteArray(text);
    return {};
}

// The sound server's source behind a capture PCM, when the PCM is the server's plugin
// or leads there through plugins that only pass the capture on. An empty name is the
// server's default source.
struct ServerSource {
    QByteArray name;
};

std::optional<ServerSource> serverSource(snd_config_t* top, snd_config_t* pcm, int depth);

std::optional<ServerSource> serverSourceOf(snd_config_t* top, snd_config_t* node, int depth)
{
    if (depth > 8)
        return std::nullopt;
    const char* name = nullptr;
    if (snd_config_get_type(node) != SND_CONFIG_TYPE_STRING)
        return serverSource(top, node, depth);
    if (snd_config_get_string(node, &name) < 0 || !name)
        return std::nullopt;
    snd_config_t* raw = nullptr;
    if (snd_config_search_definition(top, "pcm", name, &raw) < 0)
        return std::nullopt;
    const std::unique_ptr<snd_config_t, AlsaConfigDelete> definition(raw);
    return serverSource(top, definition.get(), depth + 1);
}

std::optional<ServerSource> serverSource(snd_config_t* top, snd_config_t* pcm, int depth)
{
    const QByteArray type = configString(pcm, "type");
    if (type == "pulse")
        return ServerSource { configString(pcm, "device") };
    // PipeWire's own plugin; its server answers for the same default source.
    if (type == "pipewire")
        return ServerSource {};
    snd_config_t* next = nullptr;
    if (type == "asym") {
        snd_config_search(pcm, "capture.pcm", &next);
    } else if (type == "plug" || type == "route" || type == "rate" || type == "linear"
        || type == "lfloat" || type == "softvol" || type == "copy") {
        snd_config_t* slave = nullptr;
        if (snd_config_search(pcm, "slave", &slave) == 0)
            next = slave;
        if (slave && snd_config_get_type(slave) == SND_CONFIG_TYPE_COMPOUND
            && snd_config_search(slave, "pcm", &next) < 0)
            next = nullptr;
    }
    return next ? serverSourceOf(top, next, depth + 1) : std::nullopt;
}

std::optional<ServerSource> alsaServerSource(const QString& portAudioName)
{
    snd_config_t* raw = nullptr;
    if (snd_config_update_ref(&raw) < 0 || !raw)
        return std::nullopt;
    const std::unique_ptr<snd_config_t, AlsaConfigUnref> top(raw);
    const QByteArray name = alsaPcmName(portAudioName);
    snd_config_t* definition = nullptr;
    if (snd_config_search_definition(top.get(), "pcm", name.constData(), &definition) < 0)
        return std::nullopt;
    const std::unique_ptr<snd_config_t, AlsaConfigDelete> owned(definition);
    return serverSource(top.get(), definition, 0);
}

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
    if (d.inputChannels > 0 && d.hostApi == QLatin1String("ALSA") && info->name) {
        const QString pcm = QString::fromUtf8(info->name);
        if (const std::optional<ServerSource> served = alsaServerSource(pcm)) {
            // The server's plugin takes any channel count and rate and up- or
            // down-mixes and resamples to it: only the source's own format
            // records each microphone once, at its own rate.
            if (const auto source = SoundServer::source(served->name)) {
                d.inputChannels = std::min(d.inputChannels, source->channels);
                d.defaultSampleRate = source->sampleRate;
            } else {
                // A server that does not answer (PipeWire without its PulseAudio
                // service): at most stereo at the rate those servers run at.
                d.inputChannels = std::min(d.inputChannels, 2);
                d.defaultSampleRate = kServerFallbackRate;
            }
        } else if (const auto own = alsaCaptureFormat(pcm)) {
            d.inputChannels = std::min(d.inputChannels, int(std::min(own->channels, 4096u)));
            if (own->rate)
                d.defaultSampleRate = *own->rate;
        }
    }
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

std::optional<int> AudioDevices::portAudioIndex(quint32 id)
{
    PortAudioSession session;
    if (!session.ok())
        return std::nullopt;
    const int count = Pa_GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info)
            continue;
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        const QString name = info->name ? QString::fromUtf8(info->name) : QString();
        if (stableId(api && api->name ? QString::fromUtf8(api->name) : QString(), name) == id)
            return i;
    }
    return std::nullopt;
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
