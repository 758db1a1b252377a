#include "recording/RecordingEngine.h"

#include "platform/AudioDevices.h"
#include "platform/AudioFileErrors.h"
#include "platform/QuiltraError.h"
#include "platform/UsageEvents.h"
#include "recording/MonitorOutput.h"
#include "recording/RecordingInput.h"
#include "recording/RecordingTake.h"
#include "recording/TakePlan.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <chrono>
#include <cmath>

namespace
{

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Rounded to a tenth, half away from zero; 0 for a value that is not finite.
double tenths(double seconds)
{
    return std::isfinite(seconds) ? std::round(seconds * 10.0) / 10.0 : 0.0;
}

QuiltraError noInputDevice()
{
    return QuiltraError(1, QStringLiteral("入力デバイスが見つかりません"));
}

std::optional<AudioDeviceInfo> inputDevice(quint32 id)
{
    if (id == 0)
        id = AudioDevices::defaultInputDeviceId().value_or(0);
    if (id == 0)
        return std::nullopt;
    for (const AudioDeviceInfo& d : AudioDevices::inputDevices())
        if (d.id == id)
            return d;
    return std::nullopt;
}

} // namespace

RecordingEngine::RecordingEngine(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(&steadySeconds)
    , m_writerFactory(TakeFileWriter::fileFactory())
    , m_inputOpener(CaptureSource::deviceOpener())
{
    m_timer.setInterval(int(kTimerInterval * 1000));
    connect(&m_timer, &QTimer::timeout, this, &RecordingEngine::tick);
}

RecordingEngine::~RecordingEngine()
{
    if (m_tap)
        m_tap->setTake(nullptr);
    if (m_take)
        m_take->close();
    stopMonitoring();
    if (m_tap)
        m_tap->stop();
    if (m_input)
        m_input->stop();
}

void RecordingEngine::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void RecordingEngine::setWriterFactory(TakeFileWriter::Factory factory)
{
    m_writerFactory = std::move(factory);
}

void RecordingEngine::setInputOpener(CaptureSource::Opener opener)
{
    m_inputOpener = std::move(opener);
}

int RecordingEngine::writeFailureCount() const
{
    const auto& take = m_take ? m_take : m_lastTake;
    return take ? take->writeFailures.load() : 0;
}

qint64 RecordingEngine::recordedFrames() const
{
    const auto& take = m_take ? m_take : m_lastTake;
    return take ? take->recordedFrames.load() : 0;
}

void RecordingEngine::setStripsProvider(StripsProvider provider)
{
    m_stripsProvider = std::move(provider);
    if (m_tap)
        m_tap->setProviders(m_stripsProvider, m_masterProvider);
}

void RecordingEngine::setMasterProvider(MasterProvider provider)
{
    m_masterProvider = std::move(provider);
    if (m_tap)
        m_tap->setProviders(m_stripsProvider, m_masterProvider);
}

void RecordingEngine::setOnRecordingBuffer(BufferCallback callback)
{
    m_onRecordingBuffer = std::move(callback);
    if (m_tap)
        m_tap->setBufferCallback(m_onRecordingBuffer);
}

// Devices

void RecordingEngine::refreshDevices()
{
    const QList<AudioInputDevice> devices = listInputDevices();
    if (devices != m_availableDevices) {
        m_availableDevices = devices;
        Q_EMIT availableDevicesChanged();
    }
    quint32 selected = 0;
    for (const AudioInputDevice& d : devices)
        if (m_selectedDeviceID != 0 && d.id == m_selectedDeviceID)
            selected = d.id;
    if (selected == 0)
        selected = defaultInputDeviceID().value_or(devices.isEmpty() ? 0 : devices.first().id);
    if (selected != m_selectedDeviceID) {
        m_selectedDeviceID = selected;
        Q_EMIT selectedDeviceIDChanged();
    }
    refreshInputInfo();
}

void RecordingEngine::refreshInputInfo()
{
    const std::optional<InputFormat> format = inputFormat();
    setInputChannelCount(format ? format->channels : 0);
    QString name = QStringLiteral("既定の入力デバイス");
    for (const AudioInputDevice& d : std::as_const(m_availableDevices))
        if (d.id == m_selectedDeviceID)
            name = d.name;
    setInputDeviceName(name);
}

std::optional<RecordingEngine::InputFormat> RecordingEngine::inputFormat() const
{
    if (inputRuns())
        return InputFormat { m_tap->channelCount(), m_tap->sampleRate() };
    const std::optional<AudioDeviceInfo> device = inputDevice(m_inputDeviceID);
    if (!device)
        return std::nullopt;
    return InputFormat { device->inputChannels, device->defaultSampleRate };
}

bool RecordingEngine::inputRuns() const
{
    return m_input && m_input->isRunning() && m_tap;
}

void RecordingEngine::startInput()
{
    if (inputRuns()) {
        setMonitoring(true);
        return;
    }
    // An open take keeps the input it started with, failed or not; its format is
    // the take's.
    if (m_isRecording)
        return;
    if (m_input)
        releaseInput(); // a failed one: its device is let go before it is tried again
    const std::optional<InputFormat> format = inputFormat();
    if (!format || format->channels <= 0 || !(format->sampleRate > 0))
        return;
    setInputChannelCount(format->channels);
    m_inputSampleRate = format->sampleRate;
    if (m_tap) {
        m_tap->stop();
        m_tap.reset();
    }
    m_input.reset();

    // A new tap is a new meter mixer and fresh scratch for this format.
    const quint64 generation = ++m_inputGeneration;
    auto tap = std::make_unique<RecordingTap>(format->channels, format->sampleRate,
        RecordingTap::Listener { [this, generation](MeterReading reading) {
                                    QMetaObject::invokeMethod(
                                        this,
                                        [this, generation, reading = std::move(reading)] {
                                            publishMeters(
                                                reading, generation == m_inputGeneration && m_tap);
                                        },
                                        Qt::QueuedConnection);
                                },
            [this](const std::shared_ptr<RecordingTake>& take) {
                QMetaObject::invokeMethod(
                    this,
                    [this, take] {
                        if (take == m_take)
                            setAudioWriteHealthy(false);
                    },
                    Qt::QueuedConnection);
            },
            [this, generation] {
                QMetaObject::invokeMethod(
                    this, [this, generation] { handleInputEnded(generation); },
                    Qt::QueuedConnection);
            } });
    tap->setProviders(m_stripsProvider, m_masterProvider);
    tap->setBufferCallback(m_onRecordingBuffer);
    auto input = std::make_unique<RecordingInput>(m_inputOpener);
    try {
        input->start(m_inputDeviceID, format->channels, format->sampleRate);
    } catch (const QuiltraError&) {
        setMonitoring(false);
        return;
    }
    m_input = std::move(input);
    m_tap = std::move(tap);
    RecordingInput* source = m_input.get();
    m_tap->run(
        m_input->ring(), m_input->dataReady(), m_input->spaceFreed(),
        [source] { return source->overflows(); }, [source] { return source->hasFailed(); });
    m_inputFailed = false;
    setMonitoring(true);
    if (!m_monitor.isOff())
        startMonitoring();
}

void RecordingEngine::stopInput()
{
    if (m_isRecording)
        return;
    setMonitor(MonitorSelection::off());
    releaseInput();
    m_inputFailed = false;
}

void RecordingEngine::releaseInput()
{
    stopMonitoring();
    if (m_tap) {
        m_tap->stop();
        m_tap.reset();
    }
    if (m_input) {
        m_input->stop();
        m_input.reset();
    }
    setMonitoring(false);
    clearLevels();
}

void RecordingEngine::handleInputEnded(quint64 generation)
{
    if (generation != m_inputGeneration || !m_input || !m_input->hasFailed())
        return;
    m_inputFailed = true;
    if (!m_isRecording) {
        // The headphone choice stays, for when the input comes back.
        releaseInput();
        return;
    }
    // Everything the device delivered is in the take; the device is let go so that
    // it can be opened again once replugged, and the take's clock stops with it.
    m_input->stop();
    if (m_startDate && !m_inputLostInTake)
        setElapsed((m_clock() - *m_startDate) - pausedTime());
    m_inputLostInTake = true;
    setAudioWriteHealthy(false);
}

void RecordingEngine::setInputDevice(quint32 id)
{
    if (id == 0 || m_isRecording)
        return;
    const std::optional<AudioDeviceInfo> device = inputDevice(id);
    if (!device || device->inputChannels <= 0)
        throw noInputDevice();
    const bool wasLive = m_isMonitoring;
    const quint32 previous = m_inputDeviceID;
    stopInput();
    m_inputDeviceID = id;
    try {
        // Open it once here, so a refusal reaches the caller.
        m_inputOpener(id, device->inputChannels, device->defaultSampleRate);
    } catch (const QuiltraError&) {
        m_inputDeviceID = previous;
        if (wasLive)
            startInput();
        throw;
    }
    if (m_selectedDeviceID != id) {
        m_selectedDeviceID = id;
        Q_EMIT selectedDeviceIDChanged();
    }
    refreshInputInfo();
    if (wasLive)
        startInput();
}

// Takes

void RecordingEngine::start(const QString& folder, const QString& fileName)
{
    if (m_isRecording)
        return;
    if (!inputRuns())
        startInput();
    if (!inputRuns())
        throw noInputDevice();
    const int channels = m_tap->channelCount();
    const double rate = m_tap->sampleRate();
    setInputChannelCount(channels);

    if (!QDir().mkpath(folder))
        throw audiofile::writeError(folder);
    const TakePlan plan = TakePlan::make(m_defaults, channels, rate, true, folder, fileName);
    std::unique_ptr<TakeFileWriter> main = m_writerFactory(plan.mainPath, plan.mainFormat);
    std::unique_ptr<TakeFileWriter> backup;
    try {
        backup = m_writerFactory(plan.backupPath, plan.backupFormat);
    } catch (const QuiltraError&) {
        // The take goes on without a backup.
    }
    const bool hasBackup = backup != nullptr;
    m_lastTake.reset();
    auto take = std::make_shared<RecordingTake>(plan, std::move(main), std::move(backup));

    m_recordMode = plan.mode;
    m_activeRecordChannels = plan.activeRecordChannels;
    m_currentFileURL = plan.mainPath;
    m_backupFileURL = hasBackup ? std::optional<QString>(plan.backupPath) : std::nullopt;

    m_waveformPointsPerSecond = rate / double(RecordingTap::kBufferFrames);
    m_liveWaveforms = QList<QList<float>>(channels);
    m_mixWaveform.clear();
    Q_EMIT liveWaveformsChanged();
    Q_EMIT mixWaveformChanged();
    m_startDate = m_clock();
    m_inputLostInTake = false;
    setElapsed(0);
    m_pausedAccumulated = 0;
    m_pauseStart.reset();
    setPaused(false);
    setAudioWriteHealthy(true);
    m_take = take;
    m_tap->setTake(take);
    setRecording(true);

    trackEvent(QStringLiteral("record_start"),
        QJsonObject { { QStringLiteral("channels"), channels },
            { QStringLiteral("sample_rate"), rate },
            { QStringLiteral("monitoring"), !m_monitor.isOff() } });
    m_timer.start();
}

void RecordingEngine::pause()
{
    if (!m_isRecording || m_isPaused)
        return;
    m_pauseStart = m_clock();
    m_take->paused.store(true);
    setPaused(true);
}

void RecordingEngine::resume()
{
    if (!m_isRecording || !m_isPaused)
        return;
    if (m_pauseStart)
        m_pausedAccumulated += m_clock() - *m_pauseStart;
    m_pauseStart.reset();
    m_take->paused.store(false);
    setPaused(false);
}

std::optional<QString> RecordingEngine::stop()
{
    if (!m_isRecording)
        return std::nullopt;
    m_tap->setTake(nullptr);
    // Waits for a buffer in flight, so the files are whole once this returns.
    if (!m_take->close()) {
        if (m_take->writeFailures.fetch_add(1) == 0)
            setAudioWriteHealthy(false);
    }
    m_lastTake = std::move(m_take);
    m_timer.stop();
    setRecording(false);
    setPaused(false);
    m_pauseStart.reset();

    trackEvent(QStringLiteral("record_stop"),
        QJsonObject { { QStringLiteral("duration_s"), tenths(m_elapsed) },
            { QStringLiteral("paused_s"), tenths(m_pausedAccumulated) },
            { QStringLiteral("channels"), m_inputChannelCount },
            { QStringLiteral("write_healthy"), m_audioWriteHealthy } });
    return m_currentFileURL;
}

double RecordingEngine::pausedTime() const
{
    return m_pausedAccumulated + (m_pauseStart ? m_clock() - *m_pauseStart : 0.0);
}

void RecordingEngine::tick()
{
    if (!m_startDate || m_inputLostInTake)
        return;
    setElapsed((m_clock() - *m_startDate) - pausedTime());
    if (m_audioWriteHealthy && m_elapsed > 3.0 && m_currentFileURL) {
        // A compressed main file is encoded and written in stretches and may hold
        // only its header for half a minute; its backup, written as it comes, shows
        // that the sound is being kept.
        const QFileInfo file(*m_currentFileURL);
        const qint64 backupBytes = m_backupFileURL ? QFileInfo(*m_backupFileURL).size() : 0;
        if (file.exists() && std::max(file.size(), backupBytes) < kMinimumHealthyBytes)
            setAudioWriteHealthy(false);
    }
}

// Meters and monitor

void RecordingEngine::publishMeters(const MeterReading& reading, bool inputIsCurrent)
{
    // Levels of an input stopped since are stale; its recorded points are not.
    if (inputIsCurrent)
        publishLevels(reading);
    // Points of a take that stopped still land; none of an earlier take.
    const RecordingTake* take = m_take ? m_take.get() : m_lastTake.get();
    if (!reading.recording || !take || reading.takeSerial != take->serial())
        return;
    appendWaveformPoints(reading);
}

void RecordingEngine::publishLevels(const MeterReading& reading)
{
    if (reading.rms != m_channelLevels) {
        m_channelLevels = reading.rms;
        Q_EMIT channelLevelsChanged();
    }
    float loudest = 0;
    for (const float v : reading.rms)
        loudest = std::max(loudest, v);
    if (loudest != m_level) {
        m_level = loudest;
        Q_EMIT levelChanged();
    }
    if (reading.mixRms != m_mixLevel) {
        m_mixLevel = reading.mixRms;
        Q_EMIT mixLevelChanged();
    }
}

void RecordingEngine::appendWaveformPoints(const MeterReading& reading)
{
    const qsizetype cap = qsizetype(m_waveformPointsPerSecond * kWaveformSeconds);
    const qsizetype lanes = std::min(m_liveWaveforms.size(), reading.peaks.size());
    for (qsizetype i = 0; i < lanes; ++i) {
        QList<float>& lane = m_liveWaveforms[i];
        lane.append(reading.peaks[i]);
        if (lane.size() > cap)
            lane.removeFirst();
    }
    m_mixWaveform.append(reading.mixPeak);
    if (m_mixWaveform.size() > cap)
        m_mixWaveform.removeFirst();
    Q_EMIT liveWaveformsChanged();
    Q_EMIT mixWaveformChanged();
}

void RecordingEngine::setMonitor(MonitorSelection selection)
{
    if (selection == m_monitor)
        return;
    m_monitor = selection;
    Q_EMIT monitorChanged();
    if (selection.isOff())
        stopMonitoring();
    else
        startMonitoring();
}

void RecordingEngine::setMonitorVolume(double volume)
{
    if (volume == m_monitorVolume)
        return;
    m_monitorVolume = volume;
    if (m_monitorOutput)
        m_monitorOutput->setVolume(float(volume));
    Q_EMIT monitorVolumeChanged();
}

void RecordingEngine::startMonitoring()
{
    stopMonitoring();
    const std::optional<InputFormat> format = inputFormat();
    if (!format || !(format->sampleRate > 0))
        return; // silent; the selection stays
    try {
        auto output = std::make_unique<MonitorOutput>(format->sampleRate);
        output->setVolume(float(m_monitorVolume));
        output->start();
        m_monitorOutput = std::move(output);
    } catch (const QuiltraError&) {
        QMetaObject::invokeMethod(
            this, [this] { setMonitor(MonitorSelection::off()); }, Qt::QueuedConnection);
        return;
    }
    if (m_tap)
        m_tap->setMonitor(m_monitorOutput.get(), m_monitor);
}

void RecordingEngine::stopMonitoring()
{
    if (m_tap)
        m_tap->setMonitor(nullptr, m_monitor);
    if (m_monitorOutput) {
        m_monitorOutput->stop();
        m_monitorOutput.reset();
    }
}

// Published fields

void RecordingEngine::setRecording(bool value)
{
    if (value != m_isRecording) {
        m_isRecording = value;
        Q_EMIT isRecordingChanged();
    }
}

void RecordingEngine::setPaused(bool value)
{
    if (value != m_isPaused) {
        m_isPaused = value;
        Q_EMIT isPausedChanged();
    }
}

void RecordingEngine::setMonitoring(bool value)
{
    if (value != m_isMonitoring) {
        m_isMonitoring = value;
        Q_EMIT isMonitoringChanged();
    }
}

void RecordingEngine::setAudioWriteHealthy(bool value)
{
    if (value != m_audioWriteHealthy) {
        m_audioWriteHealthy = value;
        Q_EMIT audioWriteHealthyChanged();
    }
}

void RecordingEngine::setInputChannelCount(int value)
{
    if (value != m_inputChannelCount) {
        m_inputChannelCount = value;
        Q_EMIT inputChannelCountChanged();
    }
}

void RecordingEngine::setInputDeviceName(const QString& value)
{
    if (value != m_inputDeviceName) {
        m_inputDeviceName = value;
        Q_EMIT inputDeviceNameChanged();
    }
}

void RecordingEngine::setElapsed(double value)
{
    if (value != m_elapsed) {
        m_elapsed = value;
        Q_EMIT elapsedChanged();
    }
}

void RecordingEngine::clearLevels()
{
    if (!m_channelLevels.isEmpty()) {
        m_channelLevels.clear();
        Q_EMIT channelLevelsChanged();
    }
    if (m_level != 0) {
        m_level = 0;
        Q_EMIT levelChanged();
    }
}
