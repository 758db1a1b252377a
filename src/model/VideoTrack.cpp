/*
 * Reads and writes one movie track as JSON, where reading insists on each key except the
 * microphone channel.
 */
#include "model/VideoTrack.h"

#include "model/Json.h"

VideoTrack VideoTrack::fromJson(const QJsonObject& obj)
{
    // Naming the id in the initialiser means newRecordId is not run for a track that brings its
    // own.
    VideoTrack v { .id = json::requireUuid(obj, QStringLiteral("id")) };
    v.name = json::requireString(obj, QStringLiteral("name"));
    v.fileName = json::requireString(obj, QStringLiteral("fileName"));
    v.offset = json::requireDouble(obj, QStringLiteral("offset"));
    v.width = json::requireInt32(obj, QStringLiteral("width"));
    v.height = json::requireInt32(obj, QStringLiteral("height"));
    v.micChannel = json::optionalInt32IfPresent(obj, QStringLiteral("micChannel"));
    return v;
}

QJsonObject VideoTrack::toJson() const
{
    QJsonObject o {
        { QStringLiteral("id"), id },
        { QStringLiteral("name"), name },
        { QStringLiteral("fileName"), fileName },
        { QStringLiteral("offset"), json::number(offset, QStringLiteral("offset")) },
        { QStringLiteral("width"), width },
        { QStringLiteral("height"), height },
    };
    // Tests whether a channel is set, not its value, so channel 0 is written too.
    if (micChannel)
        o.insert(QStringLiteral("micChannel"), *micChannel);
    return o;
}
