#include "model/Marker.h"

QString toText(MarkerKind kind)
{
    switch (kind) {
    case MarkerKind::clap:
        return QStringLiteral("clap");
    case MarkerKind::manual:
        return QStringLiteral("manual");
    case MarkerKind::cue:
        return QStringLiteral("cue");
    case MarkerKind::topic:
        return QStringLiteral("topic");
    case MarkerKind::cut:
        return QStringLiteral("cut");
    }
    return {};
}

std::optional<MarkerKind> markerKindFromText(const QString& text)
{
    for (MarkerKind k : kAllMarkerKinds) {
        if (toText(k) == text)
            return k;
    }
    return std::nullopt;
}

Marker Marker::fromJson(const QJsonObject& obj)
{
    Marker m{.id = json::requireUuid(obj, QStringLiteral("id"))};
    m.time = json::requireDouble(obj, QStringLiteral("time"));
    m.label = json::requireString(obj, QStringLiteral("label"));
    const auto kind = markerKindFromText(json::requireString(obj, QStringLiteral("kind")));
    if (!kind)
        throw DecodingError(QStringLiteral("kind"), QStringLiteral("unknown marker kind"));
    m.kind = *kind;
    return m;
}

QJsonObject Marker::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("time"), json::number(time, QStringLiteral("time"))},
        {QStringLiteral("label"), label},
        {QStringLiteral("kind"), toText(kind)},
    };
}
