#include "recording/RecordingTap.h"

#include "audio/SampleRing.h"
#include "recording/MonitorOutput.h"
#include "recording/RecordingTake.h"
#include "recording/WakeSignal.h"

#include <cmath>
#include <span>

#include <time.h>

namespace
{

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::span<const ChannelStrip> spanOf(const QList<ChannelStrip>& strips)
{
    return { strips.constData(), size_t(strips.size()) };
}

struct Level {
    float rms = 0;
    float peak = 0;
};

Level levelOf(const float* samples, qint64 frames)
{
    double sum = 0;
    float peak = 0;
    for (qint64 i = 0; i < frames; ++i) {
        sum += double(samples[i]) * samples[i];
        peak = std::max(peak, std::fabs(samples[i]));
    }
    return { frames > 0 ? float(std::sqrt(sum / double(frames))) : 0.0f, peak };
}

} // namespace

RecordingTap::RecordingTap(int channelCount, double sampleRate, Listener listener)
    : m_channels(channelCount)
    , m_rate(sampleRate)
    , m_listener(std::move(listener))
    , m_providers(Providers {})
    , m_callback(BufferCallback {})
    , m_mix(2, kScratchFrames, sampleRate)
    , m_mono(1, kScratchFrames, sampleRate)
    , m_monitorOut(2, kScratchFrames, sampleRate)
    , m_input(channelCount, kBufferFrames, sampleRate)
{
    m_meterMixer.reserve(channelCount, kScratchFrames);
    m_monitorMixer.reserve(channelCount, kScratchFrames);
}

RecordingTap::~RecordingTap()
{
    stop();
}

void RecordingTap::setProviders(StripsProvider strips, MasterProvider master)
{
    m_providers.publish(Providers { std::move(strips), std::move(master) });
}

void RecordingTap::setBufferCallback(BufferCallback callback)
{
    m_callback.publish(std::move(callback));
}

void RecordingTap::setMonitor(MonitorOutput* monitor, MonitorSelection selection)
{
    const std::lock_guard lock(m_monitorLock);
    m_monitor = monitor;
    if (!(selection == m_monitorSelection) || !monitor)
        ++m_monitorGeneration;
    m_monitorSelection = selection;
}

void RecordingTap::run(SampleRing& ring, WakeSignal& dataReady, WakeSignal& spaceFreed,
    std::function<int()> lostInput, std::function<bool()> ended)
{
    stop();
    m_stopping.store(false);
    m_dataReady = &dataReady;
    m_thread = std::thread([this, &ring, &dataReady, &spaceFreed, lostInput, ended] {
        const double cpuStart = threadCpuSeconds();
        int lost = lostInput ? lostInput() : 0;
        bool drained = false;
        while (!m_stopping.load(std::memory_order_acquire)) {
            const std::uint32_t ticket = dataReady.ticket();
            if (ring.readable() < kBufferFrames) {
                // Read after the flag: the input's last frames are in the ring by then.
                if (!drained && ended && ended()) {
                    if (const qint64 rest = ring.read(m_input.channels(), kBufferFrames);
                        rest > 0) {
                        m_input.setFrameLength(rest);
                        process(m_input);
                    }
                    drained = ring.readable() == 0;
                    if (drained && m_listener.inputEnded)
                        m_listener.inputEnded();
                    continue;
                }
                dataReady.wait(ticket);
                continue;
            }
            ring.read(m_input.channels(), kBufferFrames);
            spaceFreed.notify();
            if (lostInput && lostInput() != lost) {
                lost = lostInput();
                m_inputLost = true;
            }
            m_input.setFrameLength(kBufferFrames);
            process(m_input);
            m_cpuSeconds.store(threadCpuSeconds() - cpuStart, std::memory_order_relaxed);
        }
        m_cpuSeconds.store(threadCpuSeconds() - cpuStart);
    });
}

void RecordingTap::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping.store(true, std::memory_order_release);
    m_dataReady->notify();
    m_thread.join();
}

void RecordingTap::process(const AudioBuffer& input)
{
    const qint64 frames = input.frameLength();
    const std::shared_ptr<const Providers> providers = m_providers.load();
    const QList<ChannelStrip> strips = providers->strips
        ? providers->strips().value_or(QList<ChannelStrip>())
        : QList<ChannelStrip>();
    const float master = providers->master ? float(providers->master()) : 1.0f;

    // 1. The stereo mix, for the backup, stereoMix takes and the mix meter.
    const bool mixReady = frames > 0 && frames <= m_mix.frameCapacity();
    if (mixReady) {
        m_meterMixer.mixChannels(input, m_mix, frames, spanOf(strips), {}, master);
        m_mix.setFrameLength(frames);
    }

    // 2. and 3. The take's files, then the per-buffer callback.
    const std::shared_ptr<RecordingTake> take = m_take.load();
    const bool recording = take && !take->paused.load(std::memory_order_acquire);
    if (recording) {
        writeTake(*take, input, mixReady, take);
        m_inputLost = false;
        const double time = double(take->recordedFrames.load(std::memory_order_relaxed)) / m_rate;
        take->recordedFrames.fetch_add(frames, std::memory_order_relaxed);
        const std::shared_ptr<const BufferCallback> callback = m_callback.load();
        if (*callback)
            (*callback)(input.channels(), input.channelCount(), frames, time);
    }

    // 4. Headphones and meters.
    feedMonitor(input, strips, master);
    publishMeters(input, strips, mixReady, recording, take.get());
    if (!recording)
        m_inputLost = false;
}

