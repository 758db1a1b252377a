#include "recording/RecordingInput.h"

#include "platform/PortAudioStream.h"

#include <cmath>

// Whole numbers of the stream's periods. ALSA's file-fed test devices drop frames
// under some pairings of period, read and buffer (a read of one period does), and
// keep every frame under these two: tst_RecordingInput checks both.
static_assert(RecordingInput::kReadFrames % PortAudioStream::kBlockingPeriod == 0);
static_assert(RecordingInput::kRelaxedReadFrames % PortAudioStream::kRelaxedPeriod == 0);

RecordingInput::RecordingInput(PortAudioStream::Latency latency)
    : m_opener(CaptureSource::deviceOpener(latency))
    , m_readFrames(latency == PortAudioStream::Latency::relaxed ? kRelaxedReadFrames : kReadFrames)
{
}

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
    m_block = AudioBuffer(channelCount, m_readFrames, sampleRate);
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
        const AudioInputStream::ReadResult result
            = m_stream->read(m_block.channels(), m_readFrames);
        if (result == AudioInputStream::ReadResult::failed) {
            // Released after every frame before it went into the ring.
            m_failed.store(true, std::memory_order_release);
            m_dataReady.notify();
            return;
        }
        if (result == AudioInputStream::ReadResult::overflowed)
            m_overflows.fetch_add(1, std::memory_order_relaxed);
        qint64 done = 0;
        while (done < m_readFrames && !m_stopping.load(std::memory_order_acquire)) {
            const std::uint32_t ticket = m_spaceFreed.ticket();
            for (int c = 0; c < m_block.channelCount(); ++c)
                m_planes[size_t(c)] = m_block.channel(c) + done;
            const qint64 put = m_ring->write(m_planes.data(), m_readFrames - done);
            done += put;
            if (put > 0)
                m_dataReady.notify();
            else
                m_spaceFreed.wait(ticket);
        }
    }
}
