#include "model/LayerPlacement.h"

#include "model/Json.h"

LayerPlacement LayerPlacement::fromJson(const QJsonObject& obj)
{
    using namespace json;
    LayerPlacement p;
    const QString cropKey = QStringLiteral("crop");
    if (!isAbsent(obj, cropKey))
        p.crop = NormRect::fromJson(requireObject(obj, cropKey));
    const QString destKey = QStringLiteral("dest");
    if (!isAbsent(obj, destKey))
        p.dest = NormRect::fromJson(requireObject(obj, destKey));
    p.cornerRadius = optionalDouble(obj, QStringLiteral("cornerRadius"), p.cornerRadius);
    p.contain = optionalBool(obj, QStringLiteral("contain"), p.contain);
    return p;
}

QJsonObject LayerPlacement::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("crop"), crop.toJson());
    obj.insert(QStringLiteral("dest"), dest.toJson());
    const QString radiusKey = QStringLiteral("cornerRadius");
    obj.insert(radiusKey, json::number(cornerRadius, radiusKey));
    obj.insert(QStringLiteral("contain"), contain);
    return obj;
}
