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
#include <vector>

namespace CloudTranscriber {

namespace {

constexpr double kShortestPiece = 0.2;
constexpr double kWordTolerance = 0.05;

struct TimedText {
    QString text;
    double start = 0;
    double end = 0;
};

// Runs fn on the main thread and waits for it (the caller is a worker thread).
template <typename Fn>
void onMainThread(Fn fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::BlockingQueuedConnection);
}

template <typename T>
T await(QFuture<T> future)
{
    future.waitForFinished(); // rethrows the call's exception through result()
    return future.result();
}

QList<TranscriptBlock> merge(const QList<TimedText>& segments, const QList<TimedText>& words,
                             double duration)
{
    QList<TranscriptBlock> blocks;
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
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const TranscriptBlock& a, const TranscriptBlock& b) { return a.start < b.start; });
    return fillSilenceGaps(padBlockEdges(blocks, 0.3, 0.6, duration), 0.35, duration);
}

} // namespace

QString exportChunk(const QString& source, double start, double duration)
{
    const QString target = AppPaths::tempFile(QStringLiteral("cloud-stt-"), QStringLiteral("m4a"));
    try {
        AudioFileReader reader(source);
        const double rate = reader.sampleRate();
        const int channels = reader.channelCount();
        reader.seek(qint64(std::llround(start * rate)));
        AudioFileWriter writer(target, AudioFileFormat::m4aAac(rate, channels, 128000));
        AudioBuffer buffer(channels, 8192);
        qint64 left = qint64(std::llround(duration * rate));
        while (left > 0) {
            const qint64 got = reader.read(buffer, std::min<qint64>(left, 8192));
            if (got <= 0)
                break;
            writer.write(buffer);
            left -= got;
        }
        writer.close();
    } catch (const std::exception&) {
        QFile::remove(target);
        throw CloudTranscriberError(CloudTranscriberError::Kind::ExportFailed);
    }
    return target;
}

QFuture<QList<TranscriptBlock>> transcribe(const QString& source, const QString& language,
                                           std::function<void(const QString&)> progress,
                                           CloudUsageStore* usage)
{
    const std::optional<QString> token = HostingAPI::loadSessionToken();
    QPointer<CloudUsageStore> usageStore(usage);
    return QtConcurrent::run([=](QPromise<QList<TranscriptBlock>>& promise) {
        try {
            if (!token)
                throw CloudTranscriberError(CloudTranscriberError::Kind::NotSignedIn);
            double duration = 0;
            {
                AudioFileReader reader(source);
                duration = double(reader.frameCount()) / reader.sampleRate();
            }
            const int pieces = std::max(1, int(std::ceil(duration / chunkLength)));
            auto say = [&](const QString& prefix, int i) {
                const QString text = prefix + QStringLiteral("(%1/%2)").arg(i + 1).arg(pieces);
                if (progress)
                    onMainThread([progress, text] { progress(text); });
            };

            QList<TimedText> segments, words;
            for (int i = 0; i < pieces; ++i) {
                const double start = i * chunkLength;
                const double length = std::min(duration - start, chunkLength);
                if (!(length > kShortestPiece))
                    break;
                say(QStringLiteral("音声を準備中…"), i);
                const QString piece = exportChunk(source, start, length);
                try {
                    say(QStringLiteral("アップロード中…"), i);
                    const QString pathname = QStringLiteral("audio/") + AppPaths::newUuidString()
                                             + QLatin1Char('.') + QFileInfo(piece).suffix();
                    const QString url = await(HostingAPI::uploadBlob(*token, piece, QStringLiteral("audio/mp4"), pathname));
                    say(QStringLiteral("クラウドで文字起こし中…"), i);
                    const QJsonObject body{{QStringLiteral("audioURL"), url},
                                           {QStringLiteral("durationSec"), length},
                                           {QStringLiteral("language"), language},
                                           {QStringLiteral("timestamps"), true}};
                    const QByteArray answer = await(HostingAPI::request(QStringLiteral("ai/transcribe"), "POST", token, body));
                    const QJsonDocument doc = QJsonDocument::fromJson(answer);
                    if (!doc.isObject())
                        throw DecodingError(QStringLiteral("ai/transcribe"), QStringLiteral("not an object"));
                    const CloudTranscription result = CloudTranscription::fromJson(doc.object());
                    for (const auto& s : result.segments.value_or(QList<CloudTranscription::Segment>()))
                        segments.append({s.text, s.start + start, s.end + start});
                    for (const auto& w : result.words.value_or(QList<CloudTranscription::Word>()))
                        words.append({w.word, w.start + start, w.end + start});
                    const double used = result.usage.usedSeconds, limit = result.usage.limitSeconds;
                    onMainThread([usageStore, used, limit] {
                        if (usageStore)
                            usageStore->update(used, limit);
                    });
                } catch (...) {
                    QFile::remove(piece);
                    throw;
                }
                QFile::remove(piece);
            }
            promise.addResult(merge(segments, words, duration));
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

} // namespace CloudTranscriber
