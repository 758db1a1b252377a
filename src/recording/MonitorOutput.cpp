#include "recording/MonitorOutput.h"

#include "platform/AudioOutputStream.h"
#include "platform/QuiltraError.h"
#include "platform/SampleRateConverter.h"

#include <cmath>

namespace
{

constexpr qint64 kMaxPush = 4096;

std::unique_ptr<AudioOutputStream> openStream(
    double rate, AudioOutputStream::Render render, void* context)
{
    return std::make_unique<AudioOutputStream>(2, rate, render, context);
}

} // namespace

MonitorOutput::MonitorOutput(double inputRate)
{
    try {
        m_stream = openStream(inputRate, &MonitorOutput::render, this);
    } catch (const QuiltraError&) {
        // The device refused the input's rate: play at a common one and convert.
        for (const double rate : { 48000.0, 44100.0 }) {
            if (rate == inputRate)
                continue;
            try {
                m_stream = openStream(rate, &MonitorOutput::render, this);
                m_converter = std::make_unique<SampleRateConverter>(inputRate, rate, 2);
                break;
            } catch (const QuiltraError&) {
            }
        }
        if (!m_stream)
            throw;
    }
    const double rate = m_stream->sampleRate();
    const qint64 convertedFrames = qint64(std::ceil(kMaxPush * rate / inputRate)) + 64;
    m_converted = AudioBuffer(2, convertedFrames, rate);
    // Four input buffers of slack; beyond that the headphones only get later.
    m_ring = std::make_unique<SampleRing>(2, 4 * convertedFrames);
}

MonitorOutput::~MonitorOutput()
{
    stop();
}

double MonitorOutput::outputRate() const
{
    return m_stream->sampleRate();
}

void MonitorOutput::start()
{
    m_stream->start();
}

void MonitorOutput::stop()
{
    {
        const std::lock_guard lock(m_pushLock);
        m_stopped = true;
    }
    m_stream->stop();
}

void MonitorOutput::push(const float* const* stereo, qint64 frames)
{
    const std::lock_guard lock(m_pushLock);
    if (m_stopped)
        return;
    frames = std::min(frames, kMaxPush);
    if (!m_converter) {
        m_ring->write(stereo, frames);
        return;
    }
    qint64 consumed = 0;
    while (consumed < frames) {
        const float* in[2] = { stereo[0] + consumed, stereo[1] + consumed };
        const SampleRateConverter::Result r = m_converter->process(
            in, frames - consumed, m_converted.channels(), m_converted.frameCapacity());
        m_ring->write(m_converted.channels(), r.produced);
        consumed += r.consumed;
        if (r.consumed == 0 && r.produced == 0)
            break;
    }
}

void MonitorOutput::render(
    void* self, float* const* channels, int channelCount, unsigned long frames)
{
    auto* monitor = static_cast<MonitorOutput*>(self);
    const qint64 got = monitor->m_ring->read(channels, qint64(frames));
    const float volume = monitor->m_volume.load(std::memory_order_relaxed);
    for (int c = 0; c < channelCount; ++c) {
        for (qint64 i = 0; i < got; ++i)
            channels[c][i] *= volume;
        for (qint64 i = got; i < qint64(frames); ++i)
            channels[c][i] = 0.0f;
    }
}
