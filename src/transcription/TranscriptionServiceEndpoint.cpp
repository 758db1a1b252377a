// The local recogniser route of TranscriptionService: which recogniser serves a
// language, and a prepared file sent in pieces cut at silence.
#include "transcription/TranscriptionService.h"

#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/speech/LiveSpeechEngine.h"
#include "platform/speech/SpeechRecognizer.h"
#include "transcription/TranscriptionError.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

constexpr qint64 kFrame = SpeechRecognizer::kSampleRate / 100; // 10 ms
constexpr double kQuietStretchSeconds = 0.3;
// A piece this short holds no word; the recogniser is not asked about it.
constexpr double kShortestPiece = 0.2;
constexpr qint64 kReadChunk = 16384;

// Mean square of each 10 ms frame of a 16 kHz mono file (the last one may be shorter).
QList<double> frameEnergy(AudioFileReader& reader)
{
    QList<double> out;
    AudioBuffer buffer(1, kReadChunk);
    double sum = 0;
    qint64 inFrame = 0;
    for (qint64 n; (n = reader.read(buffer, kReadChunk)) > 0;) {
        const float* x = buffer.channel(0);
        for (qint64 i = 0; i < n; ++i) {
            sum += double(x[i]) * x[i];
            if (++inFrame == kFrame) {
                out.append(sum / double(kFrame));
                sum = 0;
                inFrame = 0;
            }
        }
    }
    if (inFrame > 0)
        out.append(sum / double(inFrame));
    return out;
}

QList<float> readSamples(AudioFileReader& reader, qint64 from, qint64 count)
{
    QList<float> out(count);
    reader.seek(from);
    qint64 done = 0;
    while (done < count) {
        float* to = out.data() + done;
        const qint64 n = reader.read(&to, count - done);
        if (n <= 0)
            break;
        done += n;
    }
    out.resize(done);
    return out;
}

} // namespace

bool TranscriptionService::recognizes(const QString& language) const
{
    try {
        resolveRecogniser(language, configuredEndpoint());
        return true;
    } catch (const TranscriptionError&) {
        return false;
    }
}

TranscriptionService::Endpoint TranscriptionService::configuredEndpoint() const
{
    return m_endpoint ? m_endpoint->configured() : std::nullopt;
}

std::optional<QUrl> TranscriptionService::silentRecogniser(const QString& language) const
{
    const Endpoint endpoint = configuredEndpoint();
    if (!endpoint || m_endpoint->isProbing()
        || m_endpoint->lastProbe().outcome != LocalEndpoint::Probe::Outcome::unreachable)
        return std::nullopt;
    try {
        if (resolveRecogniser(language, endpoint).endpoint)
            return endpoint->base;
    } catch (const TranscriptionError&) {
    }
    return std::nullopt;
}

TranscriptionService::Recogniser TranscriptionService::resolveRecogniser(
    const QString& language, const Endpoint& endpoint)
{
    Recogniser out;
    out.locale = resolveLocale(language, endpoint.has_value());
    if (SpeechRecognizer::installedModelFolder(out.locale).isEmpty())
        out.endpoint = endpoint;
    return out;
}

QList<qint64> TranscriptionService::pieceBounds(
    const QList<double>& frameEnergy, double frameSeconds, double maxSeconds, double searchSeconds)
{
    const qint64 frames = frameEnergy.size();
    const qint64 longest
        = std::max<qint64>(1, qint64(std::floor(maxSeconds / frameSeconds + 1e-9)));
    const qint64 search
        = std::clamp<qint64>(qint64(std::llround(searchSeconds / frameSeconds)), 1, longest);
    const qint64 stretch
        = std::clamp<qint64>(qint64(std::llround(kQuietStretchSeconds / frameSeconds)), 1, search);
    QList<qint64> bounds { 0 };
    qint64 start = 0;
    while (frames - start > longest) {
        const qint64 limit = start + longest;
        qint64 best = limit - stretch;
        double quietest = std::numeric_limits<double>::infinity();
        // Summed afresh for each place, so equal stretches compare exactly equal.
        for (qint64 p = limit - search; p + stretch <= limit; ++p) {
            double sum = 0;
            for (qint64 i = p; i < p + stretch; ++i)
                sum += frameEnergy[i];
            if (sum <= quietest) {
                quietest = sum;
                best = p;
            }
        }
        start = std::max(start + 1, best + stretch / 2);
        bounds.append(start);
    }
    bounds.append(frames);
    return bounds;
}

void TranscriptionService::recognizeWithEndpoint(const QString& wav, const Recogniser& recogniser,
    const SpeechRecognizer::SegmentHandler& onSegment, const std::atomic_bool* cancel)
{
    AudioFileReader reader(wav);
    const double rate = reader.sampleRate();
    const qint64 total = reader.frameCount();
    const QList<qint64> bounds = pieceBounds(frameEnergy(reader), double(kFrame) / rate);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const qint64 from = std::min(bounds[i] * kFrame, total);
        const qint64 to = std::min(bounds[i + 1] * kFrame, total);
        const double seconds = double(to - from) / rate;
        if (!(seconds > kShortestPiece))
            continue;
        // A file that fits in one piece is sent as prepared; longer ones piece by piece,
        // one piece file at a time.
        const QList<SpeechRecognizer::Segment> segments = bounds.size() == 2
            ? SpeechEndpoint::transcribe(
                *recogniser.endpoint, wav, seconds, recogniser.locale, cancel)
            : SpeechEndpoint::transcribeSamples(*recogniser.endpoint,
                readSamples(reader, from, to - from), recogniser.locale, cancel);
        const double offset = double(from) / rate;
        for (SpeechRecognizer::Segment s : segments) {
            s.start += offset;
            s.end += offset;
            for (SpeechRecognizer::Word& w : s.words) {
                w.start += offset;
                w.end += offset;
            }
            if (onSegment)
                onSegment(s);
        }
    }
}

QFuture<std::shared_ptr<LiveSpeechEngine>> TranscriptionService::liveEngineFor(
    const QString& language)
{
    try {
        const Recogniser recogniser
            = resolveRecogniser(language, m_endpoint ? m_endpoint->server() : std::nullopt);
        if (recogniser.endpoint)
            return QtFuture::makeReadyFuture(
                std::make_shared<LiveSpeechEngine>(*recogniser.endpoint, recogniser.locale));
    } catch (const TranscriptionError&) {
        // No recogniser of the language: the live model, as before.
    }
    return loadLiveModel();
}
