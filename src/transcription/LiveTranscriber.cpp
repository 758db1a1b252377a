#include "transcription/LiveTranscriber.h"

#include "platform/SampleRateConverter.h"
#include "transcription/HallucinationFilter.h"
#include "transcription/TranscriptionService.h"

#include <QRegularExpression>
#include <QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace
{

const QString kPreparing = QStringLiteral("モデルを準備中…");
const QString kRunning = QStringLiteral("ライブ文字起こし中");
const QString kModelFailed = QStringLiteral("モデルを読み込めませんでした");

constexpr size_t kHistoryReserve = 8192;
constexpr size_t kScratchFrames = 16384;

} // namespace

LiveTranscriber::LiveTranscriber(QObject* parent)
    : QObject(parent)
{
    m_loopTimer.setSingleShot(true);
    m_loopTimer.setInterval(kLoopIntervalMs);
}

LiveTranscriber::~LiveTranscriber()
{
    std::lock_guard lock(m_lock);
    m_sharedActive = false;
}

void LiveTranscriber::setEnabled(bool enabled)
{
    if (m_isEnabled == enabled)
        return;
    m_isEnabled = enabled;
    Q_EMIT isEnabledChanged();
}

void LiveTranscriber::setStatusText(const QString& text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    Q_EMIT statusTextChanged();
}

void LiveTranscriber::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    Q_EMIT isActiveChanged();
}

void LiveTranscriber::setProcessing(bool processing)
{
    if (m_isProcessing.exchange(processing) != processing)
        Q_EMIT isProcessingChanged();
}

void LiveTranscriber::preloadModel()
{
    if (!m_isEnabled || !m_service)
        return;
    disconnect(m_statusMirror);
    QPointer<TranscriptionService> service = m_service;
    m_statusMirror
        = connect(service, &TranscriptionService::liveModelStatusChanged, this, [this, service] {
              if (service && !m_isActive)
                  setStatusText(service->liveModelStatus());
          });
    service->loadLiveModel(); // the result is picked up by the loop; failures show there
}

void LiveTranscriber::start(const QList<int>& micChannels, const QStringList& channelNames,
    const QString& language, double sampleRate)
{
    if (!m_isEnabled || !m_service)
        return;
    m_inputSampleRate = sampleRate;
    m_channelNames = channelNames;
    m_language = language;
    m_processedTime = 0;
    if (!m_lines.isEmpty()) {
        m_lines.clear();
        Q_EMIT linesChanged();
    }
    {
        std::lock_guard lock(m_lock);
        m_pending.clear();
        // Sized before the take, so the tap thread does not allocate in the usual case.
        m_pending.reserve(size_t(sampleRate * kMaxPendingSeconds) + kScratchFrames);
        m_levelHistory.clear();
        m_levelHistory.reserve(kHistoryReserve);
        m_mono.reserve(kScratchFrames);
        m_sharedMicChannels.assign(micChannels.begin(), micChannels.end());
        m_kept.reserve(m_sharedMicChannels.size());
        m_sharedActive = true;
    }
    setActive(true);
    setStatusText(kPreparing);

    const quint64 take = ++m_take;
    m_running = true;
    m_loopTimer.stop();
    disconnect(&m_loopTimer, nullptr, this, nullptr);
    m_service->loadLiveModel().then(
        this, [this, take](QFuture<std::shared_ptr<LiveSpeechEngine>> done) {
            std::shared_ptr<LiveSpeechEngine> engine;
            try {
                engine = done.result();
            } catch (...) {
                // Shown even when the take has already ended; recording goes on without lines.
                if (take == m_take)
                    setStatusText(kModelFailed);
                return;
            }
            if (take != m_take || !m_running)
                return;
            m_engine = engine;
            if (m_isActive)
                setStatusText(kRunning);
            scheduleStep(take);
        });
}

void LiveTranscriber::stop()
{
    {
        std::lock_guard lock(m_lock);
        m_sharedActive = false;
    }
    setActive(false);
    m_running = false;
    m_loopTimer.stop();
    disconnect(&m_loopTimer, nullptr, this, nullptr);
    setStatusText(QString());
}

void LiveTranscriber::scheduleStep(quint64 take)
{
    disconnect(&m_loopTimer, nullptr, this, nullptr);
    connect(&m_loopTimer, &QTimer::timeout, this, [this, take] {
        if (take == m_take && m_running)
            processChunk(take);
    });
    m_loopTimer.start();
}

void LiveTranscriber::processChunk(quint64 take)
{
    QList<float> piece;
    QList<LevelEntry> history;
    double pieceStart = 0;
    const double rate = m_inputSampleRate;
    {
        std::lock_guard lock(m_lock);
        if (m_pending.size() >= size_t(rate * kChunkSeconds)) {
            piece = QList<float>(m_pending.begin(), m_pending.end());
            m_pending.clear();
            pieceStart = m_processedTime;
            m_processedTime += double(piece.size()) / rate;
            history = QList<LevelEntry>(m_levelHistory.begin(), m_levelHistory.end());
            // The last second stays for the next piece, whose first segment may reach back.
            const double keepFrom = m_processedTime - 1.0;
            std::erase_if(
                m_levelHistory, [keepFrom](const LevelEntry& e) { return e.time < keepFrom; });
        }
    }
    if (piece.isEmpty())
        return scheduleStep(take);

    setProcessing(true);
    const std::shared_ptr<LiveSpeechEngine> engine = m_engine;
    const QStringList names = m_channelNames;
    QtConcurrent::run([engine, piece, rate, pieceStart, history, names]() -> QList<Line> {
        const auto samples = resampleTo16k(piece, rate);
        if (!samples)
            return {}; // the piece is dropped
        try {
            return handleResult(engine->transcribe(*samples), pieceStart, history, names);
        } catch (...) {
            return {}; // a failed piece shows nothing; the next one is tried
        }
    }).then(this, [this, take](const QList<Line>& made) {
        // Lines of a piece that was in transcription at a stop still land.
        if (!made.isEmpty()) {
            m_lines.append(made);
            Q_EMIT linesChanged();
        }
        setProcessing(false);
        if (take == m_take && m_running)
            scheduleStep(take);
    });
}

