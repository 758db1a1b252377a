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
    // Key order, so each insert appends (there are many words).
    QJsonObject o;
    o.insert(QLatin1String("end"), json::number(end, QStringLiteral("end")));
    o.insert(QLatin1String("start"), json::number(start, QStringLiteral("start")));
    o.insert(QLatin1String("text"), text);
    return o;
}
