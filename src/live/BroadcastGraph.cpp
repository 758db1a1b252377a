#include "live/BroadcastGraph.h"

#include "live/AudioEncoderPipe.h"

#include "platform/AudioDevices.h"
#include "recording/RecordingInput.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace
{

// Blocks posted to the main thread and not yet written, before the worker waits.
constexpr int kMaxInFlight = 8;

// How far the broadcast may run ahead of the wall clock. A real device never does; an
// input without a clock of its own would otherwise be sent as fast as it reads.
constexpr double kLeadSeconds = 0.25;

using Clock = std::chrono::steady_clock;

void retire(std::unique_ptr<RecordingInput> capture)
{
    // A device that delivers has its read back within a period; one that stalled holds
    // it for as long as it stalls. The broadcast ends without waiting for that: the
    // device is closed on this thread once its read returned.
    capture->requestStop();
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(250);
    while (!capture->hasStopped() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (capture->hasStopped()) {
        capture->stop();
        return;
    }
    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(200);
    QObject::connect(poll, &QTimer::timeout, poll,
        [poll, input = std::shared_ptr<RecordingInput>(std::move(capture))] {
            if (!input->hasStopped())
                return;
            input->stop();
            poll->deleteLater();
        });
    poll->start();
}

} // namespace

std::optional<BroadcastGraph::InputFormat> BroadcastGraph::defaultInputFormat()
{
    const std::optional<quint32> id = AudioDevices::defaultInputDeviceId();
    if (!id)
        return std::nullopt;
    for (const AudioDeviceInfo& device : AudioDevices::inputDevices()) {
        if (device.id == *id && device.inputChannels > 0 && device.defaultSampleRate > 0)
            return InputFormat { device.inputChannels, device.defaultSampleRate };
    }
    return std::nullopt;
}

BroadcastGraph::BroadcastGraph(InputFormat input, BlockHandler onBlock, QObject* parent)
    : QObject(parent)
    , m_input(input)
    , m_onBlock(std::move(onBlock))
    , m_pipe(std::make_unique<AudioEncoderPipe>(input.sampleRate))
    , m_block(input.channels, kBlockFrames, input.sampleRate)
    , m_mix(size_t(kBlockFrames))
{
    m_plan.publish({});
}

BroadcastGraph::~BroadcastGraph()
{
    stop();
}

void BroadcastGraph::start()
{
    stop();
    // The stream waits seconds in the server and the listeners' buffers anyway.
    auto capture = std::make_unique<RecordingInput>(PortAudioStream::Latency::relaxed);
    capture->start(0, m_input.channels, m_input.sampleRate);
    m_capture = std::move(capture);
    m_stopping.store(false);
    m_worker = std::thread([this] { work(); });
}

void BroadcastGraph::stop()
{
    if (m_worker.joinable()) {
        m_stopping.store(true, std::memory_order_release);
        m_drained.notify();
        m_capture->dataReady().notify();
        m_worker.join();
    }
    if (m_capture)
        retire(std::move(m_capture));
}

int BroadcastGraph::overflows() const
{
    return m_capture ? m_capture->overflows() : 0;
}

void BroadcastGraph::schedule(std::shared_ptr<const std::vector<float>> samples)
{
    if (!samples || samples->empty())
        return;
    // The block being mixed now may already have read the plan.
    const qint64 now = m_position.load() + kBlockFrames;
    m_clips.removeIf([now](const Clip& clip) { return clip.end() <= now; });
    Clip clip { std::move(samples), std::max(now, m_scheduledEnd) };
    m_scheduledEnd = clip.end();
    m_clips.append(clip);
    m_plan.publish(m_clips);
}

void BroadcastGraph::setBacklog(qint64 bytes)
{
    const qint64 before = m_backlog.exchange(bytes);
    if (bytes < before)
        m_drained.notify();
}

void BroadcastGraph::work()
{
    SampleRing& ring = m_capture->ring();
    WakeSignal& dataReady = m_capture->dataReady();
    // About a second of the stream.
    const qint64 backlogLimit = AudioEncoderPipe::kBitRate / 8;
    const Clock::time_point begin = Clock::now();
    while (!m_stopping.load(std::memory_order_acquire)) {
        const Clock::time_point due = begin
            + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                double(m_position.load()) / m_input.sampleRate - kLeadSeconds));
        if (Clock::now() < due) {
            std::this_thread::sleep_for(
                std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(20)));
            continue;
        }
        const std::uint32_t drained = m_drained.ticket();
        if (m_inFlight.load() >= kMaxInFlight || m_backlog.load() > backlogLimit) {
            m_drained.wait(drained);
            continue;
        }
        const std::uint32_t ready = dataReady.ticket();
        if (ring.readable() < kBlockFrames) {
            dataReady.wait(ready);
            continue;
        }
        ring.read(m_block.channels(), kBlockFrames);
        m_capture->spaceFreed().notify();
        mixBlock();
        const float level = AudioEncoderPipe::level(m_mix.data(), kBlockFrames);
        m_pipe->encode(m_mix.data(), kBlockFrames, m_frames);
        m_inFlight.fetch_add(1);
        QMetaObject::invokeMethod(
            this, [this, level, frames = m_frames] { deliver(level, frames); },
            Qt::QueuedConnection);
    }
}

void BroadcastGraph::mixBlock()
{
    std::copy_n(m_block.channel(0), kBlockFrames, m_mix.data());
    const qint64 from = m_position.load();
    const qint64 to = from + kBlockFrames;
    const std::shared_ptr<const QList<Clip>> plan = m_plan.load();
    for (const Clip& clip : *plan) {
        const qint64 begin = std::max(from, clip.start);
        const qint64 end = std::min(to, clip.end());
        const float* source = clip.samples->data();
        for (qint64 f = begin; f < end; ++f)
            m_mix[size_t(f - from)] += source[f - clip.start];
    }
    m_position.store(to);
}

void BroadcastGraph::deliver(float level, const QByteArray& frames)
{
    m_inFlight.fetch_sub(1);
    m_drained.notify();
    if (m_worker.joinable() && !m_stopping.load())
        m_onBlock(level, frames);
}
