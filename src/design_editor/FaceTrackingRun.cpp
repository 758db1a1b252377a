#include "design_editor/FaceTrackingRun.h"

#include "design_editor/DesignErrorText.h"
#include "design_editor/FaceTrackRules.h"
#include "design_editor/VideoDesignView.h"
#include "model/QuiltraDocument.h"
#include "platform/FutureSteps.h"
#include "platform/WorkerRun.h"
#include "render/FaceTracker.h"

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QPointer>
#include <QUndoStack>

namespace facetracking
{

namespace
{

Tracker& activeTracker()
{
    static Tracker tracker = defaultTracker();
    return tracker;
}

} // namespace

Tracker defaultTracker()
{
    return [](const QString& moviePath, double startX, double startY, double interval,
               const std::function<void(double)>& onProgress) {
        QList<FocusKeyframe> points;
        for (const FaceTracker::Point& point :
            FaceTracker::track(moviePath, startX, startY, interval, onProgress))
            points.append(FocusKeyframe { point.t, point.x, point.y });
        return points;
    };
}

void setTracker(Tracker tracker)
{
    activeTracker() = tracker ? std::move(tracker) : defaultTracker();
}

void startFaceTracking(VideoDesignView& screen, const QString& regionId)
{
    const std::optional<FaceTrackingSource> source
        = faceTrackingSource(screen.project(), regionId, screen.documentPath());
    const FocusRegion* region = nullptr;
    for (const FocusRegion& r : screen.project().videoDesign.focusRegions) {
        if (r.id == regionId) {
            region = &r;
            break;
        }
    }
    if (!region)
        return;
    if (!source) {
        screen.setImportError(QStringLiteral("対象カメラの動画が見つかりません"));
        return;
    }
    screen.setTrackingRegionID(regionId);
    screen.setTrackingProgress(0);
    const double startX = region->rect.x + region->rect.w * 0.5;
    const double startY = region->rect.y + region->rect.h * 0.5;

    QuiltraDocument& document = screen.document();
    QPointer<QuiltraDocument> doc(&document);
    QPointer<VideoDesignView> view(&screen);
    QPointer<QUndoStack> undo(screen.undoStack());
    const Tracker tracker = activeTracker();
    const QString moviePath = source->moviePath;
    const double offset = source->offsetSeconds;

    // Reports come from the tracker's thread; the application object outlives every
    // screen, and the guarded screen is looked at only on the main thread.
    const std::function<void(double)> onProgress = [view](double fraction) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [view, fraction] {
                if (view)
                    view->setTrackingProgress(fraction);
            },
            Qt::QueuedConnection);
    };
    // The document is the context: the result lands while it lives, open screen or not.
    futuresteps::whenDone(&document,
        runOnWorker<QList<FocusKeyframe>>(
            [=] { return tracker(moviePath, startX, startY, kSampleInterval, onProgress); }),
        [doc, view, undo, regionId, offset](QFuture<QList<FocusKeyframe>> done) {
            if (std::exception_ptr error = futuresteps::failureOf(done)) {
                if (view) {
                    view->setTrackingRegionID(std::nullopt);
                    view->setImportError(designErrorText(error));
                }
                return;
            }
            const QList<FocusKeyframe> keyframes = faceKeyframes(done.result(), offset);
            if (doc)
                doc->updateProject(undo, [&](PodProject& p) { storeFaceTrack(p, regionId, keyframes); });
            if (view)
                view->setTrackingRegionID(std::nullopt);
        });
}

void clearFaceTrack(VideoDesignView& screen, const QString& regionId)
{
    screen.document().updateProject(
        screen.undoStack(), [&](PodProject& p) { ::clearFaceTrack(p, regionId); });
}

} // namespace facetracking
