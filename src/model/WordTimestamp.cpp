#include "model/WordTimestamp.h"

#include "model/Json.h"

WordTimestamp WordTimestamp::fromJson(const QJsonObject& obj)
{
    WordTimestamp w;
    w.text = json::requireString(obj, QStringLiteral("text"));
    w.start = json::requireDouble(obj, QStringLiteral("start"));
    w.end = json::requireDouble(obj, QStringLiteral("end"));
    return w;
}

QJsonObject WordTimestamp::toJson() const
{
    return QJsonObject {
        { QStringLiteral("text"), text },
        { QStringLiteral("start"), json::number(start, QStringLiteral("start")) },
        { QStringLiteral("end"), json::number(end, QStringLiteral("end")) },
    };
}
