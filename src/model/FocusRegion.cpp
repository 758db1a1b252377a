#include "model/FocusRegion.h"

#include "model/Json.h"

#include <algorithm>

FocusRegion FocusRegion::fromJson(const QJsonObject& obj)
{
    using namespace json;
    FocusRegion r;
    if (auto id = optionalUuid(obj, QStringLiteral("id")))
        r.id = *id;
    r.name = optionalString(obj, QStringLiteral("name"));
    const QString rectKey = QStringLiteral("rect");
    if (!isAbsent(obj, rectKey))
        r.rect = NormRect::fromJson(requireObject(obj, rectKey));
    r.speaker = optionalStringIfPresent(obj, QStringLiteral("speaker"));
    r.videoTrackID = optionalUuid(obj, QStringLiteral("videoTrackID"));
    r.shape = optionalEnum(obj, QStringLiteral("shape"), r.shape);
    const QString trackKey = QStringLiteral("faceTrack");
    if (!isAbsent(obj, trackKey)) {
        r.faceTrack = requireObjects<FocusKeyframe, QList<FocusKeyframe>>(
            requireArray(obj, trackKey), trackKey);
    }
    return r;
}

QJsonObject FocusRegion::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("id"), id);
    obj.insert(QStringLiteral("name"), name);
    obj.insert(QStringLiteral("rect"), rect.toJson());
    if (speaker)
        obj.insert(QStringLiteral("speaker"), *speaker);
    if (videoTrackID)
        obj.insert(QStringLiteral("videoTrackID"), *videoTrackID);
    obj.insert(QStringLiteral("shape"), enumText(shape));
    if (faceTrack)
        obj.insert(QStringLiteral("faceTrack"), json::writeObjects(*faceTrack));
    return obj;
}

NormRect FocusRegion::rectAt(double t) const
{
    if (!faceTrack || faceTrack->isEmpty())
        return rect;
    const QPointF face = sampleFaceTrack(*faceTrack, t);
    NormRect r = rect;
    // Lower bound first, so a region larger than the picture ends at 1 - size.
    r.x = std::min(1 - rect.w, std::max(0.0, face.x() - 0.5 * rect.w));
    r.y = std::min(1 - rect.h, std::max(0.0, face.y() - 0.5 * rect.h));
    return r;
}
