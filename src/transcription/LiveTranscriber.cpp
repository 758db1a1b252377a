/*
 * Carries microphone audio from the tap thread through a ring to the main thread, where drain()
 * turns it into two parallel records: mono samples waiting for the model and a level history per
 * microphone. processChunk() hands copies of both to a worker, which resamples, transcribes and
 * picks a microphone for each segment without touching members; the lines are appended back on the
 * main thread. The loop re-arms itself only after a piece is finished, and it carries the take
 * number it began with, so a later start() ends it. The ring and its scratch are rebuilt only
 * while the tap is closed.
 */
#include "transcription/LiveTranscriber.h"

#include "platform/SampleRateConverter.h"
#include "transcription/HallucinationFilter.h"
#include "transcription/TranscriptionService.h"

#include <QRegularExpression>
#include <QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{

const QString kPreparing = QStringLiteral("モデルを準備中…");
const QString kRunning = QStringLiteral("ライブ文字起こし中");
const QString kModelFailed = QStringLiteral("モデルを読み込めませんでした");

// Frames per level entry and per read from the ring (about 21 ms at 48 kHz).
constexpr qint64 kDrainBlock = 1024;
// A buffer lacking a microphone is copied in steps of this many silent frames.
constexpr qsizetype kSilenceFrames = 4096;
// The wait is trimmed back to 60 s once it is this much longer, not on every drain.
constexpr double kTrimSlackSeconds = 5.0;

} // namespace

LiveTranscriber::LiveTranscriber(QObject* parent)
    : QObject(parent)
{
    // Single-shot, so that a slow transcription cannot pile up ticks: scheduleStep() arms the next
    // one when the current step is over. The drain timer repeats, because the ring must be emptied
    // even while a piece is in transcription.
    m_loopTimer.setSingleShot(true);
    m_loopTimer.setInterval(kLoopIntervalMs);
    m_drainTimer.setInterval(kDrainIntervalMs);
    connect(&m_drainTimer, &QTimer::timeout, this, &LiveTranscriber::drain);
}

LiveTranscriber::~LiveTranscriber()
{
    // The tap function holds a bare pointer to this object, so a copy still running in ingest()
    // has to finish before the ring and the scratch vectors are destroyed.
    closeTap();
}

void LiveTranscriber::closeTap()
{
    // With ingest() marking itself busy before it looks at the tap, a close that sees
    // it idle knows no buffer is being copied and none will be.
    m_tapOpen.store(false);
    while (m_inIngest.load())
        std::this_thread::yield();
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
    // The exchange returns the previous value, so the signal is emitted only on a real change.
    if (m_isProcessing.exchange(processing) != processing)
        Q_EMIT isProcessingChanged();
}

void LiveTranscriber::preloadModel()
{
    if (!m_isEnabled || !m_service)
        return;
    // Dropping the earlier mirror first keeps repeated calls from stacking connections, and lets
    // the mirror follow a service that was replaced in between.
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
    // Everything below replaces memory that ingest() uses, so the tap must be closed first, also
    // when a take is still running. It is opened again only once the ring, planes and timing flags
    // are ready.
    closeTap();
    m_drainTimer.stop();
    m_pending.clear();
    m_levelHistory.clear();
    m_micChannels.assign(micChannels.begin(), micChannels.end());
    const int mics = int(m_micChannels.size());
    // At 48 kHz this is 384000 frames for each microphone. The lower bound leaves room for one
    // whole drain block at very low rates.
    m_ring = std::make_unique<SampleRing>(
        mics, std::max<qint64>(kDrainBlock, qint64(sampleRate * kRingSeconds)));
    m_tapPlanes.assign(size_t(mics), nullptr);
    m_writePlanes.assign(size_t(mics), nullptr);
    m_silence.assign(size_t(kSilenceFrames), 0.0f);
    m_tapTimed = false;
    m_droppedFrames.store(0);
    m_drainBuffers.assign(size_t(mics), std::vector<float>(size_t(kDrainBlock)));
    m_drainPlanes.clear();
    for (auto& buffer : m_drainBuffers)
        m_drainPlanes.push_back(buffer.data());
    m_drainTimed = false;
    // Without microphones the tap stays closed and nothing is drained; the loop still runs but
    // finds no audio.
    if (mics > 0) {
        m_tapOpen.store(true);
        m_drainTimer.start();
    }
    setActive(true);
    setStatusText(kPreparing);

    // Advancing the number makes callbacks of an earlier take fail their comparison, including a
    // model load that finishes late.
    const quint64 take = ++m_take;
    m_running = true;
    m_loopTimer.stop();
    disconnect(&m_loopTimer, nullptr, this, nullptr);
    m_service->liveEngineFor(language).then(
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
            // The model may arrive after stop() or after another start(); in both cases no loop
            // may begin. Audio recorded during the load is already waiting, up to the cap, and
            // goes into the first piece.
            if (take != m_take || !m_running)
                return;
            m_engine = engine;
            if (m_isActive)
                setStatusText(kRunning);
            scheduleStep(take);
        });
}

