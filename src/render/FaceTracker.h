#pragma once

#include "platform/QuiltraError.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QImage;

// Follows one face through a camera movie and returns its path as timed points in
// fractions of the displayed frame (rotation applied, y from the top). Stateless;
// synchronous and throwing: run it on a worker. Progress and cancellation are asked
// on the calling thread.
namespace FaceTracker
{

struct Point {
    double t = 0; // seconds of the movie's own time at which the frame was asked
    double x = 0;
    double y = 0;
};

// QuiltraError of domain "FaceTracker".
enum class TrackError { noFaces = 1 };
QuiltraError trackError(TrackError kind);

// Face rectangles of one picture: fractions, top-left origin, in detector order.
using Detector = std::function<QList<QRectF>(const QImage&)>;

// Sampled frames are fitted into this box before detection.
constexpr int kFrameBox = 480;

// The path rules over one run: each sampled frame's face centres go in, an accepted
// or confirmed position comes out. A far face is followed only when the next far
// face lies close to it; until then it is held as pending.
class Follower final
{
public:
    Follower(double startX, double startY);

    // The point this frame adds, if any.
    std::optional<Point> observe(double t, const QList<QPointF>& centres);

    bool locked() const { return m_locked; }

    static constexpr double kSmoothing = 0.45;
    static constexpr double kJumpDistance = 0.35;
    static constexpr double kConfirmDistance = 0.18;

private:
    QPointF m_reference;
    QPointF m_smoothed;
    std::optional<QPointF> m_pending;
    bool m_locked = false;
};

// Samples the movie at 0, interval, 2 × interval, … below its duration and follows
// the face nearest the start point (fractions, y from the top). Frames that cannot
// be decoded are skipped without a progress report; after each handled frame
// onProgress gets min(1, t / duration). isCancelled is asked before each frame and
// ends the run with the points so far. A movie of 0.1 s or less (or of unknown length)
// gives an empty list. Throws the movie's opening error, or noFaces when no point was
// found. Without a detector the OpenCV one is used.
QList<Point> track(const QString& videoPath, double startX, double startY, double interval,
    const std::function<void(double)>& onProgress, const std::function<bool()>& isCancelled = {},
    Detector detector = {});

} // namespace FaceTracker
