#include "platform/speech/SpeechEndpoint.h"

#include "platform/AppPaths.h"
#include "platform/AudioFileWriter.h"
#include "platform/QuiltraError.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cmath>

const QString SpeechEndpoint::kEndpointKey = QStringLiteral("localSpeechEndpoint");
const QString SpeechEndpoint::kTimeoutKey = QStringLiteral("localSpeechTimeoutSeconds");
const QString SpeechEndpoint::kModelKey = QStringLiteral("localSpeechModel");

namespace
{

const QString kDomain = QStringLiteral("SpeechEndpoint");
// Servers round their last times up a little past the end of the audio.
constexpr double kEndSlack = 0.25;
// A word belongs to the last segment starting before it, give or take this.
constexpr double kWordSlack = 0.05;

const QString kSpeechServer = QStringLiteral("この端末の音声認識サーバー");

[[noreturn]] void raise(int code, const QString& text)
{
    throw QuiltraError(kDomain, code, text);
}

[[noreturn]] void raiseBadAnswer()
{
    raise(SpeechEndpoint::BadAnswer,
        kSpeechServer
            + QStringLiteral(
                "の応答に正しい時刻がありませんでした。サーバーが OpenAI 互換の "
                "verbose_json で、音声の長さに収まる区間の時刻を返すか確認してください。"));
}

[[noreturn]] void raiseNotVerbose()
{
    raise(SpeechEndpoint::NotVerbose,
        kSpeechServer
            + QStringLiteral(
                "の応答に時刻がありませんでした。サーバーが response_format="
                "verbose_json に対応し、区間(segments)の時刻を返すよう設定してください。"));
}

[[noreturn]] void raiseUnreachable(const QUrl& base)
{
    raise(SpeechEndpoint::Unreachable,
        kSpeechServer + QStringLiteral("(%1)が応答しませんでした。").arg(base.toString())
            + QStringLiteral("サーバーが起動しているか、接続設定のアドレスを確認してください。"));
}

// What to change for an error status.
QString hintFor(int status)
{
    if (status == 401 || status == 403)
        return QStringLiteral("接続設定の API キーを確認してください。");
    if (status == 404 || status == 405)
        return QStringLiteral(
            "アドレスが …/v1 までを指し、サーバーが POST /v1/audio/transcriptions "
            "に対応しているか確認してください。");
    if (status == 400 || status == 422)
        return QStringLiteral("接続設定のモデル名と、サーバーがこの言語と verbose_json "
                              "に対応しているかを確認してください。");
    if (status == 413)
        return QStringLiteral("サーバーが受け付けるファイルの大きさの上限を確認してください。");
    return QStringLiteral("サーバーのログを確認してください。");
}

[[noreturn]] void raiseFailed(const QUrl& base, int status, const QString& serverMessage)
{
    QString text = kSpeechServer
        + QStringLiteral("(%1)がエラーを返しました(HTTP %2)").arg(base.toString()).arg(status);
    text += serverMessage.isEmpty() ? QStringLiteral("。") : QStringLiteral(": ") + serverMessage;
    if (!text.endsWith(QChar(0x3002)))
        text += QChar(0x3002);
    raise(SpeechEndpoint::Failed, text + hintFor(status));
}

// The answer's body; anything but a whole 2xx answer fails.
QByteArray awaitAnswer(QNetworkReply* reply, const QUrl& base, const std::atomic_bool* cancel)
{
    const LocalEndpoint::Reply done = LocalEndpoint::awaitReply(reply, cancel);
    switch (done.outcome) {
    case LocalEndpoint::Reply::Outcome::cancelled:
        raise(SpeechEndpoint::Cancelled, QStringLiteral("文字起こしを中止しました。"));
    case LocalEndpoint::Reply::Outcome::unreachable:
        raiseUnreachable(base);
    case LocalEndpoint::Reply::Outcome::answered:
        break;
    }
    if (!done.ok())
        raiseFailed(base, done.status, LocalEndpoint::serverMessage(done.body));
    return done.body;
}

QHttpPart textPart(const QByteArray& name, const QString& value)
{
    QHttpPart part;
    part.setHeader(
        QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=\"" + name + "\""));
    part.setBody(value.toUtf8());
    return part;
}