// Leaves m_take unchanged, so m_running is what ends the loop here. Audio that is still waiting is
// not transcribed, and the next start() clears it.
void LiveTranscriber::stop()
{
    closeTap();
    m_drainTimer.stop();
    setActive(false);
    m_running = false;
    m_loopTimer.stop();
    disconnect(&m_loopTimer, nullptr, this, nullptr);
    setStatusText(QString());
}

void LiveTranscriber::scheduleStep(quint64 take)
{
    // Removes the handler of the previous step; otherwise one tick would run processChunk() once
    // for each step scheduled so far.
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
    // Fetches what arrived since the last drain tick, then cuts the wait to exactly the cap
    // without slack, so a piece is never longer than 60 s.
    drain();
    trimPending(0);
    // Takes the whole wait, not just 6 s. With 8 s waiting at the start of a take, the piece
    // starts at 0, m_processedTime becomes 8 and levels from second 7 on are kept. The history is
    // copied before that cut, so the worker sees the levels of the whole piece.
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
    if (piece.isEmpty())
        return scheduleStep(take);

    setProcessing(true);
    const std::shared_ptr<LiveSpeechEngine> engine = m_engine;
    const QStringList names = m_channelNames;
    // Captures copies and the shared engine but not this, so the worker does not depend on the
    // object's lifetime or on members that a new start() resets.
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
    // Must come before the load of m_tapOpen, and both need the default sequentially consistent
    // order. With a weaker one, closeTap() could see the flag idle while this call still sees the
    // tap open. Each way out has to clear the flag, or closeTap() would wait forever.
    m_inIngest.store(true);
    if (!m_tapOpen.load()) {
        m_inIngest.store(false);
        return;
    }
    bool any = false;
    for (size_t k = 0; k < m_micChannels.size(); ++k) {
        const int c = m_micChannels[k];
        const bool usable = c >= 0 && c < channelCount && planes[c];
        // The slot k is the position in the take's microphone list, not the input channel number;
        // levels and channel names use the same position.
        m_tapPlanes[k] = usable ? planes[c] : nullptr;
        any = any || usable;
    }
    // A buffer with none of the take's microphones is skipped whole: it neither writes silence nor
    // sets the first time.
    if (any) {
        if (!m_tapTimed) {
            // Published by the ring's own release of the frames written below.
            m_firstTime.store(time, std::memory_order_relaxed);
            m_tapTimed = true;
        }
        // In steps of the silent block, which stands for a microphone the buffer lacks.
        for (qsizetype offset = 0; offset < frames;) {
            // The silent block is only 4096 frames long and is read from its beginning each time,
            // so no step may exceed it. A buffer of 10000 frames goes in as 4096, 4096 and 1808.
            const qsizetype n = std::min(frames - offset, kSilenceFrames);
            for (size_t k = 0; k < m_tapPlanes.size(); ++k)
                m_writePlanes[k] = m_tapPlanes[k] ? m_tapPlanes[k] + offset : m_silence.data();
            const qint64 written = m_ring->write(m_writePlanes.data(), n);
            // The offset still advances by the full step, so frames that did not fit are not
            // retried but counted, for drain() to correct its clock.
            if (written < n)
                m_droppedFrames.fetch_add(n - written, std::memory_order_relaxed);
            offset += n;
        }
    }
    m_inIngest.store(false);
}

