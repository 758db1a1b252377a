#include "model/OverlayItem.h"

#include "model/Json.h"

OverlayItem OverlayItem::fromJson(const QJsonObject& obj)
{
    using namespace json;
    OverlayItem item;
    if (auto id = optionalUuid(obj, QStringLiteral("id")))
        item.id = *id;
    item.imageName = optionalString(obj, QStringLiteral("imageName"));
    const QString placementKey = QStringLiteral("placement");
    item.placement = isAbsent(obj, placementKey)
        ? LayerPlacement()
        : LayerPlacement::fromJson(requireObject(obj, placementKey));
    item.opacity = optionalDouble(obj, QStringLiteral("opacity"), 1);
    item.rotation = optionalDouble(obj, QStringLiteral("rotation"), 0);
    return item;
}

QJsonObject OverlayItem::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("id"), id);
    obj.insert(QStringLiteral("imageName"), imageName);
    obj.insert(QStringLiteral("placement"), placement.toJson());
    const QString opacityKey = QStringLiteral("opacity");
    obj.insert(opacityKey, json::number(opacity, opacityKey));
    const QString rotationKey = QStringLiteral("rotation");
    obj.insert(rotationKey, json::number(rotation, rotationKey));
    return obj;
}
