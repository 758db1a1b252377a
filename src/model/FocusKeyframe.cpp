#include "model/FocusKeyframe.h"

#include "model/Json.h"

#include <algorithm>

FocusKeyframe FocusKeyframe::fromJson(const QJsonObject& obj)
{
    FocusKeyframe k;
    k.t = json::requireDouble(obj, QStringLiteral("t"));
    k.x = json::requireDouble(obj, QStringLiteral("x"));
    k.y = json::requireDouble(obj, QStringLiteral("y"));
    return k;
}

QJsonObject FocusKeyframe::toJson() const
{
    QJsonObject obj;
    for (const auto& [key, value] : { std::pair { "t", t }, { "x", x }, { "y", y } }) {
        const QString k = QLatin1String(key);
        obj.insert(k, json::number(value, k));
    }
    return obj;
}

QPointF sampleFaceTrack(const QList<FocusKeyframe>& track, double t)
{
    if (track.isEmpty())
        return { 0.5, 0.5 };
    const FocusKeyframe& first = track.first();
    const FocusKeyframe& last = track.last();
    if (t <= first.t)
        return { first.x, first.y };
    if (t >= last.t)
        return { last.x, last.y };
    for (qsizetype i = 1; i < track.size(); ++i) {
        const FocusKeyframe& k = track[i];
        if (k.t >= t) {
            const FocusKeyframe& p = track[i - 1];
            // Keyframes almost on top of each other must not blow up the ratio.
            const double f = (t - p.t) / std::max(k.t - p.t, 0.001);
            return { p.x + f * (k.x - p.x), p.y + f * (k.y - p.y) };
        }
    }
    return { last.x, last.y };
}
