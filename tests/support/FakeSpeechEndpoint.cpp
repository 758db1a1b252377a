#include "support/FakeSpeechEndpoint.h"

#include "platform/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace
{

const QString kEndpointKey = QStringLiteral("localSpeechEndpoint");
const QString kTimeoutKey = QStringLiteral("localSpeechTimeoutSeconds");

struct Part {
    QByteArray name;
    QByteArray fileName;
    QByteArray contentType;
    QByteArray body;
};

QByteArray headerParameter(const QByteArray& header, const QByteArray& key)
{
    for (QByteArray item : header.split(';')) {
        item = item.trimmed();
        if (!item.startsWith(QByteArray(key + "=")))
            continue;
        QByteArray value = item.mid(key.size() + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QList<Part> multipartParts(const QByteArray& contentType, const QByteArray& body)
{
    const QByteArray boundary = "--" + headerParameter(contentType, "boundary");
    QList<Part> out;
    if (boundary.size() <= 2)
        return out;
    qsizetype at = body.indexOf(boundary);
    while (at >= 0) {
        at += boundary.size();
        if (body.mid(at, 2) == "--")
            break;
        at += 2; // CRLF after the boundary
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        const qsizetype next = body.indexOf(QByteArray("\r\n" + boundary), at);
        if (headEnd < 0 || next < 0)
            break;
        Part part;
        for (const QByteArray& line : body.mid(at, headEnd - at).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = headerParameter(value, "name");
                part.fileName = headerParameter(value, "filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        part.body = body.mid(headEnd + 4, next - headEnd - 4);
        out.append(part);
        at = next + 2;
    }
    return out;
}

// The format and mono samples of a RIFF WAV (integer PCM of 16 bits or float of 32).
QList<float> readWav(const QByteArray& wav, FakeSpeechEndpoint::Upload& upload)
{
    QList<float> samples;
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return samples;
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const qsizetype size = u32(at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && size >= 16) {
            upload.formatTag = u16(body);
            upload.channels = u16(body + 2);
            upload.sampleRate = int(u32(body + 4));
            upload.bitsPerSample = u16(body + 14);
            if (upload.formatTag == 0xFFFE && size >= 26)
                upload.formatTag = u16(body + 24); // the sub-format of an extensible header
        } else if (id == "data" && upload.channels > 0 && upload.sampleRate > 0) {
            const int bytes = upload.bitsPerSample / 8;
            const qsizetype frames
                = std::min<qsizetype>(size, wav.size() - body) / (bytes * upload.channels);
            samples.resize(frames);
            for (qsizetype f = 0; f < frames; ++f) {
                float sum = 0;
                for (int c = 0; c < upload.channels; ++c) {
                    const char* p = wav.constData() + body + (f * upload.channels + c) * bytes;
                    if (upload.formatTag == 3 && bytes == 4) {
                        float v = 0;
                        std::memcpy(&v, p, 4);
                        sum += v;
                    } else if (upload.formatTag == 1 && bytes == 2) {
                        sum += float(qFromLittleEndian<qint16>(p)) / 32768.0f;
                    }
                }
                samples[f] = sum / float(upload.channels);
            }
            upload.seconds = double(frames) / upload.sampleRate;
        }
        at = body + size + (size & 1);
    }
    return samples;
}

} // namespace

FakeSpeechEndpoint::FakeSpeechEndpoint(QObject* parent)
    : QObject(parent)
{
    m_server.route("GET", "/v1/models", [this](const FakeHttpServer::Request& request) {
        if (!keyAccepted(request))
            return keyRefused();
        if (!listsModels)
            return FakeHttpServer::Response::json(404, R"({"detail":"Not Found"})");
        const QJsonObject entry { { QStringLiteral("id"), model },
            { QStringLiteral("object"), QStringLiteral("model") } };
        const QJsonObject list { { QStringLiteral("object"), QStringLiteral("list") },
            { QStringLiteral("data"), QJsonArray { entry } } };
        return FakeHttpServer::Response::json(200, QJsonDocument(list).toJson());
    });
    m_server.route("POST", "/v1/audio/transcriptions",
        [this](const FakeHttpServer::Request& request) { return transcribe(request); });
}

bool FakeSpeechEndpoint::keyAccepted(const FakeHttpServer::Request& request) const
{
    return requiredKey.isEmpty()
        || request.header("authorization") == QByteArray("Bearer " + requiredKey.toUtf8());
}

FakeHttpServer::Response FakeSpeechEndpoint::keyRefused()
{
    return FakeHttpServer::Response::json(401,
        R"({"error":{"message":"Invalid API key","type":"invalid_request_error","code":"invalid_api_key"}})");
}

QJsonObject FakeSpeechEndpoint::wordsInsideSegments(QJsonObject heard)
{
    QJsonArray segments = heard.value(QStringLiteral("segments")).toArray();
    const QJsonArray words = heard.value(QStringLiteral("words")).toArray();
    heard.remove(QStringLiteral("words"));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        QJsonObject segment = segments[i].toObject();
        segment[QStringLiteral("words")] = QJsonArray { words.at(i) };
        segments[i] = segment;
    }
    heard[QStringLiteral("segments")] = segments;
    return heard;
}

QString FakeSpeechEndpoint::baseUrl() const
{
    return m_server.baseUrl() + QStringLiteral("/v1");
}

void FakeSpeechEndpoint::configure(Defaults& defaults, double timeoutSeconds) const
{
    if (timeoutSeconds > 0)
        defaults.setDouble(kTimeoutKey, timeoutSeconds);
    defaults.setString(kEndpointKey, baseUrl());
}

QStringList FakeSpeechEndpoint::requestFaults(const Upload& upload, const QString& language) const
{
    const QMap<QString, QStringList> expected {
        // Without a model list, no name is known to send.
        { QStringLiteral("model"), listsModels ? QStringList { model } : QStringList() },
        { QStringLiteral("language"), { language } },
        { QStringLiteral("response_format"), { QStringLiteral("verbose_json") } },
        { QStringLiteral("timestamp_granularities[]"),
            { QStringLiteral("segment"), QStringLiteral("word") } },
    };
    QStringList out;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QStringList sent = upload.fields.value(it.key());
        if (sent != it.value())
            out.append(it.key() + QStringLiteral(": ") + sent.join(QLatin1Char(',')));
    }
    if (upload.fileContentType != "audio/wav")
        out.append(QStringLiteral("file type: ") + QString::fromLatin1(upload.fileContentType));
    if (upload.sampleRate != 16000 || upload.channels != 1)
        out.append(QStringLiteral("audio: %1 Hz, %2 channels")
                       .arg(upload.sampleRate)
                       .arg(upload.channels));
    return out;
}

QList<FakeSpeechEndpoint::Burst> FakeSpeechEndpoint::bursts(
    const QList<float>& samples, double rate)
{
    const qsizetype frame = qsizetype(rate / 100);
    QList<Burst> out;
    if (frame <= 0)
        return out;
    const double threshold = std::pow(10.0, -40.0 / 20.0);
    for (qsizetype at = 0; at < samples.size(); at += frame) {
        const qsizetype n = std::min(frame, samples.size() - at);
        double sum = 0;
        for (qsizetype i = 0; i < n; ++i)
            sum += double(samples[at + i]) * samples[at + i];
        if (std::sqrt(sum / double(n)) <= threshold)
            continue;
        const double start = double(at) / rate, end = double(at + n) / rate;
        if (!out.isEmpty() && start - out.last().end < 0.3)
            out.last().end = end;
        else
            out.append({ start, end });
    }
    out.removeIf([](const Burst& b) { return b.end - b.start < 0.05; });
    return out;
}

FakeHttpServer::Response FakeSpeechEndpoint::transcribe(const FakeHttpServer::Request& request)
{
    if (!keyAccepted(request))
        return keyRefused();
    Upload upload;
    QList<float> samples;
    for (const Part& part : multipartParts(request.header("content-type"), request.body)) {
        if (part.name == "file") {
            upload.fileContentType = part.contentType;
            samples = readWav(part.body, upload);
        } else {
            upload.fields[QString::fromUtf8(part.name)].append(QString::fromUtf8(part.body));
        }
    }
    m_server.forgetBodies();
    if (upload.sampleRate > 0)
        upload.heard = bursts(samples, upload.sampleRate);

    QJsonArray segments, words;
    QString text;
    for (const Burst& b : upload.heard) {
        const QString word = m_wordsHeard < this->words.size()
            ? this->words[m_wordsHeard]
            : QStringLiteral("音%1").arg(m_wordsHeard + 1);
        ++m_wordsHeard;
        segments.append(QJsonObject { { QStringLiteral("id"), segments.size() },
            { QStringLiteral("start"), b.start }, { QStringLiteral("end"), b.end },
            { QStringLiteral("text"), word } });
        words.append(QJsonObject { { QStringLiteral("word"), word },
            { QStringLiteral("start"), b.start }, { QStringLiteral("end"), b.end } });
        text += word;
    }
    const QJsonObject heard { { QStringLiteral("task"), QStringLiteral("transcribe") },
        { QStringLiteral("language"), upload.fields.value(QStringLiteral("language")).value(0) },
        { QStringLiteral("duration"), upload.seconds }, { QStringLiteral("text"), text },
        { QStringLiteral("segments"), segments }, { QStringLiteral("words"), words } };
    m_uploads.append(upload);
    if (answer)
        return answer(upload, heard);
    return FakeHttpServer::Response::json(200, QJsonDocument(heard).toJson());
}