void LiveTranscriber::ingest(
    const float* const* planes, int channelCount, qsizetype frames, double time)
{
    if (!planes || frames <= 0 || channelCount <= 0)
        return;
    std::lock_guard lock(m_lock);
    if (!m_sharedActive)
        return;
    m_kept.clear();
    for (int c : m_sharedMicChannels) {
        if (c >= 0 && c < channelCount && planes[c])
            m_kept.push_back(c);
    }
    if (m_kept.empty())
        return;

    m_mono.assign(size_t(frames), 0.0f);
    LevelEntry entry;
    entry.time = time;
    for (int c : m_kept) {
        const float* p = planes[c];
        double sum = 0;
        for (qsizetype i = 0; i < frames; ++i) {
            m_mono[size_t(i)] += p[i];
            sum += double(p[i]) * p[i];
        }
        entry.levels.append(float(std::sqrt(sum / double(frames))));
    }
    const float scale = 1.0f / float(m_kept.size());
    for (float& v : m_mono)
        v *= scale;

    m_pending.insert(m_pending.end(), m_mono.begin(), m_mono.end());
    const size_t cap = size_t(m_inputSampleRate * kMaxPendingSeconds);
    if (m_pending.size() > cap)
        m_pending.erase(m_pending.begin(), m_pending.begin() + qsizetype(m_pending.size() - cap));
    m_levelHistory.push_back(std::move(entry));
}

LiveTranscriber::AudioTap LiveTranscriber::audioTap()
{
    return [this](const float* const* planes, int channelCount, qsizetype frames, double time) {
        ingest(planes, channelCount, frames, time);
    };
}

QString LiveTranscriber::stripSpecialTokens(const QString& text)
{
    static const QRegularExpression token(QStringLiteral("<\\|[^|]*\\|>"));
    QString out = text;
    out.remove(token);
    return out.trimmed();
}

QList<LiveTranscriber::Line> LiveTranscriber::handleResult(
    const QList<LiveSpeechEngine::Segment>& segments, double pieceStart,
    const QList<LevelEntry>& history, const QStringList& channelNames)
{
    QList<Line> out;
    for (const LiveSpeechEngine::Segment& s : segments) {
        const QString text = stripSpecialTokens(s.text);
        if (text.isEmpty() || hallucination::isArtefact(text))
            continue;
        Line line;
        line.id = QUuid::createUuid();
        line.time = pieceStart + s.start;
        line.channelIndex = loudestChannel(history, pieceStart + s.start, pieceStart + s.end);
        if (line.channelIndex && *line.channelIndex < channelNames.size())
            line.channelName = channelNames[*line.channelIndex];
        line.text = text;
        out.append(line);
    }
    return out;
}

std::optional<int> LiveTranscriber::loudestChannel(
    const QList<LevelEntry>& history, double start, double end)
{
    QVarLengthArray<double, 8> sums;
    bool any = false;
    for (const LevelEntry& e : history) {
        if (e.time < start - 0.1 || e.time > end + 0.1)
            continue;
        if (!any) {
            any = true;
            if (e.levels.size() <= 1)
                return std::nullopt; // one microphone: nobody to tell apart
            sums.resize(e.levels.size());
            std::fill(sums.begin(), sums.end(), 0.0);
        }
        for (qsizetype i = 0; i < std::min(sums.size(), e.levels.size()); ++i)
            sums[i] += e.levels[i];
    }
    if (!any)
        return std::nullopt;
    const auto best = std::max_element(sums.begin(), sums.end()); // first of equals
    if (!(*best > 0))
        return std::nullopt;
    return int(best - sums.begin());
}

std::optional<QList<float>> LiveTranscriber::resampleTo16k(const QList<float>& samples, double rate)
{
    if (rate == 16000.0)
        return samples;
    try {
        SampleRateConverter converter(rate, 16000.0, 1);
        const qint64 capacity = qint64(double(samples.size()) * 16000.0 / rate) + 1024;
        QList<float> out(capacity);
        const float* in[] = { samples.constData() };
        float* o[] = { out.data() };
        qint64 produced = 0;
        qint64 consumed = 0;
        while (consumed < samples.size() && produced < capacity) {
            const float* from[] = { in[0] + consumed };
            float* to[] = { o[0] + produced };
            const auto r
                = converter.process(from, samples.size() - consumed, to, capacity - produced);
            consumed += r.consumed;
            produced += r.produced;
            if (r.consumed == 0 && r.produced == 0)
                break;
        }
        for (;;) {
            float* to[] = { o[0] + produced };
            const qint64 n = produced < capacity ? converter.drain(to, capacity - produced) : 0;
            if (n <= 0)
                break;
            produced += n;
        }
        if (produced == 0)
            return std::nullopt;
        out.resize(produced);
        return out;
    } catch (...) {
        return std::nullopt;
    }
}
