#include "recording/RecordingInput.h"

#include "platform/PortAudioStream.h"

#include <cmath>

// A whole number of the stream's periods.
static_assert(RecordingInput::kReadFrames % PortAudioStream::kBlockingPeriod == 0);

RecordingInput::RecordingInput(CaptureSource::Opener opener)
    : m_opener(std::move(opener))
{
}

RecordingInput::~RecordingInput()
{
    stop();
}

void RecordingInput::start(quint32 deviceId, int channelCount, double sampleRate)
{
    stop();
    m_stream = m_opener(deviceId, channelCount, sampleRate);
    m_ring
        = std::make_unique<SampleRing>(channelCount, qint64(std::ceil(sampleRate * kRingSeconds)));
    m_block = AudioBuffer(channelCount, kReadFrames, sampleRate);
    m_planes.assign(size_t(channelCount), nullptr);
    m_stopping.store(false);
    m_overflows.store(0);
    m_failed.store(false);
    m_ended.store(false);
    m_thread = std::thread([this] { capture(); });
}

void RecordingInput::stop()
{
    if (m_thread.joinable()) {
        requestStop();
        m_thread.join();
    }
    m_stream.reset();
}

void RecordingInput::requestStop()
{
    m_stopping.store(true, std::memory_order_release);
    m_spaceFreed.notify();
}

void RecordingInput::capture()
{
    struct Ended {
        std::atomic<bool>& flag;
        ~Ended() { flag.store(true); }
    } ended { m_ended };
    while (!m_stopping.load(std::memory_order_acquire)) {
        const AudioInputStream::ReadResult result = m_stream->read(m_block.channels(), kReadFrames);
        if (result == AudioInputStream::ReadResult::failed) {
            // Released after every frame before it went into the ring.
            m_failed.store(true, std::memory_order_release);
            m_dataReady.notify();
            return;
        }
        if (result == AudioInputStream::ReadResult::overflowed)
            m_overflows.fetch_add(1, std::memory_order_relaxed);
        qint64 done = 0;
        while (done < kReadFrames && !m_stopping.load(std::memory_order_acquire)) {
            const std::uint32_t ticket = m_spaceFreed.ticket();
            for (int c = 0; c < m_block.channelCount(); ++c)
                m_planes[size_t(c)] = m_block.channel(c) + done;
            const qint64 put = m_ring->write(m_planes.data(), kReadFrames - done);
            done += put;
            if (put > 0)
                m_dataReady.notify();
            else
                m_spaceFreed.wait(ticket);
        }
    }
}
