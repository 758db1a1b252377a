#include "transcription/TranscriptionService.h"

#include "model/BlockShaping.h"
#include "platform/UsageEvents.h"
#include "platform/media/Asset.h"
#include "platform/speech/SpeechRecognizer.h"
#include "transcription/HallucinationFilter.h"
#include "transcription/TranscriptionError.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kPreparing = QStringLiteral("モデルを準備中…(初回はダウンロードが入ります)");
const QString kTranscribing = QStringLiteral("文字起こし中…(オンデバイス音声認識)");
const QString kRange = QStringLiteral("選択範囲を文字起こし中…");

// Ends a run on the main thread; posted, so a caller may see the busy flag for a
// moment after its result arrives.
void postFinish(const QPointer<TranscriptionService>& self)
{
    QMetaObject::invokeMethod(self.data(), [self] {
        if (self)
            self->finishWork();
    }, Qt::QueuedConnection);
}

template <typename T, typename E>
QFuture<T> failedFuture(const E& error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
    return promise.future();
}

void stableSortByStart(TranscriptBlockList& blocks)
{
    blocks.stableSort(
        [](const TranscriptBlock& a, const TranscriptBlock& b) { return a.start < b.start; });
}

TranscriptBlock speechBlock(const QString& text, double start, double end, QList<WordTimestamp> words)
{
    TranscriptBlock b;
    b.start = start;
    b.end = end;
    b.text = text;
    b.words = std::move(words);
    b.kind = BlockKind::Speech;
    return b;
}

} // namespace

TranscriptionService::TranscriptionService(QObject* parent) : QObject(parent) {}

TranscriptionService::~TranscriptionService()
{
    m_cancel->store(true);
}

void TranscriptionService::setWorking(bool working)
{
    if (m_isWorking == working)
        return;
    m_isWorking = working;
    Q_EMIT isWorkingChanged();
}

void TranscriptionService::setStatusText(const QString& text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    Q_EMIT statusTextChanged();
}

void TranscriptionService::setStreamingText(const QString& text)
{
    if (m_streamingText == text)
        return;
    m_streamingText = text;
    Q_EMIT streamingTextChanged();
}

