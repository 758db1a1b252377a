#include "model/TranscriptBlock.h"

#include "model/Json.h"

#include <algorithm>
#include <cmath>

TranscriptBlock TranscriptBlock::fromJson(const QJsonObject& obj)
{
    const auto storedId = json::optionalUuid(obj, QStringLiteral("id"));
    TranscriptBlock b { .id = storedId ? *storedId : newRecordId() };

    // Stored times may come from anywhere; keep them inside one day, end after start.
    const double start = json::requireDouble(obj, QStringLiteral("start"));
    const double end = json::requireDouble(obj, QStringLiteral("end"));
    b.start = std::isfinite(start) ? std::clamp(start, 0.0, kMaxSeconds) : 0.0;
    b.end = std::isfinite(end) ? std::min(std::max(end, b.start), kMaxSeconds) : b.start;

    b.text = json::optionalString(obj, QStringLiteral("text"));
    b.words = json::requireObjects<WordTimestamp, QList<WordTimestamp>>(
        json::optionalArray(obj, QStringLiteral("words")), QStringLiteral("words"));
    b.isDeleted = json::optionalBool(obj, QStringLiteral("isDeleted"), false);
    b.speaker = json::optionalStringIfPresent(obj, QStringLiteral("speaker"));
    b.kind = json::optionalEnum(obj, QStringLiteral("kind"), BlockKind::Speech);
    b.sourceFileName = json::optionalStringIfPresent(obj, QStringLiteral("sourceFileName"));
    if (!json::isAbsent(obj, QStringLiteral("channelGains"))) {
        b.channelGains
            = json::requireDoubles(json::requireArray(obj, QStringLiteral("channelGains")),
                QStringLiteral("channelGains"));
    }
    b.focusRegionID = json::optionalUuid(obj, QStringLiteral("focusRegionID"));
    return b;
}

QJsonObject TranscriptBlock::toJson() const
{
    // Inserted in key order: the object keeps its keys sorted, so each insert
    // appends. Projects hold many blocks.
    QJsonObject o;
    if (channelGains)
        o.insert(QLatin1String("channelGains"),
            json::writeDoubles(*channelGains, QStringLiteral("channelGains")));
    o.insert(QLatin1String("end"), json::number(end, QStringLiteral("end")));
    if (focusRegionID)
        o.insert(QLatin1String("focusRegionID"), *focusRegionID);
    o.insert(QLatin1String("id"), id);
    o.insert(QLatin1String("isDeleted"), isDeleted);
    o.insert(QLatin1String("kind"), enumText(kind));
    if (sourceFileName)
        o.insert(QLatin1String("sourceFileName"), *sourceFileName);
    if (speaker)
        o.insert(QLatin1String("speaker"), *speaker);
    o.insert(QLatin1String("start"), json::number(start, QStringLiteral("start")));
    o.insert(QLatin1String("text"), text);
    o.insert(QLatin1String("words"), json::writeObjects(words));
    return o;
}
