#pragma once

#include "model/FocusKeyframe.h"
#include "model/PodProject.h"

#include <QList>
#include <QString>

#include <optional>

// Rules of a person frame's face auto-tracking: movie points into source-time
// keyframes, how the result is stored, and the row's texts. Plain functions; any
// thread.

// Points in the movie's own time moved onto the source timeline (t − offset),
// order kept; points before the source start are dropped.
QList<FocusKeyframe> faceKeyframes(const QList<FocusKeyframe>& moviePoints, double offsetSeconds);

// Stores the keyframes in the frame with the id (none when the list is empty),
// replacing any earlier track; no change when the frame is gone.
void storeFaceTrack(PodProject& project, const QString& regionId, const QList<FocusKeyframe>& keyframes);
// Removes the frame's track; no change when the frame is gone.
void clearFaceTrack(PodProject& project, const QString& regionId);

// "顔を解析中… 42%" (the percentage truncated).
QString faceTrackingProgressText(double progress);
// "顔に自動追従中(37点)"
QString faceTrackedLabel(qsizetype keyframeCount);
// The number of stored keyframes of the frame, none when it has no track or is gone.
std::optional<qsizetype> storedFaceTrackCount(const PodProject& project, const QString& regionId);

// The video track a frame is analysed on and the movie file inside the package;
// none without a video track, a saved package or a usable file name.
struct FaceTrackingSource {
    QString moviePath;
    double offsetSeconds = 0;
};
std::optional<FaceTrackingSource> faceTrackingSource(
    const PodProject& project, const QString& regionId, const QString& documentPath);