void TranscriptionService::setProgress(std::optional<double> progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

bool TranscriptionService::begin(const QString& status)
{
    if (m_isWorking)
        return false;
    setWorking(true);
    setStatusText(status);
    return true;
}

void TranscriptionService::finishWork()
{
    setWorking(false);
    setStatusText(QString());
}

QString TranscriptionService::resolveLocale(const QString& language, bool withEndpoint)
{
    const QString code = language.isEmpty() ? QStringLiteral("ja") : language.left(2).toLower();
    const QStringList supported = SpeechRecognizer::supportedLocales(withEndpoint);
    // Only a model of the project's own language is used: decoding speech with another
    // language's model gives nonsense, so that case goes to the cloud route instead.
    for (const QString& locale : supported) {
        if (locale.section(QLatin1Char('-'), 0, 0).toLower() == code)
            return locale;
    }
    throw TranscriptionError(TranscriptionError::Kind::LocaleNotSupported);
}

QList<TranscriptionService::NativeSegment> TranscriptionService::analyzeFile(const QString& path,
    const QString& language, const UpdateHandler& onUpdate, const std::atomic_bool* cancel,
    const Endpoint& endpoint)
{
    Recogniser recogniser = resolveRecogniser(language, endpoint);
    if (recogniser.endpoint)
        recogniser.endpoint = SpeechEndpoint::connect(*recogniser.endpoint, cancel);
    const QString wav = prepareSpeechAudio(path);
    QList<NativeSegment> segments;
    const auto take = [&](const SpeechRecognizer::Segment& s) {
        if (onUpdate)
            onUpdate(s.text);
        NativeSegment seg;
        for (const auto& w : s.words) {
            const QString text = w.text.trimmed();
            if (std::isfinite(w.start) && std::isfinite(w.end) && !text.isEmpty())
                seg.words.append(WordTimestamp { text, w.start, w.end });
        }
        seg.start = std::isfinite(s.start) ? s.start : 0.0;
        seg.end = std::isfinite(s.end) ? std::max(seg.start, s.end) : seg.start;
        seg.text = s.text;
        segments.append(seg);
    };
    try {
        if (recogniser.endpoint)
            recognizeWithEndpoint(wav, recogniser, take, cancel);
        else
            SpeechRecognizer::recognizeFile(wav, recogniser.locale, take, cancel);
    } catch (...) {
        QFile::remove(wav);
        throw;
    }
    QFile::remove(wav);
    return segments;
}

TranscriptBlockList TranscriptionService::blocksFromSegments(const QList<NativeSegment>& segments)
{
    TranscriptBlockList blocks;
    for (const NativeSegment& s : segments) {
        const QString text = s.text.trimmed();
        if (text.isEmpty() || hallucination::isArtefact(text))
            continue;
        blocks.append(speechBlock(text, s.start, s.end, s.words));
    }
    return blocks;
}

TranscriptBlockList TranscriptionService::rangeBlocksFromSegments(
    const QList<NativeSegment>& segments, double rangeStart, double rangeEnd)
{
    TranscriptBlockList blocks;
    for (const NativeSegment& s : segments) {
        const QString text = s.text.trimmed();
        if (text.isEmpty() || hallucination::isArtefact(text))
            continue;
        QList<WordTimestamp> words;
        for (const WordTimestamp& w : s.words)
            words.append(WordTimestamp{w.text, w.start + rangeStart, w.end + rangeStart});
        const double start = std::min(rangeEnd, s.start + rangeStart);
        const double end = std::min(rangeEnd, s.end + rangeStart);
        if (end - start > 0.05)
            blocks.append(speechBlock(text, start, end, words));
    }
    stableSortByStart(blocks);
    return blocks;
}

TranscriptBlockList TranscriptionService::shapeBlocks(TranscriptBlockList blocks, double duration)
{
    stableSortByStart(blocks);
    return fillSilenceGaps(padBlockEdges(blocks, 0.3, 0.6, duration), 0.35, duration);
}

double TranscriptionService::roundToTenth(double seconds)
{
    if (!std::isfinite(seconds))
        return 0.0;
    return std::round(seconds * 10.0) / 10.0; // std::round rounds half away from zero
}

QFuture<TranscriptBlockList> TranscriptionService::transcribeFile(
    const QString& path, const QString& language)
{
    QElapsedTimer clock;
    clock.start();
    if (!begin(kPreparing))
        return failedFuture<TranscriptBlockList>(
            TranscriptionError(TranscriptionError::Kind::Busy));
    setProgress(std::nullopt);
    setStreamingText(QString());
    setStatusText(kTranscribing);
    // The run asks the recogniser itself; this refreshes what the window shows of it.
    if (m_endpoint)
        m_endpoint->reprobe();

    QPointer<TranscriptionService> self(this);
    auto cancel = m_cancel;
    const Endpoint endpoint = configuredEndpoint();
    auto future = QtConcurrent::run([self, cancel, path, language, clock, endpoint](
                                        QPromise<TranscriptBlockList>& promise) {
        try {
            const auto segments = analyzeFile(
                path, language,
                [self](const QString& text) {
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, text] {
                            if (self)
                                self->setStreamingText(text);
                        },
                        Qt::QueuedConnection);
                },
                cancel.get(), endpoint);
            TranscriptBlockList blocks = blocksFromSegments(segments);

            double duration = std::numeric_limits<double>::infinity();
            try {
                const double d = media::Asset::probe(path).durationSeconds();
                if (d > 0)
                    duration = d;
            } catch (const std::exception&) {
                // Unknown length: no upper bound for padding and no trailing silence.
            }
            blocks = shapeBlocks(blocks, duration);

            const double audio = roundToTenth(duration);
            trackEvent(QStringLiteral("transcribe_complete"),
                       QJsonObject{{QStringLiteral("audio_s"), std::isfinite(duration) ? QJsonValue(audio) : QJsonValue(0)},
                                   {QStringLiteral("elapsed_s"), roundToTenth(clock.elapsed() / 1000.0)},
                                   {QStringLiteral("block_count"), blocks.size()},
                                   {QStringLiteral("language"), language},
                                   {QStringLiteral("engine"), QStringLiteral("native")}});
            promise.addResult(blocks);
        } catch (...) {
            promise.setException(std::current_exception());
        }
        postFinish(self);
    });
    return future;
}

QFuture<TranscriptBlockList> TranscriptionService::transcribeRange(
    const QString& path, double start, double end, const QString& language)
{
    if (!begin(kRange))
        return failedFuture<TranscriptBlockList>(
            TranscriptionError(TranscriptionError::Kind::Busy));

    QPointer<TranscriptionService> self(this);
    auto cancel = m_cancel;
    const Endpoint endpoint = configuredEndpoint();
    return QtConcurrent::run([self, cancel, path, start, end, language, endpoint](
                                 QPromise<TranscriptBlockList>& promise) {
        try {
            const QString caf = exportRange(path, start, end);
            QList<NativeSegment> segments;
            try {
                segments = analyzeFile(caf, language, {}, cancel.get(), endpoint);
            } catch (...) {
                QFile::remove(caf);
                throw;
            }
            QFile::remove(caf);
            promise.addResult(rangeBlocksFromSegments(segments, start, end));
        } catch (...) {
            promise.setException(std::current_exception());
        }
        postFinish(self);
    });
}
