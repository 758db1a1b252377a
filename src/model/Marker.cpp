#include "model/Marker.h"

#include "model/Json.h"

#include <algorithm>

Marker Marker::fromJson(const QJsonObject& obj)
{
    Marker m { .id = json::requireUuid(obj, QStringLiteral("id")) };
    m.time = json::requireDouble(obj, QStringLiteral("time"));
    m.label = json::requireString(obj, QStringLiteral("label"));
    m.kind = json::requireEnum<MarkerKind>(obj, QStringLiteral("kind"));
    return m;
}

QJsonObject Marker::toJson() const
{
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("time"), json::number(time, QStringLiteral("time")) },
        { QStringLiteral("label"), label },
        { QStringLiteral("kind"), enumText(kind) },
    };
}

void sortMarkersByTime(QList<Marker>& markers)
{
    std::stable_sort(markers.begin(), markers.end(),
        [](const Marker& a, const Marker& b) { return a.time < b.time; });
}
