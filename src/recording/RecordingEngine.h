#pragma once

#include "audio/InputDevices.h"
#include "recording/CaptureSource.h"
#include "recording/MonitorSelection.h"
#include "recording/RecordingSettings.h"
#include "recording/RecordingTap.h"
#include "recording/TakeFileWriter.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class Defaults;
class MonitorOutput;
class RecordingInput;
class RecordingTake;

// The multi-channel recorder of one editor window: the input device, takes (main
// file and stereo safety backup) with their write health, meters, live waveforms
// and the headphone monitor. A capture thread reads the device into a ring; a
// writer thread does the per-buffer work; every published value changes on the
// main thread, where the engine lives.
class RecordingEngine final : public QObject
{
    Q_OBJECT
public:
    using StripsProvider = RecordingTap::StripsProvider;
    using MasterProvider = RecordingTap::MasterProvider;
    using BufferCallback = RecordingTap::BufferCallback;
    // Seconds on a steady clock; tests put in their own.
    using Clock = std::function<double()>;

    static constexpr double kTimerInterval = 0.25;
    static constexpr double kWaveformSeconds = 90.0;
    static constexpr qint64 kMinimumHealthyBytes = 8192;

    explicit RecordingEngine(Defaults& defaults, QObject* parent = nullptr);
    ~RecordingEngine() override;

    void setClock(Clock clock);
    void setWriterFactory(TakeFileWriter::Factory factory);
    // How inputs are opened (real devices unless a test puts in its own).
    void setInputOpener(CaptureSource::Opener opener);

    bool isRecording() const { return m_isRecording; }
    bool isPaused() const { return m_isPaused; }
    bool isMonitoring() const { return m_isMonitoring; }
    // The input device stopped delivering (unplugged) and was not started again
    // since. A take open at the time keeps what came before; startInput() outside
    // a take tries the device again.
    bool hasInputFailed() const { return m_inputFailed; }
    bool audioWriteHealthy() const { return m_audioWriteHealthy; }
    int writeFailureCount() const;
    int inputChannelCount() const { return m_inputChannelCount; }
    double inputSampleRate() const { return m_inputSampleRate; }
    const QString& inputDeviceName() const { return m_inputDeviceName; }
    float level() const { return m_level; }
    const QList<float>& channelLevels() const { return m_channelLevels; }
    double elapsed() const { return m_elapsed; }
    float mixLevel() const { return m_mixLevel; }
    const QList<QList<float>>& liveWaveforms() const { return m_liveWaveforms; }
    const QList<float>& mixWaveform() const { return m_mixWaveform; }
    double waveformPointsPerSecond() const { return m_waveformPointsPerSecond; }
    MonitorSelection monitor() const { return m_monitor; }
    double monitorVolume() const { return m_monitorVolume; }
    // True while the headphone output runs.
    bool isMonitorRunning() const { return m_monitorOutput != nullptr; }
    const QList<AudioInputDevice>& availableDevices() const { return m_availableDevices; }
    quint32 selectedDeviceID() const { return m_selectedDeviceID; }
    RecordingChannelMode recordMode() const { return m_recordMode; }
    const QList<int>& activeRecordChannels() const { return m_activeRecordChannels; }
    const std::optional<QString>& currentFileURL() const { return m_currentFileURL; }
    const std::optional<QString>& backupFileURL() const { return m_backupFileURL; }
    qint64 recordedFrames() const;

    // The editor window lends the project's strips and master gain; both are
    // called on the writer thread for every buffer, so they must be quick and safe
    // there (read a SnapshotSlot the main thread keeps up to date).
    void setStripsProvider(StripsProvider provider);
    void setMasterProvider(MasterProvider provider);
    // Called on the writer thread for every buffer of the running take, after it
    // was written.
    void setOnRecordingBuffer(BufferCallback callback);

    void setMonitor(MonitorSelection selection);
    void setMonitorVolume(double volume);

