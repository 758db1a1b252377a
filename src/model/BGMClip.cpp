#include "model/BGMClip.h"

#include "model/Json.h"

BGMClip BGMClip::fromJson(const QJsonObject& obj)
{
    BGMClip c { .id = json::requireUuid(obj, QStringLiteral("id")) };
    c.name = json::requireString(obj, QStringLiteral("name"));
    c.fileName = json::requireString(obj, QStringLiteral("fileName"));
    c.startTime = json::requireDouble(obj, QStringLiteral("startTime"));
    c.duration = json::requireDouble(obj, QStringLiteral("duration"));
    c.sourceDuration = json::requireDouble(obj, QStringLiteral("sourceDuration"));
    c.gain = json::requireDouble(obj, QStringLiteral("gain"));
    c.fadeIn = json::requireDouble(obj, QStringLiteral("fadeIn"));
    c.fadeOut = json::requireDouble(obj, QStringLiteral("fadeOut"));
    c.isMuted = json::requireBool(obj, QStringLiteral("isMuted"));
    c.loops = json::requireBool(obj, QStringLiteral("loops"));
    c.duckAmount = json::optionalDouble(obj, QStringLiteral("duckAmount"), 0);
    return c;
}

QJsonObject BGMClip::toJson() const
{
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("name"), name },
        { QStringLiteral("fileName"), fileName },
        { QStringLiteral("startTime"), json::number(startTime, QStringLiteral("startTime")) },
        { QStringLiteral("duration"), json::number(duration, QStringLiteral("duration")) },
        { QStringLiteral("sourceDuration"),
            json::number(sourceDuration, QStringLiteral("sourceDuration")) },
        { QStringLiteral("gain"), json::number(gain, QStringLiteral("gain")) },
        { QStringLiteral("fadeIn"), json::number(fadeIn, QStringLiteral("fadeIn")) },
        { QStringLiteral("fadeOut"), json::number(fadeOut, QStringLiteral("fadeOut")) },
        { QStringLiteral("isMuted"), isMuted },
        { QStringLiteral("loops"), loops },
        { QStringLiteral("duckAmount"), json::number(duckAmount, QStringLiteral("duckAmount")) },
    };
}
