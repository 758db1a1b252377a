#include "camera/RemoteCameraProtocol.h"

#include "model/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtEndian>

#include <charconv>
#include <cmath>
#include <limits>

namespace RemoteCameraProtocol
{

Command Command::fromJson(const QJsonObject& obj)
{
    Command c;
    c.kind = json::requireEnum<Kind>(obj, QStringLiteral("kind"));
    c.hostTime = json::requireDouble(obj, QStringLiteral("hostTime"));
    c.peerTime = json::optionalDoubleIfPresent(obj, QStringLiteral("peerTime"));
    if (!json::isAbsent(obj, QStringLiteral("clips")))
        c.clips = json::requireObjects<CameraClip, QList<CameraClip>>(
            json::requireArray(obj, QStringLiteral("clips")), QStringLiteral("clips"));
    c.serviceName = json::optionalStringIfPresent(obj, QStringLiteral("serviceName"));
    c.clipID = json::optionalUuid(obj, QStringLiteral("clipID"));
    return c;
}

QJsonObject Command::toJson() const
{
    QJsonObject obj {
        { QStringLiteral("kind"), enumText(kind) },
        { QStringLiteral("hostTime"), json::number(hostTime, QStringLiteral("hostTime")) },
    };
    if (peerTime)
        obj.insert(QStringLiteral("peerTime"), json::number(*peerTime, QStringLiteral("peerTime")));
    if (clips)
        obj.insert(QStringLiteral("clips"), json::writeObjects(*clips));
    if (serviceName)
        obj.insert(QStringLiteral("serviceName"), *serviceName);
    if (clipID)
        obj.insert(QStringLiteral("clipID"), clipID->toUpper());
    return obj;
}

QByteArray Command::encoded() const
{
    try {
        return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
    } catch (const EncodingError&) {
        return {};
    }
}

std::optional<Command> Command::decode(const QByteArray& message)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    try {
        return fromJson(doc.object());
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

bool isPreviewFrame(const QByteArray& message)
{
    return !message.isEmpty() && quint8(message.at(0)) == 0xFF;
}

double clockOffset(double peerTime, double sentAt, double now)
{
    const double rtt = now - sentAt;
    return peerTime - (sentAt + rtt * 0.5);
}

namespace
{

// A decimal number as the camera writes it; no spaces, finite only.
std::optional<double> finiteNumber(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    double value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<ResourceName> parseResourceName(const QString& name)
{
    // At most two splits at "|"; empty parts are dropped and do not count.
    QStringList parts;
    qsizetype start = 0;
    while (parts.size() < 2) {
        const qsizetype bar = name.indexOf(QLatin1Char('|'), start);
        if (bar < 0)
            break;
        if (bar > start)
            parts.append(name.mid(start, bar - start));
        start = bar + 1;
    }
    if (start < name.size())
        parts.append(name.mid(start));
    if (parts.size() != 3 || parts.at(0) != QLatin1String("ovcam"))
        return std::nullopt;
    const std::optional<double> seconds = finiteNumber(parts.at(1));
    if (!seconds)
        return std::nullopt;
    QString fileName = parts.at(2);
    if (fileName.endsWith(QLatin1String(".mov")))
        fileName.chop(4);
    return ResourceName { *seconds, fileName };
}

QByteArray clipRequest(const QString& clipId)
{
    return clipId.toUpper().toUtf8() + '\n';
}

std::optional<qint64> clipBodyLength(const QByteArray& header)
{
    if (header.size() != kClipHeaderBytes)
        return std::nullopt;
    const quint64 length = qFromBigEndian<quint64>(header.constData());
    if (length == 0 || length > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return qint64(length);
}

} // namespace RemoteCameraProtocol