void LiveTranscriber::drain()
{
    if (!m_ring || m_micChannels.empty())
        return;
    const double rate = m_inputSampleRate;
    const size_t mics = m_micChannels.size();
    // Reads until the ring is empty, with one level entry per read. At 48 kHz, 4800 waiting frames
    // come out as four blocks of 1024 and one of 704.
    for (qint64 n; (n = m_ring->read(m_drainPlanes.data(), kDrainBlock)) > 0;) {
        if (!m_drainTimed) {
            // Only the first frame takes its time from the tap; later times follow from counting
            // frames.
            m_nextTime = m_firstTime.load(std::memory_order_relaxed);
            m_drainTimed = true;
        }
        LevelEntry entry;
        entry.time = m_nextTime;
        const size_t at = m_pending.size();
        m_pending.resize(at + size_t(n), 0.0f);
        // Taken after the resize, which may move the storage. The new samples start at zero,
        // because the loop below adds each microphone into them.
        float* mono = m_pending.data() + at;
        // Averaging keeps the mix within the range of its inputs: samples of 0.5 and 0.3 from two
        // microphones give 0.4.
        const float scale = 1.0f / float(mics);
        for (size_t k = 0; k < mics; ++k) {
            const float* p = m_drainPlanes[k];
            double sum = 0;
            for (qint64 i = 0; i < n; ++i) {
                mono[i] += p[i] * scale;
                sum += double(p[i]) * p[i];
            }
            entry.levels.append(float(std::sqrt(sum / double(n))));
        }
        m_levelHistory.push_back(std::move(entry));
        m_nextTime += double(n) / rate;
    }
    // Input the ring had no room for is lost: the level clock moves on, the wait does
    // not (like samples dropped past the cap, they are not counted as processed).
    if (const qint64 dropped = m_droppedFrames.exchange(0); dropped > 0)
        m_nextTime += double(dropped) / rate;

    trimPending(kTrimSlackSeconds);
}

void LiveTranscriber::trimPending(double slackSeconds)
{
    // At most 60 s wait, however long the model takes (or when it never loads); the
    // levels of dropped audio go with it, keeping the second before what is left.
    const double rate = m_inputSampleRate;
    const size_t cap = size_t(rate * kMaxPendingSeconds);
    // Erasing at the front moves all samples that stay, hence the slack. At 48 kHz the cap is
    // 2880000 samples; with 5 s of slack nothing happens up to 3120000, and beyond that the oldest
    // go until 2880000 are left.
    if (m_pending.size() <= cap + size_t(rate * slackSeconds))
        return;
    m_pending.erase(m_pending.begin(), m_pending.begin() + qsizetype(m_pending.size() - cap));
    const double keepFrom = m_nextTime - double(cap) / rate - 1.0;
    std::erase_if(m_levelHistory, [keepFrom](const LevelEntry& e) { return e.time < keepFrom; });
}

LiveTranscriber::AudioTap LiveTranscriber::audioTap()
{
    // Captures this without owning it, so the function must not be called once the transcriber is
    // destroyed.
    return [this](const float* const* planes, int channelCount, qsizetype frames, double time) {
        ingest(planes, channelCount, frames, time);
    };
}

QString LiveTranscriber::stripSpecialTokens(const QString& text)
{
    // Matches markers such as "<|ja|>", so "<|ja|> はい" becomes "はい". A marker with a further bar
    // inside is left in place.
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
        // Segment times count from the start of the piece: a segment at 1.5 in a piece starting at
        // 12 gives 13.5.
        line.time = pieceStart + s.start;
        line.channelIndex = loudestChannel(history, pieceStart + s.start, pieceStart + s.end);
        // The index comes from the levels, so it is checked against the names, of which there may
        // be fewer; the line then has an index but no name.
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
        // The margin of 0.1 s on both sides lets even a very short segment meet some entries,
        // which are stamped only once per block.
        if (e.time < start - 0.1 || e.time > end + 0.1)
            continue;
        if (!any) {
            any = true;
            if (e.levels.size() <= 1)
                return std::nullopt; // one microphone: nobody to tell apart
            sums.resize(e.levels.size());
            std::fill(sums.begin(), sums.end(), 0.0);
        }
        // Adds up levels per microphone: entries {0.1, 0.3} and {0.1, 0.2} give 0.2 and 0.5, so
        // position 1 wins. The smaller size bounds the loop in case entries differ in length.
        for (qsizetype i = 0; i < std::min(sums.size(), e.levels.size()); ++i)
            sums[i] += e.levels[i];
    }
    if (!any)
        return std::nullopt;
    const auto best = std::max_element(sums.begin(), sums.end()); // first of equals
    // Complete silence gives no channel instead of the first one; the negated form also catches
    // NaN.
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
        // Room for the expected output plus a margin: 288000 samples at 48 kHz need 96000, so
        // 97024 are reserved.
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
            // Without progress on either side the loop would never end.
            if (r.consumed == 0 && r.produced == 0)
                break;
        }
        // Collects the tail that the converter still holds after the last input; a full buffer
        // ends this as well.
        for (;;) {
            float* to[] = { o[0] + produced };
            const qint64 n = produced < capacity ? converter.drain(to, capacity - produced) : 0;
            if (n <= 0)
                break;
            produced += n;
        }
        if (produced == 0)
            return std::nullopt;
        // Cuts off the unused reserve, which would otherwise reach the model as extra samples.
        out.resize(produced);
        return out;
    } catch (...) {
        return std::nullopt;
    }
}
