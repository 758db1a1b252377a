#include "library/StickerVoiceRecorder.h"

#include "audio/MicrophoneTakeRecorder.h"
#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kMeterIntervalMs = 33;
} // namespace

StickerVoiceRecorder::StickerVoiceRecorder(RecorderFactory makeRecorder, QObject* parent)
    : QObject(parent)
    , m_makeRecorder(std::move(makeRecorder))
    , m_timer(new QTimer(this))
{
    if (!m_makeRecorder)
        m_makeRecorder = [] { return std::make_unique<MicrophoneTakeRecorder>(); };
    m_timer->setInterval(kMeterIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &StickerVoiceRecorder::updateMeters);
}

StickerVoiceRecorder::~StickerVoiceRecorder()
{
    if (m_recorder)
        m_recorder->stop();
}

float StickerVoiceRecorder::meterLevel(double peakDb)
{
    if (std::isnan(peakDb))
        return 0.0f;
    return float(std::clamp((peakDb + 50.0) / 50.0, 0.0, 1.0));
}

bool StickerVoiceRecorder::start()
{
    if (m_isRecording)
        stop();
    std::unique_ptr<VoiceTakeRecorder> recorder;
    QString path;
    try {
        path = AppPaths::tempFile(QStringLiteral("sticker-voice-"), QStringLiteral(".m4a"));
        recorder = m_makeRecorder();
        recorder->start(path);
    } catch (const QuiltraError& error) {
        m_lastError = QStringLiteral("録音を開始できませんでした: ") + error.message();
        Q_EMIT changed();
        return false;
    }
    m_recorder = std::move(recorder);
    m_path = path;
    m_isRecording = true;
    m_elapsed = 0;
    m_levels.clear();
    m_timer->start();
    Q_EMIT changed();
    return true;
}

std::optional<QString> StickerVoiceRecorder::stop()
{
    m_timer->stop();
    if (m_recorder) {
        m_recorder->stop();
        m_recorder.reset();
    }
    if (m_isRecording) {
        m_isRecording = false;
        Q_EMIT changed();
    }
    return m_path;
}

void StickerVoiceRecorder::updateMeters()
{
    if (!m_recorder)
        return;
    m_elapsed = m_recorder->currentTime();
    m_levels.append(meterLevel(m_recorder->peakPower()));
    Q_EMIT changed();
}
