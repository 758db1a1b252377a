#include "design_editor/FaceTrackRules.h"

#include "design_editor/FocusFrameRules.h"
#include "design_editor/PropertyLinks.h"
#include "platform/AppPaths.h"

#include <QDir>

#include <algorithm>
#include <cmath>

QList<FocusKeyframe> faceKeyframes(const QList<FocusKeyframe>& moviePoints, double offsetSeconds)
{
    QList<FocusKeyframe> keyframes;
    keyframes.reserve(moviePoints.size());
    for (const FocusKeyframe& point : moviePoints) {
        const FocusKeyframe keyframe { point.t - offsetSeconds, point.x, point.y };
        // A stored keyframe must be writable: no time before the source start, nothing non-finite.
        if (!(keyframe.t >= 0) || !std::isfinite(keyframe.t) || !std::isfinite(keyframe.x)
            || !std::isfinite(keyframe.y))
            continue;
        keyframes.append(keyframe);
    }
    return keyframes;
}

void storeFaceTrack(PodProject& project, const QString& regionId, const QList<FocusKeyframe>& keyframes)
{
    FocusRegion* region = propertylinks::findFocusRegion(project, regionId);
    if (!region)
        return;
    if (keyframes.isEmpty())
        region->faceTrack = std::nullopt;
    else
        region->faceTrack = keyframes;
}

void clearFaceTrack(PodProject& project, const QString& regionId)
{
    if (FocusRegion* region = propertylinks::findFocusRegion(project, regionId))
        region->faceTrack = std::nullopt;
}

QString faceTrackingProgressText(double progress)
{
    const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    const int percent = static_cast<int>(std::floor(clamped * 100));
    return QStringLiteral("顔を解析中… ") + QString::number(percent) + QStringLiteral("%");
}

QString faceTrackedLabel(qsizetype keyframeCount)
{
    return QStringLiteral("顔に自動追従中(") + QString::number(keyframeCount) + QStringLiteral("点)");
}

std::optional<qsizetype> storedFaceTrackCount(const PodProject& project, const QString& regionId)
{
    const FocusRegion* region = propertylinks::findFocusRegion(project, regionId);
    if (!region || !region->faceTrack || region->faceTrack->isEmpty())
        return std::nullopt;
    return region->faceTrack->size();
}

std::optional<FaceTrackingSource> faceTrackingSource(
    const PodProject& project, const QString& regionId, const QString& documentPath)
{
    const FocusRegion* region = propertylinks::findFocusRegion(project, regionId);
    if (!region || documentPath.isEmpty())
        return std::nullopt;
    const std::optional<VideoTrack> track = focusRegionCamera(project, *region);
    if (!track)
        return std::nullopt;
    const std::optional<QString> path
        = AppPaths::childPath(QDir(documentPath).filePath(QStringLiteral("Video")), track->fileName);
    if (!path)
        return std::nullopt;
    return FaceTrackingSource { *path, track->offset };
}
