#include "model/NormRect.h"

#include "model/Json.h"

NormRect NormRect::fromJson(const QJsonObject& obj)
{
    NormRect r;
    r.x = json::requireDouble(obj, QStringLiteral("x"));
    r.y = json::requireDouble(obj, QStringLiteral("y"));
    r.w = json::requireDouble(obj, QStringLiteral("w"));
    r.h = json::requireDouble(obj, QStringLiteral("h"));
    return r;
}

QJsonObject NormRect::toJson() const
{
    QJsonObject obj;
    for (const auto& [key, value] : { std::pair { "x", x }, { "y", y }, { "w", w }, { "h", h } }) {
        const QString k = QLatin1String(key);
        obj.insert(k, json::number(value, k));
    }
    return obj;
}
