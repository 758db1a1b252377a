#include "recording/RecordingTake.h"

#include "platform/QuiltraError.h"

namespace
{

constexpr qint64 kScratchFrames = 16384;
std::atomic<quint64> g_nextSerial { 1 };

} // namespace

RecordingTake::RecordingTake(
    TakePlan plan, std::unique_ptr<TakeFileWriter> main, std::unique_ptr<TakeFileWriter> backup)
    : m_plan(std::move(plan))
    , m_serial(g_nextSerial.fetch_add(1))
    , m_main(std::move(main))
    , m_backup(std::move(backup))
    , m_headerInterval(std::max<qint64>(1, qint64(m_plan.mainFormat.sampleRate / 2)))
{
    if (m_plan.mode == RecordingChannelMode::micsOnly)
        m_selection = AudioBuffer(
            m_plan.mainFormat.channelCount, kScratchFrames, m_plan.mainFormat.sampleRate);
}

RecordingTake::~RecordingTake()
{
    close();
}

RecordingTake::MainWrite RecordingTake::write(
    const float* const* main, const float* const* mix, qint64 frames)
{
    const std::lock_guard lock(m_lock);
    if (m_closed)
        return MainWrite::skipped;
    MainWrite result = MainWrite::skipped;
    if (main) {
        try {
            m_main->write(main, frames);
            result = MainWrite::written;
        } catch (const QuiltraError&) {
            result = MainWrite::failed;
        }
    }
    if (mix && m_backup) {
        try {
            m_backup->write(mix, frames);
        } catch (const QuiltraError&) {
        }
    }
    m_sinceHeader += frames;
    if (m_sinceHeader >= m_headerInterval) {
        m_sinceHeader = 0;
        try {
            m_main->updateHeader();
        } catch (const QuiltraError&) {
            if (result != MainWrite::skipped)
                result = MainWrite::failed;
        }
        if (m_backup) {
            try {
                m_backup->updateHeader();
            } catch (const QuiltraError&) {
            }
        }
    }
    return result;
}

bool RecordingTake::close()
{
    const std::lock_guard lock(m_lock);
    if (m_closed)
        return true;
    m_closed = true;
    bool ok = true;
    try {
        m_main->close();
    } catch (const QuiltraError&) {
        ok = false;
    }
    if (m_backup) {
        try {
            m_backup->close();
        } catch (const QuiltraError&) {
        }
    }
    return ok;
}
