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

namespace
{

const QString kDomain = QStringLiteral("SpeechEndpoint");
// Servers round their last times up a little past the end of the audio.
constexpr double kEndSlack = 0.25;
// A word belongs to the last segment starting before it, give or take this.
constexpr double kWordSlack = 0.05;

QString message(int code)
{
    switch (code) {
    case SpeechEndpoint::Unreachable:
        return QStringLiteral("オンデバイス音声認識のサーバーに接続できませんでした。"
                              "クラウド文字起こしをご利用ください。");
    case SpeechEndpoint::Failed:
        return QStringLiteral("オンデバイス音声認識のサーバーが文字起こしに失敗しました。"
                              "クラウド文字起こしをご利用ください。");
    case SpeechEndpoint::BadAnswer:
        return QStringLiteral("オンデバイス音声認識のサーバーの応答に正しい時刻がありませんでした。"
                              "クラウド文字起こしをご利用ください。");
    default:
        return QStringLiteral("文字起こしを中止しました。");
    }
}

[[noreturn]] void raise(int code)
{
    throw QuiltraError(kDomain, code, message(code));
}

// The answer's body; anything but a whole 2xx answer fails.
QByteArray awaitAnswer(QNetworkReply* reply, const std::atomic_bool* cancel)
{
    const LocalEndpoint::Reply done = LocalEndpoint::awaitReply(reply, cancel);
    switch (done.outcome) {
    case LocalEndpoint::Reply::Outcome::cancelled:
        raise(SpeechEndpoint::Cancelled);
    case LocalEndpoint::Reply::Outcome::unreachable:
        raise(SpeechEndpoint::Unreachable);
    case LocalEndpoint::Reply::Outcome::answered:
        break;
    }
    if (!done.ok())
        raise(SpeechEndpoint::Failed);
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
        raise(SpeechEndpoint::BadAnswer);
    return v.toDouble();
}

QString requireText(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        raise(SpeechEndpoint::BadAnswer);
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
        raise(SpeechEndpoint::BadAnswer);
    QList<Timed> out;
    double previousStart = 0;
    for (const QJsonValue& v : list.toArray()) {
        if (!v.isObject())
            raise(SpeechEndpoint::BadAnswer);
        const QJsonObject o = v.toObject();
        Timed t { requireText(o, textKey), requireTime(o, QStringLiteral("start")),
            requireTime(o, QStringLiteral("end")) };
        if (t.start < 0 || t.end < t.start || t.end > seconds + kEndSlack
            || t.start < previousStart)
            raise(SpeechEndpoint::BadAnswer);
        t.end = std::min(t.end, seconds);
        t.start = std::min(t.start, t.end);
        previousStart = t.start;
        out.append(t);
    }
    return out;
}

} // namespace

SpeechEndpoint::SpeechEndpoint(Defaults& defaults, QObject* parent)
    : LocalEndpoint(defaults, kEndpointKey, kTimeoutKey, kDefaultTimeoutSeconds, parent)
{
}

QList<SpeechRecognizer::Segment> SpeechEndpoint::transcribe(const Server& server,
    const QString& wavPath, double seconds, const QString& language, const std::atomic_bool* cancel)
{
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart audio;
    audio.setHeader(QNetworkRequest::ContentDispositionHeader,
        "form-data; name=\"file\"; filename=\"audio.wav\"");
    audio.setHeader(QNetworkRequest::ContentTypeHeader, "audio/wav");
    auto* file = new QFile(wavPath, form);
    if (!file->open(QIODevice::ReadOnly)) {
        delete form;
        throw QuiltraError(kDomain, Failed, QStringLiteral("音声ファイルを読み込めませんでした。"));
    }
    audio.setBodyDevice(file);
    form->append(audio);
    form->append(textPart("model", server.model));
    form->append(textPart("language", language));
    form->append(textPart("response_format", QStringLiteral("verbose_json")));
    form->append(textPart("timestamp_granularities[]", QStringLiteral("segment")));
    form->append(textPart("timestamp_granularities[]", QStringLiteral("word")));

    QNetworkAccessManager network;
    QNetworkReply* reply = network.post(
        makeRequest(
            endpointUrl(server.base, QStringLiteral("/audio/transcriptions")), server.timeoutMs),
        form);
    form->setParent(reply);
    std::unique_ptr<QNetworkReply> owner(reply);
    return readAnswer(awaitAnswer(reply, cancel), seconds);
}

QList<SpeechRecognizer::Segment> SpeechEndpoint::transcribeSamples(const Server& server,
    const QList<float>& samples16k, const QString& language, const std::atomic_bool* cancel)
{
    const double rate = SpeechRecognizer::kSampleRate;
    const QString wav = AppPaths::tempFile(QStringLiteral("stt-"), QStringLiteral("wav"));
    try {
        AudioFileWriter writer(wav, AudioFileFormat::wavFloat(rate, 1));
        const float* mono = samples16k.constData();
        writer.write(&mono, samples16k.size());
        writer.close();
        auto segments = transcribe(server, wav, double(samples16k.size()) / rate, language, cancel);
        QFile::remove(wav);
        return segments;
    } catch (...) {
        QFile::remove(wav);
        throw;
    }
}

QList<SpeechRecognizer::Segment> SpeechEndpoint::readAnswer(const QByteArray& json, double seconds)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        raise(BadAnswer);
    // Both lists were asked for; without either the times cannot be trusted.
    const QList<Timed> segments = readTimed(
        doc.object().value(QStringLiteral("segments")), QStringLiteral("text"), seconds);
    const QList<Timed> words
        = readTimed(doc.object().value(QStringLiteral("words")), QStringLiteral("word"), seconds);

    QList<SpeechRecognizer::Segment> out;
    for (const Timed& s : segments)
        out.append(SpeechRecognizer::Segment { s.start, s.end, s.text.trimmed(), {} });
    qsizetype at = 0;
    for (const Timed& w : words) {
        const QString text = w.text.trimmed();
        if (text.isEmpty() || out.isEmpty())
            continue;
        while (at + 1 < out.size() && out[at + 1].start <= w.start + kWordSlack)
            ++at;
        out[at].words.append(SpeechRecognizer::Word { text, w.start, w.end });
    }
    return out;
}