void RecordingTap::writeTake(RecordingTake& take, const AudioBuffer& input, bool mixReady,
    const std::shared_ptr<RecordingTake>& shared)
{
    const qint64 frames = input.frameLength();
    const float* const* main = nullptr;
    switch (take.plan().mode) {
    case RecordingChannelMode::all:
        main = input.channels();
        break;
    case RecordingChannelMode::micsOnly: {
        AudioBuffer& scratch = take.selectionScratch();
        if (scratch.isEmpty() || scratch.frameCapacity() < frames)
            break;
        const QList<int>& active = take.plan().activeRecordChannels;
        for (int i = 0; i < active.size(); ++i) {
            const int c = active[i];
            if (i < scratch.channelCount() && c < input.channelCount())
                std::copy_n(input.channel(c), frames, scratch.channel(i));
        }
        scratch.setFrameLength(frames);
        main = scratch.channels();
        break;
    }
    case RecordingChannelMode::stereoMix:
        if (mixReady)
            main = m_mix.channels();
        break;
    }
    const RecordingTake::MainWrite written
        = take.write(main, mixReady ? m_mix.channels() : nullptr, frames);
    // Input the device lost is missing from the file as surely as a failed write.
    const bool failed = written == RecordingTake::MainWrite::failed || m_inputLost;
    if (failed && take.writeFailures.fetch_add(1, std::memory_order_relaxed) == 0
        && m_listener.firstWriteFailure)
        m_listener.firstWriteFailure(shared);
}

void RecordingTap::feedMonitor(
    const AudioBuffer& input, const QList<ChannelStrip>& strips, float master)
{
    const std::lock_guard lock(m_monitorLock);
    if (!m_monitor || m_monitorSelection.isOff())
        return;
    // Every change of selection starts from a fresh EQ memory.
    if (m_monitorMixerGeneration != m_monitorGeneration) {
        m_monitorMixer = AudioMixer();
        m_monitorMixer.reserve(m_channels, kScratchFrames);
        m_monitorMixerGeneration = m_monitorGeneration;
    }
    if (const AudioBuffer* out = renderMonitor(input, strips, master, m_monitorSelection))
        m_monitor->push(out->channels(), out->frameLength());
}

const AudioBuffer* RecordingTap::renderMonitor(const AudioBuffer& input,
    const QList<ChannelStrip>& strips, float master, MonitorSelection selection)
{
    const qint64 frames = input.frameLength();
    if (selection.isOff() || frames <= 0 || frames > m_monitorOut.frameCapacity())
        return nullptr;
    if (selection.isMix()) {
        m_monitorMixer.mixChannels(input, m_monitorOut, frames, spanOf(strips), {}, master);
    } else {
        const int c = selection.channel();
        if (c >= input.channelCount())
            return nullptr; // silence for a channel the input does not have
        // The channel's own strip, centred and always heard; no master gain.
        ChannelStrip strip;
        if (c < strips.size())
            strip = strips[c];
        else
            strip.name = QStringLiteral("CH %1").arg(c + 1);
        strip.index = 0;
        strip.pan = 0;
        strip.isMuted = false;
        strip.isSolo = false;
        std::copy_n(input.channel(c), frames, m_mono.channel(0));
        m_mono.setFrameLength(frames);
        m_monitorMixer.mixChannels(m_mono, m_monitorOut, frames, { &strip, 1 }, {}, 1.0f);
    }
    m_monitorOut.setFrameLength(frames);
    return &m_monitorOut;
}

void RecordingTap::publishMeters(const AudioBuffer& input, const QList<ChannelStrip>& strips,
    bool mixReady, bool recording, const RecordingTake* take)
{
    if (!m_listener.meters)
        return;
    const qint64 frames = input.frameLength();
    MeterReading reading;
    reading.recording = recording;
    reading.takeSerial = take ? take->serial() : 0;
    reading.rms.resize(input.channelCount());
    reading.peaks.resize(input.channelCount());
    for (int i = 0; i < input.channelCount(); ++i) {
        Level level = levelOf(input.channel(i), frames);
        if (i < strips.size()) {
            // Mute, solo, pan and EQ leave the meters alone; trim and gain do not.
            const float scale = float(strips[i].trim * strips[i].gain);
            level.rms *= scale;
            level.peak *= scale;
        }
        reading.rms[i] = level.rms;
        reading.peaks[i] = level.peak;
    }
    if (mixReady) {
        const Level left = levelOf(m_mix.channel(0), frames);
        const Level right = levelOf(m_mix.channel(1), frames);
        reading.mixRms = std::max(left.rms, right.rms);
        reading.mixPeak = std::max(left.peak, right.peak);
    }
    m_listener.meters(std::move(reading));
}
