#pragma once

#include "model/FocusKeyframe.h"

#include <QList>
#include <QString>

#include <functional>

class VideoDesignView;

// One face analysis of a person frame's camera movie, started from the design
// screen. The tracker runs on a worker at 0.5 s steps; its progress is handed to the
// main thread; its result is stored in the frame as one undo step. The run belongs
// to the document: closing the screen or the window never stops it and its result
// lands while the document lives. Main thread.
namespace facetracking
{

// Follows the face nearest the start point through the movie: points in the
// movie's own time. Runs on a worker; reports progress from there; throws
// QuiltraError.
using Tracker = std::function<QList<FocusKeyframe>(const QString& moviePath, double startX,
    double startY, double intervalSeconds, const std::function<void(double)>& onProgress)>;

// The tracker of the render library; tests put another in its place.
Tracker defaultTracker();
void setTracker(Tracker tracker);

constexpr double kSampleInterval = 0.5;

// The start button. "対象カメラの動画が見つかりません" when the frame has no camera
// movie or the package was never saved; otherwise the frame is analysed.
void startFaceTracking(VideoDesignView& screen, const QString& regionId);
// The "解除" button: the frame's track removed as one undo step.
void clearFaceTrack(VideoDesignView& screen, const QString& regionId);

} // namespace facetracking