double requireTime(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        raiseBadAnswer();
    return v.toDouble();
}

QString requireText(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        raiseBadAnswer();
    return v.toString();
}

// One timed item of the answer, checked against the file and the item before it.
struct Timed {
    QString text;
    double start = 0;
    double end = 0;
};

QList<Timed> readTimed(const QJsonValue& list, const QString& textKey, double seconds)
{
    if (!list.isArray())
        raiseBadAnswer();
    QList<Timed> out;
    double previousStart = 0;
    for (const QJsonValue& v : list.toArray()) {
        if (!v.isObject())
            raiseBadAnswer();
        const QJsonObject o = v.toObject();
        Timed t { requireText(o, textKey), requireTime(o, QStringLiteral("start")),
            requireTime(o, QStringLiteral("end")) };
        if (t.start < 0 || t.end < t.start || t.end > seconds + kEndSlack
            || t.start < previousStart)
            raiseBadAnswer();
        t.end = std::min(t.end, seconds);
        t.start = std::min(t.start, t.end);
        previousStart = t.start;
        out.append(t);
    }
    return out;
}

} // namespace

SpeechEndpoint::SpeechEndpoint(Defaults& defaults, QObject* parent)
    : LocalEndpoint(defaults, kEndpointKey, kTimeoutKey, kModelKey, kDefaultTimeoutSeconds, parent)
{
}

namespace
{

// One POST of a WAV file; the body of a 2xx answer.
QByteArray postWav(const SpeechEndpoint::Server& server, const QString& wavPath,
    const QString& language, const std::atomic_bool* cancel)
{
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart audio;
    audio.setHeader(QNetworkRequest::ContentDispositionHeader,
        "form-data; name=\"file\"; filename=\"audio.wav\"");
    audio.setHeader(QNetworkRequest::ContentTypeHeader, "audio/wav");
    auto* file = new QFile(wavPath, form);
    if (!file->open(QIODevice::ReadOnly)) {
        delete form;
        raise(SpeechEndpoint::Failed, QStringLiteral("音声ファイルを読み込めませんでした。"));
    }
    audio.setBodyDevice(file);
    form->append(audio);
    // Servers that list no models may not need a name; one the user gave is sent.
    if (!server.model.isEmpty())
        form->append(textPart("model", server.model));
    form->append(textPart("language", language));
    form->append(textPart("response_format", QStringLiteral("verbose_json")));
    form->append(textPart("timestamp_granularities[]", QStringLiteral("segment")));
    form->append(textPart("timestamp_granularities[]", QStringLiteral("word")));

    QNetworkAccessManager network;
    QNetworkReply* reply = network.post(
        LocalEndpoint::makeRequest(
            LocalEndpoint::endpointUrl(server.base, QStringLiteral("/audio/transcriptions")),
            server.timeoutMs, server.apiKey),
        form);
    form->setParent(reply);
    std::unique_ptr<QNetworkReply> owner(reply);
    return awaitAnswer(reply, server.base, cancel);
}

// Samples at 16 kHz as a temporary WAV for the call, removed after it.
template <typename Call> auto withWav(const QList<float>& samples16k, Call call)
{
    const QString wav = AppPaths::tempFile(QStringLiteral("stt-"), QStringLiteral("wav"));
    try {
        AudioFileWriter writer(wav, AudioFileFormat::wavFloat(SpeechRecognizer::kSampleRate, 1));
        const float* mono = samples16k.constData();
        writer.write(&mono, samples16k.size());
        writer.close();
        auto out = call(wav);
        QFile::remove(wav);
        return out;
    } catch (...) {
        QFile::remove(wav);
        throw;
    }
}

} // namespace

QList<SpeechRecognizer::Segment> SpeechEndpoint::transcribe(const Server& server,
    const QString& wavPath, double seconds, const QString& language, const std::atomic_bool* cancel)
{
    return readAnswer(postWav(server, wavPath, language, cancel), seconds);
}

