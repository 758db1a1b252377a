#include "render/FaceTracker.h"

#include "platform/FaceDetector.h"
#include "platform/media/VideoReader.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>

namespace FaceTracker
{

namespace
{

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The stored frame size that, once turned upright, fits inside the detection box.
QSize storedOutputSize(const QSize& stored, int rotation)
{
    const bool sideways = rotation == 90 || rotation == 270;
    const QSize shown = sideways ? stored.transposed() : stored;
    QSize fitted = shown;
    if (shown.width() > kFrameBox || shown.height() > kFrameBox)
        fitted = shown.scaled(kFrameBox, kFrameBox, Qt::KeepAspectRatio);
    fitted = fitted.expandedTo(QSize(2, 2));
    return sideways ? fitted.transposed() : fitted;
}

} // namespace

QuiltraError trackError(TrackError kind)
{
    switch (kind) {
    case TrackError::noFaces:
        break;
    }
    return QuiltraError(QStringLiteral("FaceTracker"), int(TrackError::noFaces),
        QStringLiteral("顔が見つかりませんでした。人物がはっきり写っている動画で試してください。"));
}

Follower::Follower(double startX, double startY)
    : m_reference(startX, startY)
    , m_smoothed(startX, startY)
{
}

std::optional<Point> Follower::observe(double t, const QList<QPointF>& centres)
{
    if (centres.isEmpty())
        return std::nullopt;
    // Nearest to the last accepted face; on a tie the detector's earlier face wins.
    QPointF candidate = centres.first();
    double d = distance(candidate, m_reference);
    for (qsizetype i = 1; i < centres.size(); ++i) {
        const double di = distance(centres[i], m_reference);
        if (di < d) {
            d = di;
            candidate = centres[i];
        }
    }
    if (!m_locked || d < kJumpDistance) {
        m_smoothed += (candidate - m_smoothed) * kSmoothing;
        m_reference = candidate;
        m_locked = true;
        m_pending.reset();
        return Point { t, m_smoothed.x(), m_smoothed.y() };
    }
    // A far face once may be another person or a false hit: wait for a second one
    // close to it before jumping there.
    if (m_pending && distance(candidate, *m_pending) < kConfirmDistance) {
        m_smoothed = candidate;
        m_reference = candidate;
        m_pending.reset();
        return Point { t, candidate.x(), candidate.y() };
    }
    m_pending = candidate;
    return std::nullopt;
}

QList<Point> track(const QString& videoPath, double startX, double startY, double interval,
    const std::function<void(double)>& onProgress, const std::function<bool()>& isCancelled,
    Detector detector)
{
    media::VideoReader reader(videoPath);
    const double duration = reader.durationSeconds();
    if (!std::isfinite(duration) || duration <= 0.1)
        return {};
    if (!(interval > 0))
        interval = 0.5;

    const int rotation = reader.rotation();
    reader.setOutputSize(storedOutputSize(reader.size(), rotation));
    std::unique_ptr<FaceDetector> ownDetector;
    if (!detector) {
        ownDetector = std::make_unique<FaceDetector>();
        detector = [d = ownDetector.get()](const QImage& image) { return d->detect(image); };
    }

    QList<Point> points;
    Follower follower(startX, startY);
    // Counting samples instead of adding up the interval keeps t exact on long movies.
    for (qint64 k = 0;; ++k) {
        const double t = double(k) * interval;
        if (k > 0 && t >= duration)
            break;
        if (isCancelled && isCancelled())
            break;
        QImage frame;
        try {
            frame = reader.frameAt(t);
        } catch (const QuiltraError&) {
            frame = QImage();
        }
        if (frame.isNull())
            continue;
        if (rotation != 0)
            frame = frame.transformed(QTransform().rotate(rotation));

        QList<QPointF> centres;
        for (const QRectF& face : detector(frame))
            centres.append(face.center());
        if (const auto point = follower.observe(t, centres))
            points.append(*point);
        if (onProgress)
            onProgress(std::min(1.0, t / duration));
    }
    if (points.isEmpty())
        throw trackError(TrackError::noFaces);
    return points;
}

} // namespace FaceTracker
