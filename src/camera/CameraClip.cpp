/*
 * Maps a clip record to a JSON object and back under the same six keys, so whatever toJson writes
 * has every key fromJson requires. It also converts the creation time to Unix time and hashes the
 * record.
 */
#include "camera/CameraClip.h"

#include "camera/RemoteCameraProtocol.h"
#include "model/Json.h"

#include <QHashFunctions>

CameraClip CameraClip::fromJson(const QJsonObject& obj)
{
    CameraClip c;
    c.id = json::requireUuid(obj, QStringLiteral("id"));
    c.fileName = json::requireString(obj, QStringLiteral("fileName"));
    c.displayName = json::requireString(obj, QStringLiteral("displayName"));
    c.createdAt = json::requireDouble(obj, QStringLiteral("createdAt"));
    c.duration = json::requireDouble(obj, QStringLiteral("duration"));
    c.transferred = json::requireBool(obj, QStringLiteral("transferred"));
    return c;
}

QJsonObject CameraClip::toJson() const
{
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("fileName"), fileName },
        { QStringLiteral("displayName"), displayName },
        { QStringLiteral("createdAt"), json::number(createdAt, QStringLiteral("createdAt")) },
        { QStringLiteral("duration"), json::number(duration, QStringLiteral("duration")) },
        { QStringLiteral("transferred"), transferred },
    };
}

double CameraClip::createdAtUnix() const
{
    // Shifts the origin only, the unit stays seconds: a createdAt of 0 yields the constant itself.
    return createdAt + RemoteCameraProtocol::kReferenceDateUnix;
}

size_t qHash(const CameraClip& clip, size_t seed)
{
    // Covers the same six fields as the defaulted equality, so equal clips hash alike.
    return qHashMulti(seed, clip.id, clip.fileName, clip.displayName, clip.createdAt, clip.duration,
        clip.transferred);
}