    void refreshDevices();
    void refreshInputInfo();
    void startInput();
    void stopInput();
    // Makes the device of this id the input, restarting a live input on it. Throws
    // QuiltraError when the device is gone or refuses; the selection then stays.
    // Refused (does nothing) for id 0 and while a take is open.
    void setInputDevice(quint32 id);

    // Opens a take in folder: throws QuiltraError (code 1) without a usable input
    // and the file errors when the folder or main file cannot be made.
    void start(const QString& folder, const QString& fileName);
    void pause();
    void resume();
    // Ends the take; the main file's path, or nothing without a take.
    std::optional<QString> stop();

Q_SIGNALS:
    void isRecordingChanged();
    void isPausedChanged();
    void isMonitoringChanged();
    void audioWriteHealthyChanged();
    void inputChannelCountChanged();
    void inputDeviceNameChanged();
    void levelChanged();
    void channelLevelsChanged();
    void elapsedChanged();
    void mixLevelChanged();
    void liveWaveformsChanged();
    void mixWaveformChanged();
    void monitorChanged();
    void monitorVolumeChanged();
    void availableDevicesChanged();
    void selectedDeviceIDChanged();

private:
    struct InputFormat {
        int channels = 0;
        double sampleRate = 0;
    };
    std::optional<InputFormat> inputFormat() const;
    bool inputRuns() const;
    void handleInputEnded(quint64 generation);
    void releaseInput();
    void startMonitoring();
    void stopMonitoring();
    void publishMeters(const MeterReading& reading, bool inputIsCurrent);
    void publishLevels(const MeterReading& reading);
    void appendWaveformPoints(const MeterReading& reading);
    void tick();
    double pausedTime() const;

    void setRecording(bool value);
    void setPaused(bool value);
    void setMonitoring(bool value);
    void setAudioWriteHealthy(bool value);
    void setInputChannelCount(int value);
    void setInputDeviceName(const QString& value);
    void setElapsed(double value);
    void clearLevels();

    Defaults& m_defaults;
    Clock m_clock;
    TakeFileWriter::Factory m_writerFactory;
    CaptureSource::Opener m_inputOpener;

    bool m_isRecording = false;
    bool m_isPaused = false;
    bool m_isMonitoring = false;
    bool m_inputFailed = false;
    bool m_audioWriteHealthy = true;
    int m_inputChannelCount = 0;
    double m_inputSampleRate = 0;
    QString m_inputDeviceName;
    float m_level = 0;
    QList<float> m_channelLevels;
    double m_elapsed = 0;
    float m_mixLevel = 0;
    QList<QList<float>> m_liveWaveforms;
    QList<float> m_mixWaveform;
    double m_waveformPointsPerSecond = 12.0;
    MonitorSelection m_monitor = MonitorSelection::off();
    double m_monitorVolume = 1.0;
    QList<AudioInputDevice> m_availableDevices;
    quint32 m_selectedDeviceID = 0;
    quint32 m_inputDeviceID = 0; // the device the input opens; 0 = the default
    quint64 m_inputGeneration = 0; // readings of an earlier input are dropped
    RecordingChannelMode m_recordMode = RecordingChannelMode::all;
    QList<int> m_activeRecordChannels;
    std::optional<QString> m_currentFileURL;
    std::optional<QString> m_backupFileURL;

    StripsProvider m_stripsProvider;
    MasterProvider m_masterProvider;
    BufferCallback m_onRecordingBuffer;

    std::unique_ptr<RecordingInput> m_input;
    std::unique_ptr<RecordingTap> m_tap;
    std::unique_ptr<MonitorOutput> m_monitorOutput;
    std::shared_ptr<RecordingTake> m_take; // the open take
    std::shared_ptr<RecordingTake> m_lastTake; // kept for its counts after stop

    std::optional<double> m_startDate;
    bool m_inputLostInTake = false; // the take's clock stands from then on
    double m_pausedAccumulated = 0;
    std::optional<double> m_pauseStart;
    QTimer m_timer;
};