QList<SpeechRecognizer::Segment> SpeechEndpoint::transcribeSamples(const Server& server,
    const QList<float>& samples16k, const QString& language, const std::atomic_bool* cancel)
{
    const double seconds = double(samples16k.size()) / SpeechRecognizer::kSampleRate;
    return withWav(samples16k,
        [&](const QString& wav) { return transcribe(server, wav, seconds, language, cancel); });
}

QList<SpeechRecognizer::Segment> SpeechEndpoint::readAnswer(const QByteArray& json, double seconds)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // A plain "text" answer, or a "json" one with only the text: no times to use.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        raiseNotVerbose();
    const QJsonObject answer = doc.object();
    const QJsonValue segmentList = answer.value(QStringLiteral("segments"));
    if (segmentList.isUndefined() || segmentList.isNull())
        raiseNotVerbose();
    const QList<Timed> segments = readTimed(segmentList, QStringLiteral("text"), seconds);

    QList<SpeechRecognizer::Segment> out;
    for (const Timed& s : segments)
        out.append(SpeechRecognizer::Segment { s.start, s.end, s.text.trimmed(), {} });
    const auto addWord = [](SpeechRecognizer::Segment& segment, const Timed& w) {
        const QString text = w.text.trimmed();
        if (!text.isEmpty())
            segment.words.append(SpeechRecognizer::Word { text, w.start, w.end });
    };

    // Words at the top are shared out to the segments they fall in.
    const QJsonValue topWords = answer.value(QStringLiteral("words"));
    if (!topWords.isUndefined() && !topWords.isNull()) {
        qsizetype at = 0;
        for (const Timed& w : readTimed(topWords, QStringLiteral("word"), seconds)) {
            if (out.isEmpty())
                break;
            while (at + 1 < out.size() && out[at + 1].start <= w.start + kWordSlack)
                ++at;
            addWord(out[at], w);
        }
        return out;
    }
    // Otherwise each segment may carry its own; without any, the segment's times stand.
    const QJsonArray segmentArray = segmentList.toArray();
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QJsonValue inner = segmentArray.at(i).toObject().value(QStringLiteral("words"));
        if (inner.isUndefined() || inner.isNull())
            continue;
        for (const Timed& w : readTimed(inner, QStringLiteral("word"), seconds))
            addWord(out[i], w);
    }
    return out;
}

SpeechEndpoint::Server SpeechEndpoint::connect(
    const Server& configured, const std::atomic_bool* cancel)
{
    const Probe probe = probeServer(configured.base, configured.apiKey,
        std::min(configured.timeoutMs, kProbeTimeoutMs), cancel);
    if (probe.outcome == Probe::Outcome::cancelled)
        raise(Cancelled, QStringLiteral("文字起こしを中止しました。"));
    if (probe.outcome == Probe::Outcome::unreachable)
        raiseUnreachable(configured.base);
    if (probe.outcome == Probe::Outcome::refused)
        raiseFailed(configured.base, probe.status, probe.serverMessage);
    const std::optional<Server> server
        = serverFrom(probe, configured.model, configured.timeoutMs, configured.apiKey);
    if (!server)
        raise(Failed, probeFailure(probe));
    return *server;
}

QString SpeechEndpoint::probeFailure(const Probe& probe)
{
    return describeFailure(probe, kSpeechServer);
}

QString SpeechEndpoint::test(const Server& server, const QString& language)
{
    // Half a second of silence asks for what every transcription needs, and no more.
    const QList<float> silence(SpeechRecognizer::kSampleRate / 2, 0.0f);
    const QByteArray body = withWav(
        silence, [&](const QString& wav) { return postWav(server, wav, language, nullptr); });
    readAnswer(body, 0.5);
    const QJsonValue heard
        = QJsonDocument::fromJson(body).object().value(QStringLiteral("language"));
    QString out = QStringLiteral("文字起こしの応答(verbose_json)を確認しました");
    if (heard.isString() && !heard.toString().isEmpty())
        out += QStringLiteral("(言語: %1)").arg(heard.toString());
    return out + QStringLiteral("。");
}
