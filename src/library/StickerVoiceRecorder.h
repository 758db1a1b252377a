#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class VoiceTakeRecorder;

// Records the user's voice from the default input into "sticker-voice-<UUID>.m4a"
// in the private temporary folder (AAC, 44.1 kHz mono, 128 kbit/s) and keeps a
// level history for the live waveform, one value per 0.033 s meter tick. Every
// start records into a new file; files are never deleted here. Main thread.
class StickerVoiceRecorder final : public QObject
{
    Q_OBJECT
public:
    using RecorderFactory = std::function<std::unique_ptr<VoiceTakeRecorder>()>;

    // Records through MicrophoneTakeRecorder unless another recorder is given.
    explicit StickerVoiceRecorder(RecorderFactory makeRecorder = {}, QObject* parent = nullptr);
    ~StickerVoiceRecorder() override;

    bool isRecording() const { return m_isRecording; }
    double elapsed() const { return m_elapsed; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    const QList<float>& levels() const { return m_levels; }

    // True when recording began; otherwise false with lastError set.
    bool start();
    // The file of the current or last recording; nothing if none was ever started.
    std::optional<QString> stop();
    // The meter tick.
    void updateMeters();

    // A peak in dBFS as a meter level: (dB + 50) / 50 within 0…1.
    static float meterLevel(double peakDb);

Q_SIGNALS:
    void changed();

private:
    RecorderFactory m_makeRecorder;
    std::unique_ptr<VoiceTakeRecorder> m_recorder;
    QTimer* m_timer = nullptr;
    std::optional<QString> m_path;
    bool m_isRecording = false;
    double m_elapsed = 0;
    std::optional<QString> m_lastError;
    QList<float> m_levels;
};
