#include "model/Track.h"

#include "model/Json.h"

Track Track::fromJson(const QJsonObject& obj)
{
    Track t { .id = json::requireUuid(obj, QStringLiteral("id")) };
    t.name = json::requireString(obj, QStringLiteral("name"));
    t.fileName = json::requireString(obj, QStringLiteral("fileName"));
    t.kind = json::requireEnum<TrackKind>(obj, QStringLiteral("kind"));
    t.isMuted = json::requireBool(obj, QStringLiteral("isMuted"));
    t.gain = json::requireDouble(obj, QStringLiteral("gain"));
    t.channelCount = json::optionalInt32IfPresent(obj, QStringLiteral("channelCount"));
    if (!json::isAbsent(obj, QStringLiteral("channels"))) {
        t.channels = json::requireObjects<ChannelStrip, QList<ChannelStrip>>(
            json::requireArray(obj, QStringLiteral("channels")), QStringLiteral("channels"));
    }
    if (!json::isAbsent(obj, QStringLiteral("micNames"))) {
        t.micNames = json::requireStrings(
            json::requireArray(obj, QStringLiteral("micNames")), QStringLiteral("micNames"));
    }
    t.denoisedFromFileName
        = json::optionalStringIfPresent(obj, QStringLiteral("denoisedFromFileName"));
    return t;
}

QJsonObject Track::toJson() const
{
    QJsonObject o {
        { QStringLiteral("id"), id },
        { QStringLiteral("name"), name },
        { QStringLiteral("fileName"), fileName },
        { QStringLiteral("kind"), enumText(kind) },
        { QStringLiteral("isMuted"), isMuted },
        { QStringLiteral("gain"), json::number(gain, QStringLiteral("gain")) },
    };
    if (channelCount)
        o.insert(QStringLiteral("channelCount"), *channelCount);
    if (channels)
        o.insert(QStringLiteral("channels"), json::writeObjects(*channels));
    if (micNames)
        o.insert(QStringLiteral("micNames"), json::writeStrings(*micNames));
    if (denoisedFromFileName)
        o.insert(QStringLiteral("denoisedFromFileName"), *denoisedFromFileName);
    return o;
}
