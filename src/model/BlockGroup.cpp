#include "model/BlockGroup.h"

#include "model/Json.h"

BlockGroup BlockGroup::fromJson(const QJsonObject& obj)
{
    BlockGroup g { .id = json::requireUuid(obj, QStringLiteral("id")) };
    g.title = json::requireString(obj, QStringLiteral("title"));
    g.blockIDs = json::requireUuids(
        json::requireArray(obj, QStringLiteral("blockIDs")), QStringLiteral("blockIDs"));
    return g;
}

QJsonObject BlockGroup::toJson() const
{
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("title"), title },
        { QStringLiteral("blockIDs"), json::writeStrings(blockIDs) },
    };
}
