#include "transcription/CloudTranscriber.h"

#include "hosting/HostingAPI.h"
#include "hosting/HostingAPIAI.h"
#include "hosting/HostingAPIUploads.h"
#include "hosting/HostingRecords.h"
#include "model/BlockShaping.h"
#include "platform/AppPaths.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/ServiceErrors.h"
#include "transcription/CloudUsageStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QPromise>
#include <QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace CloudTranscriber {

namespace {

constexpr double kShortestPiece = 0.2;
constexpr double kWordTolerance = 0.05;

struct TimedText {
    QString text;
    double start = 0;
    double end = 0;
};

// What one piece is exported as: the chosen channels as mono, else the source's own
// layout, at most stereo (the encoder takes no more; speech needs no more).
struct Downmix {
    QList<int> sources; // valid source channels, for mono
    int outputs = 1;
};

Downmix downmixFor(int sourceChannels, const QList<int>& chosen)
{
    Downmix d;
    for (int c : chosen)
        if (c >= 0 && c < sourceChannels && !d.sources.contains(c))
            d.sources.append(c);
    if (d.sources.isEmpty())
        d.outputs = std::min(sourceChannels, 2);
    return d;
}

// Mixes frames of in into out. Chosen channels are averaged into mono; otherwise
// even source channels go left and odd ones right, each side averaged.
void mixDown(const AudioBuffer& in, qint64 frames, const Downmix& d, AudioBuffer& out)
{
    out.clear(frames);
    if (!d.sources.isEmpty()) {
        const float scale = 1.0f / float(d.sources.size());
        float* o = out.channel(0);
        for (int c : d.sources) {
            const float* x = in.channel(c);
            for (qint64 i = 0; i < frames; ++i)
                o[i] += x[i] * scale;
        }
    } else {
        const int channels = in.channelCount();
        for (int side = 0; side < d.outputs; ++side) {
            const int count = d.outputs == 1 ? channels : (channels - side + 1) / 2;
            const float scale = 1.0f / float(std::max(count, 1));
            float* o = out.channel(side);
            for (int c = side; c < channels; c += d.outputs) {
                const float* x = in.channel(c);
                for (qint64 i = 0; i < frames; ++i)
                    o[i] += x[i] * scale;
            }
        }
    }
    out.setFrameLength(frames);
}

TranscriptBlockList merge(
    const QList<TimedText>& segments, const QList<TimedText>& words, double duration)
{
    TranscriptBlockList blocks;
    for (const TimedText& seg : segments) {
        const QString text = seg.text.trimmed();
        if (text.isEmpty())
            continue;
        TranscriptBlock block;
        block.start = seg.start;
        block.end = std::min(seg.end, duration);
        block.text = text;
        for (const TimedText& w : words) {
            if (w.start >= seg.start - kWordTolerance && w.end <= seg.end + kWordTolerance)
                block.words.append(WordTimestamp{w.text, w.start, w.end});
        }
        blocks.append(block);
    }
    blocks.stableSort(
        [](const TranscriptBlock& a, const TranscriptBlock& b) { return a.start < b.start; });
    return fillSilenceGaps(padBlockEdges(blocks, 0.3, 0.6, duration), 0.35, duration);
}

// One transcription in flight. Its steps hop between the pool (exporting a piece)
// and the main thread (requests, progress, usage) as queued continuations, so no
// thread ever blocks waiting for another.
struct Run {
    QPromise<TranscriptBlockList> promise;
    QString source;
    QString language;
    QList<int> channels;
    std::function<void(const QString&)> progress;
    QPointer<CloudUsageStore> usage;
    std::optional<QString> token;
    double duration = 0;
    int pieces = 1;
    QList<TimedText> segments;
    QList<TimedText> words;
    QString piece; // the one piece file on disk, if any

