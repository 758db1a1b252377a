/*
 * Converts a voice profile to and from two JSON forms that share their keys but differ in the date
 * and in strictness. Reading the stored form stops with an exception at the first bad value, while
 * reading the other form returns nothing or passes over what it can do without. Both readers take
 * their weights through the same helper.
 */
#include "audio/VoiceProfile.h"

#include "model/Json.h"
#include "platform/QuiltraError.h"

#include <QJsonArray>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <optional>

namespace
{

// Zero point of the stored createdAt: 0 is this midnight and 86400.5 is half a second past the
// next one. Changing it would shift every date already stored.
const QDateTime kReferenceDate(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());

// A weight as float; nothing for a value that is not a number or that float cannot
// hold (converting one is undefined).
std::optional<float> weightOf(const QJsonValue& v)
{
    if (!v.isDouble() || std::fabs(v.toDouble()) > std::numeric_limits<float>::max())
        return std::nullopt;
    return float(v.toDouble());
}

} // namespace

VoiceProfile VoiceProfile::fromStoredJson(const QJsonObject& obj)
{
    VoiceProfile p;
    const auto id = json::parseUuid(json::requireString(obj, QStringLiteral("id")));
    if (!id)
        throw DecodingError(QStringLiteral("id"));
    p.id = *id;
    p.name = json::requireString(obj, QStringLiteral("name"));
    const QJsonValue weights = obj.value(QStringLiteral("weights"));
    if (!weights.isArray())
        throw DecodingError(QStringLiteral("weights"));
    // One bad weight rejects the whole profile, but an empty array is accepted here, unlike in
    // fromJsonObject.
    for (const QJsonValue& v : weights.toArray()) {
        const auto w = weightOf(v);
        if (!w)
            throw DecodingError(QStringLiteral("weights"));
        p.weights.append(*w);
    }
    const double seconds = json::requireDouble(obj, QStringLiteral("createdAt"));
    // Rounds to whole milliseconds, the unit toStoredJson writes from, so 1.2346 s becomes 1235 ms
    // rather than 1234.
    p.createdAt = kReferenceDate.addMSecs(qint64(std::llround(seconds * 1000.0)));
    return p;
}

QJsonObject VoiceProfile::toStoredJson() const
{
    QJsonArray w;
    for (float v : weights)
        w.append(json::number(double(v), QStringLiteral("weights")));
    return { { QStringLiteral("id"), id.toUpper() }, { QStringLiteral("name"), name },
        { QStringLiteral("weights"), w },
        { QStringLiteral("createdAt"),
            json::number(double(kReferenceDate.msecsTo(createdAt)) / 1000.0,
                QStringLiteral("createdAt")) } };
}

QJsonObject VoiceProfile::jsonObject() const
{
    QJsonArray w;
    for (float v : weights)
        w.append(json::number(double(v), QStringLiteral("weights")));
    // The Z in the pattern is literal text, so the time must be turned into UTC first or a local
    // time would be labelled as UTC. Milliseconds are dropped.
    return { { QStringLiteral("id"), id.toUpper() }, { QStringLiteral("name"), name },
        { QStringLiteral("weights"), w },
        { QStringLiteral("createdAt"),
            createdAt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")) } };
}

std::optional<VoiceProfile> VoiceProfile::fromJsonObject(const QJsonObject& obj)
{
    VoiceProfile p;
    const QJsonValue id = obj.value(QStringLiteral("id"));
    const auto uuid = id.isString() ? json::parseUuid(id.toString()) : std::nullopt;
    if (!uuid)
        return std::nullopt;
    p.id = *uuid;
    const QJsonValue name = obj.value(QStringLiteral("name"));
    if (!name.isString())
        return std::nullopt;
    p.name = name.toString();
    const QJsonValue weights = obj.value(QStringLiteral("weights"));
    if (!weights.isArray())
        return std::nullopt;
    // Unusable weights are skipped and the list closes up: [0.5, "x", 1] reads as 0.5 and 1.
    for (const QJsonValue& v : weights.toArray())
        if (const auto w = weightOf(v))
            p.weights.append(*w);
    if (p.weights.isEmpty())
        return std::nullopt;
    const QJsonValue created = obj.value(QStringLiteral("createdAt"));
    QDateTime when;
    if (created.isString())
        when = QDateTime::fromString(created.toString(), Qt::ISODate);
    // A missing, non-text or unparsable date leaves the value invalid and ends up here too.
    p.createdAt = when.isValid() ? when.toUTC() : QDateTime::currentDateTimeUtc();
    return p;
}
