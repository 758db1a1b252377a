#include "hosting/HostingAPIAI.h"

#include "hosting/HostingAPI.h"
#include "hosting/HostingEnvelope.h"
#include "hosting/HostingTransport.h"
#include "hosting/RecordFields.h"

#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "platform/ServiceErrors.h"

#include <QFile>
#include <QJsonArray>

namespace HostingAPI
{

namespace
{

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

QJsonObject blocksBody(const QList<TranscriptLine>& lines)
{
    QJsonArray blocks;
    for (const TranscriptLine& line : lines)
        blocks.append(QJsonObject { { key("index"), line.index }, { key("text"), line.text } });
    return QJsonObject { { key("blocks"), blocks } };
}

std::optional<TopicGroup> topicGroup(const QJsonObject& obj)
{
    const QJsonValue title = obj.value(key("title"));
    const QJsonValue indexes = obj.value(key("blockIndexes"));
    if (!title.isString() || !indexes.isArray())
        return std::nullopt;
    TopicGroup group;
    group.title = title.toString();
    for (const QJsonValue& v : indexes.toArray()) {
        const std::optional<qint64> index = recordfields::integer(v);
        if (!index)
            return std::nullopt;
        group.blockIndexes.append(*index);
    }
    return group;
}

std::optional<TopicProposal> topicProposal(const QJsonObject& obj)
{
    const QJsonValue title = obj.value(key("title"));
    if (!title.isString() || title.toString().isEmpty())
        return std::nullopt;
    return TopicProposal { title.toString(), obj.value(key("note")).toString() };
}

template <typename T, typename Read>
QList<T> readEach(const QByteArray& body, const char* listKey, Read read)
{
    QList<T> out;
    for (const QJsonObject& obj : envelope::objects(envelope::top(body), key(listKey))) {
        if (std::optional<T> item = read(obj))
            out.append(std::move(*item));
    }
    return out;
}

QFuture<GeneratedAudio> download(
    const QUrl& audioURL, const QString& destination, qint64 remainingThisMonth)
{
    QString partial;
    try {
        partial = AppPaths::tempFile(QStringLiteral("download-"), QStringLiteral("part"));
    } catch (...) {
        return transport::failed<GeneratedAudio>(std::current_exception());
    }
    transport::Outgoing out;
    out.request = transport::newRequest(audioURL);
    out.downloadFilePath = partial;
    out.maxDownloadBytes = kMaxGeneratedAudioBytes;
    out.allowRedirect = [](const QUrl& url) { return transport::isAllowedScheme(url); };
    return transport::send(std::move(out))
        .then(QtFuture::Launch::Sync,
            [partial, destination, remainingThisMonth](const transport::Incoming& in) {
                if (!in.isHttp || in.status < 200 || in.status > 299) {
                    QFile::remove(partial);
                    throw HostingAPIError::invalidResponse();
                }
                QFile::remove(destination);
                if (!QFile::rename(partial, destination)) {
                    QFile::remove(partial);
                    throw QuiltraError(QStringLiteral("HostingAPI"), 5,
                        QStringLiteral("生成した音声を保存できませんでした。"));
                }
                return GeneratedAudio { QUrl::fromLocalFile(destination), remainingThisMonth };
            });
}

} // namespace

QFuture<QList<TopicGroup>> suggestTopics(const QString& token, const QList<TranscriptLine>& lines)
{
    return request(QStringLiteral("ai/topics"), "POST", token, blocksBody(lines))
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            return readEach<TopicGroup>(body, "groups", topicGroup);
        });
}

QFuture<QList<CutSuggestion>> suggestCuts(const QString& token, const QList<TranscriptLine>& lines)
{
    return request(QStringLiteral("ai/cuts"), "POST", token, blocksBody(lines))
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            return readEach<CutSuggestion>(body, "cuts", CutSuggestion::fromJsonObject);
        });
}

QFuture<QList<TopicProposal>> planTopics(
    const QString& token, const QString& episodeConcept, const QStringList& existing, qint64 count)
{
    const QJsonObject body { { key("concept"), episodeConcept },
        { key("existing"), QJsonArray::fromStringList(existing) }, { key("count"), count } };
    return request(QStringLiteral("ai/plan"), "POST", token, body)
        .then(QtFuture::Launch::Sync, [](const QByteArray& answer) {
            return readEach<TopicProposal>(answer, "topics", topicProposal);
        });
}

QFuture<GeneratedAudio> generateAudio(
    const QString& token, const QString& kind, const QString& prompt, double durationSec)
{
    QString destination;
    QJsonObject body;
    try {
        const QString name = QStringLiteral("gen-") + kind + QLatin1Char('-')
            + AppPaths::newUuidString() + QStringLiteral(".mp3");
        const std::optional<QString> path = AppPaths::childPath(AppPaths::temporaryFolder(), name);
        if (!path)
            throw QuiltraError(QStringLiteral("HostingAPI"), 4,
                QStringLiteral("音声の種類の名前に使えない文字が含まれています。"));
        destination = *path;
        body = QJsonObject { { key("kind"), kind }, { key("prompt"), prompt },
            { key("durationSec"), json::number(durationSec, key("durationSec")) } };
    } catch (...) {
        return transport::failed<GeneratedAudio>(std::current_exception());
    }
    return request(QStringLiteral("ai/generate-audio"), "POST", token, body)
        .then(QtFuture::Launch::Sync,
            [destination](const QByteArray& answer) {
                const QJsonObject top = envelope::top(answer);
                const QJsonValue address = top.value(key("audioURL"));
                const QUrl url(address.toString(), QUrl::StrictMode);
                if (!address.isString() || !transport::isAllowedScheme(url))
                    throw HostingAPIError::invalidResponse();
                const QJsonValue usage = top.value(key("usage"));
                const qint64 remaining
                    = recordfields::integer(usage.toObject().value(key("remainingThisMonth")))
                          .value_or(0);
                return download(url, destination, remaining);
            })
        .unwrap();
}

} // namespace HostingAPI