    ~Run() { removePiece(); }
    void removePiece()
    {
        if (!piece.isEmpty())
            QFile::remove(piece);
        piece.clear();
    }
    void say(const QString& prefix, int i) const
    {
        if (progress)
            progress(prefix + QStringLiteral("(%1/%2)").arg(i + 1).arg(pieces));
    }
    void fail(std::exception_ptr error)
    {
        removePiece();
        promise.setException(error);
        promise.finish();
    }
    void succeed()
    {
        promise.addResult(merge(segments, words, duration));
        promise.finish();
    }
};

void sendPiece(const std::shared_ptr<Run>& run, int i);

// Main thread: reads one answer into the run's lists and records the usage.
void takeAnswer(Run& run, const QByteArray& answer, double start)
{
    const QJsonDocument doc = QJsonDocument::fromJson(answer);
    if (!doc.isObject())
        throw DecodingError(QStringLiteral("ai/transcribe"), QStringLiteral("not an object"));
    const CloudTranscription result = CloudTranscription::fromJson(doc.object());
    for (const auto& s : result.segments.value_or(QList<CloudTranscription::Segment>()))
        run.segments.append({ s.text, s.start + start, s.end + start });
    for (const auto& w : result.words.value_or(QList<CloudTranscription::Word>()))
        run.words.append({ w.word, w.start + start, w.end + start });
    if (run.usage)
        run.usage->update(result.usage.usedSeconds, result.usage.limitSeconds);
}

void transcribePiece(const std::shared_ptr<Run>& run, int i, double start, double length)
{
    run->say(QStringLiteral("アップロード中…"), i);
    const QString pathname = QStringLiteral("audio/") + AppPaths::newUuidString() + QLatin1Char('.')
        + QFileInfo(run->piece).suffix();
    QObject* main = QCoreApplication::instance();
    HostingAPI::uploadBlob(*run->token, run->piece, QStringLiteral("audio/mp4"), pathname)
        .then(main, [run, i, start, length, main](QFuture<QString> uploaded) {
            QString url;
            try {
                url = uploaded.result();
            } catch (...) {
                return run->fail(std::current_exception());
            }
            run->say(QStringLiteral("クラウドで文字起こし中…"), i);
            const QJsonObject body { { QStringLiteral("audioURL"), url },
                { QStringLiteral("durationSec"), length },
                { QStringLiteral("language"), run->language },
                { QStringLiteral("timestamps"), true } };
            HostingAPI::request(QStringLiteral("ai/transcribe"), "POST", run->token, body)
                .then(main, [run, i, start](QFuture<QByteArray> answered) {
                    try {
                        takeAnswer(*run, answered.result(), start);
                    } catch (...) {
                        return run->fail(std::current_exception());
                    }
                    run->removePiece();
                    sendPiece(run, i + 1);
                });
        });
}

// Main thread: exports piece i on the pool, then sends it; or ends the run.
void sendPiece(const std::shared_ptr<Run>& run, int i)
{
    const double start = i * chunkLength;
    const double length = std::min(run->duration - start, chunkLength);
    if (i >= run->pieces || !(length > kShortestPiece))
        return run->succeed();
    run->say(QStringLiteral("音声を準備中…"), i);
    QtConcurrent::run([source = run->source, channels = run->channels, start, length] {
        return exportChunk(source, start, length, channels);
    }).then(QCoreApplication::instance(), [run, i, start, length](QFuture<QString> exported) {
        try {
            run->piece = exported.result();
        } catch (...) {
            return run->fail(std::current_exception());
        }
        transcribePiece(run, i, start, length);
    });
}

} // namespace

QString exportChunk(
    const QString& source, double start, double duration, const QList<int>& channels)
{
    const QString target = AppPaths::tempFile(QStringLiteral("cloud-stt-"), QStringLiteral("m4a"));
    try {
        AudioFileReader reader(source);
        const double rate = reader.sampleRate();
        const Downmix downmix = downmixFor(reader.channelCount(), channels);
        reader.seek(qint64(std::llround(start * rate)));
        AudioFileWriter writer(target, AudioFileFormat::m4aAac(rate, downmix.outputs, 128000));
        AudioBuffer buffer(reader.channelCount(), 8192);
        AudioBuffer mixed(downmix.outputs, 8192);
        qint64 left = qint64(std::llround(duration * rate));
        while (left > 0) {
            const qint64 got = reader.read(buffer, std::min<qint64>(left, 8192));
            if (got <= 0)
                break;
            mixDown(buffer, got, downmix, mixed);
            writer.write(mixed);
            left -= got;
        }
        writer.close();
    } catch (const std::exception&) {
        QFile::remove(target);
        throw CloudTranscriberError(CloudTranscriberError::Kind::ExportFailed);
    }
    return target;
}

QFuture<TranscriptBlockList> transcribe(const QString& source, const QString& language,
    std::function<void(const QString&)> progress, CloudUsageStore* usage,
    const QList<int>& channels)
{
    auto run = std::make_shared<Run>();
    run->source = source;
    run->language = language;
    run->channels = channels;
    run->progress = std::move(progress);
    run->usage = usage;
    run->token = HostingAPI::loadSessionToken();
    run->promise.start();
    QFuture<TranscriptBlockList> future = run->promise.future();
    if (!run->token) {
        run->fail(std::make_exception_ptr(
            CloudTranscriberError(CloudTranscriberError::Kind::NotSignedIn)));
        return future;
    }
    QtConcurrent::run([source] {
        AudioFileReader reader(source);
        return double(reader.frameCount()) / reader.sampleRate();
    }).then(QCoreApplication::instance(), [run](QFuture<double> done) {
        try {
            run->duration = done.result();
        } catch (...) {
            return run->fail(std::current_exception());
        }
        if (!std::isfinite(run->duration) || run->duration < 0)
            return run->fail(std::make_exception_ptr(
                CloudTranscriberError(CloudTranscriberError::Kind::ExportFailed)));
        run->pieces = std::max(1, int(std::ceil(run->duration / chunkLength)));
        sendPiece(run, 0);
    });
    return future;
}

} // namespace CloudTranscriber
