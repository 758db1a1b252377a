#include "platform/speech/SpeechEndpoint.h"

#include "platform/AppPaths.h"
#include "platform/AudioFileWriter.h"
#include "platform/Defaults.h"
#include "platform/QuiltraError.h"
#include "platform/ServiceUrl.h"

#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrentRun>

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
constexpr int kCancelPollMs = 100;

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

QUrl endpointUrl(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString joined = url.path();
    while (joined.endsWith(QLatin1Char('/')))
        joined.chop(1);
    url.setPath(joined + path);
    return url;
}

QNetworkRequest makeRequest(const QUrl& url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // The audio goes to the server the user named and nowhere else.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// Runs a local event loop on the calling thread (a worker) until the reply ends, and
// gives its body; a set cancel flag aborts it.
QByteArray awaitReply(QNetworkReply* reply, const std::atomic_bool* cancel)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    bool cancelled = false;
    if (cancel) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (cancel->load()) {
                cancelled = true;
                reply->abort();
            }
        });
        poll.start(kCancelPollMs);
    }
    if (!reply->isFinished())
        loop.exec();
    if (cancelled)
        raise(SpeechEndpoint::Cancelled);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        raise(SpeechEndpoint::Unreachable);
    const int code = status.toInt();
    if (code < 200 || code > 299)
        raise(SpeechEndpoint::Failed);
    if (reply->error() != QNetworkReply::NoError)
        raise(SpeechEndpoint::Unreachable); // cut off mid-answer
    return reply->readAll();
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
    : QObject(parent)
    , m_defaults(defaults)
{
    connect(&defaults, &Defaults::valueChanged, this, [this](const QString& key) {
        if (key == kEndpointKey || key == kTimeoutKey)
            probe();
    });
    probe();
}

SpeechEndpoint::~SpeechEndpoint()
{
    m_cancel->store(true);
}

void SpeechEndpoint::setServer(std::optional<Server> server)
{
    const bool same = m_server.has_value() == server.has_value()
        && (!server
            || (m_server->base == server->base && m_server->model == server->model
                && m_server->timeoutMs == server->timeoutMs));
    m_server = std::move(server);
    if (!same)
        Q_EMIT serverChanged();
}

void SpeechEndpoint::setProbing(bool probing)
{
    if (m_probing == probing)
        return;
    m_probing = probing;
    Q_EMIT probingChanged();
}

void SpeechEndpoint::probe()
{
    const quint64 generation = ++m_generation;
    const std::optional<QUrl> base = baseUrl(m_defaults.stringValue(kEndpointKey, QString()));
    const double seconds = m_defaults.doubleValue(kTimeoutKey, kDefaultTimeoutSeconds);
    const int timeoutMs = std::isfinite(seconds) && seconds > 0
        ? int(std::min(seconds, 86400.0) * 1000)
        : kDefaultTimeoutSeconds * 1000;
    if (!base) {
        setServer(std::nullopt);
        setProbing(false);
        return;
    }
    setProbing(true);
    const int probeMs = std::min(timeoutMs, kProbeTimeoutMs);
    QtConcurrent::run([url = *base, probeMs, cancel = m_cancel] {
        return probeModel(url, probeMs, cancel.get());
    }).then(this, [this, generation, url = *base, timeoutMs](QFuture<QString> done) {
        if (generation != m_generation)
            return;
        try {
            setServer(Server { url, done.result(), timeoutMs });
        } catch (...) {
            setServer(std::nullopt); // no server there: the cloud route stays
        }
        setProbing(false);
    });
}

std::optional<QUrl> SpeechEndpoint::baseUrl(const QString& setting)
{
    const QString text = setting.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!serviceurl::isAllowed(url) || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    return url;
}

QString SpeechEndpoint::probeModel(const QUrl& base, int timeoutMs, const std::atomic_bool* cancel)
{
    QNetworkAccessManager network;
    QNetworkReply* reply
        = network.get(makeRequest(endpointUrl(base, QStringLiteral("/models")), timeoutMs));
    const QByteArray body = awaitReply(reply, cancel);
    delete reply;
    const QJsonValue data = QJsonDocument::fromJson(body).object().value(QStringLiteral("data"));
    for (const QJsonValue& v : data.toArray()) {
        const QJsonValue id = v.toObject().value(QStringLiteral("id"));
        if (id.isString() && !id.toString().isEmpty())
            return id.toString();
    }
    raise(BadAnswer);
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
    return readAnswer(awaitReply(reply, cancel), seconds);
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
