/*
 * Reads and writes one picture-in-picture overlay as JSON; a fresh overlay supplies the values for
 * optional keys, while the track id must be present.
 */
#include "model/VideoOverlay.h"

#include "model/Json.h"

VideoOverlay VideoOverlay::fromJson(const QJsonObject& obj)
{
    using namespace json;
    VideoOverlay overlay;
    // Without an id in the JSON, the overlay keeps the new one it got on construction.
    if (auto id = optionalUuid(obj, QStringLiteral("id")))
        overlay.id = *id;
    overlay.videoTrackID = requireUuid(obj, QStringLiteral("videoTrackID"));
    const QString placementKey = QStringLiteral("placement");
    // An absent placement keeps the upper-right position from the struct, not the default of
    // LayerPlacement.
    if (!isAbsent(obj, placementKey))
        overlay.placement = LayerPlacement::fromJson(requireObject(obj, placementKey));
    overlay.opacity = optionalDouble(obj, QStringLiteral("opacity"), 1);
    overlay.rotation = optionalDouble(obj, QStringLiteral("rotation"), 0);
    return overlay;
}

QJsonObject VideoOverlay::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("id"), id);
    obj.insert(QStringLiteral("videoTrackID"), videoTrackID);
    obj.insert(QStringLiteral("placement"), placement.toJson());
    const QString opacityKey = QStringLiteral("opacity");
    obj.insert(opacityKey, json::number(opacity, opacityKey));
    const QString rotationKey = QStringLiteral("rotation");
    obj.insert(rotationKey, json::number(rotation, rotationKey));
    return obj;
}
