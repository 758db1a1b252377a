#include "design_editor/FocusFrameRules.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

double focusShapeAspect(FocusShape shape)
{
    return shape == FocusShape::Tall ? 9.0 / 16.0 : 16.0 / 9.0;
}

FocusRegion newFocusRegion(qsizetype existingCount, const QStringList& speakerNames)
{
    FocusRegion region;
    region.name = QStringLiteral("人物") + QString::number(existingCount + 1);
    region.rect = NormRect { 0.28, 0.24, 0.44, 0.52 };
    if (speakerNames.size() > existingCount)
        region.speaker = speakerNames.at(existingCount);
    region.videoTrackID = std::nullopt;
    region.shape = FocusShape::Wide;
    region.faceTrack = std::nullopt;
    return region;
}

std::optional<NormRect> fittedFocusRect(const NormRect& rect, FocusShape shape, double pictureRatio)
{
    if (!std::isfinite(pictureRatio) || pictureRatio <= 0)
        return std::nullopt;
    const double f = pictureRatio / focusShapeAspect(shape);
    double w = rect.w;
    double h = rect.w * f;
    if (rect.w * f > 1) {
        w = 1 / f;
        h = 1;
    }
    if (w > 1) {
        w = 1;
        h = f;
    }
    NormRect fitted;
    fitted.w = w;
    fitted.h = h;
    fitted.x = std::min(1 - w, std::max(0.0, rect.x + rect.w / 2 - w / 2));
    fitted.y = std::min(1 - h, std::max(0.0, rect.y + rect.h / 2 - h / 2));
    return fitted;
}

std::optional<VideoTrack> focusRegionCamera(const PodProject& project, const FocusRegion& region)
{
    if (region.videoTrackID) {
        for (const VideoTrack& track : project.videoTracks) {
            if (track.id == *region.videoTrackID)
                return track;
        }
    }
    if (project.videoTracks.isEmpty())
        return std::nullopt;
    return project.videoTracks.first();
}

QString leadingCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
        ++taken;
    }
    return text.left(end);
}

QString focusAssignmentStatus(const std::optional<TranscriptBlock>& currentBlock)
{
    if (!currentBlock)
        return QStringLiteral("再生位置にブロックがありません");
    return QStringLiteral("対象: 「") + leadingCharacters(currentBlock->text, 18)
        + QStringLiteral("」");
}

bool focusChipSelected(
    const std::optional<TranscriptBlock>& currentBlock, const std::optional<QString>& regionId)
{
    if (!currentBlock)
        return !regionId.has_value();
    return currentBlock->focusRegionID == regionId;
}
