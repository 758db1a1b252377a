#include "render/VideoExportAssets.h"

#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QSet>

namespace
{

const VideoTrack* trackWithID(const PodProject& project, const QString& id)
{
    for (const VideoTrack& track : project.videoTracks)
        if (track.id.compare(id, Qt::CaseInsensitive) == 0)
            return &track;
    return nullptr;
}

} // namespace

VideoExportAssets makeExportAssets(
    const PodProject& project, const std::optional<QString>& packagePath)
{
    VideoExportAssets assets;
    if (!packagePath)
        return assets;
    const VideoDesign& d = project.videoDesign;
    const QString package = *packagePath;
    const QString designFolder = QDir(package).filePath(QStringLiteral("Design"));
    const QString videoFolder = QDir(package).filePath(QStringLiteral("Video"));

    assets.backgroundImagePath = QuiltraDocument::designFileURL(d.backgroundImageName, package);
    assets.frameImagePath = QuiltraDocument::designFileURL(d.frameImageName, package);
    assets.telopBandImagePath = QuiltraDocument::designFileURL(d.telop.bandImageName, package);
    assets.topicBandImagePath
        = QuiltraDocument::designFileURL(d.topicTitle.style.bandImageName, package);

    for (const OverlayItem& item : d.foregroundItems) {
        if (const auto path = AppPaths::childPath(designFolder, item.imageName))
            assets.foregroundItems.append({ *path, item.placement, item.opacity, item.rotation });
    }
    for (const VideoOverlay& overlay : d.videoOverlays) {
        const VideoTrack* track = trackWithID(project, overlay.videoTrackID);
        if (!track)
            continue;
        if (const auto path = AppPaths::childPath(videoFolder, track->fileName))
            assets.videoOverlaySources.append(
                { *path, track->offset, overlay.placement, overlay.opacity, overlay.rotation });
    }
    const std::optional<QString> mainID = project.videoTracks.isEmpty()
        ? std::nullopt
        : std::optional<QString>(project.videoTracks.first().id);
    QSet<QString> taken;
    for (const FocusRegion& region : d.focusRegions) {
        if (!region.videoTrackID)
            continue;
        const QString id = region.videoTrackID->toUpper();
        if ((mainID && mainID->toUpper() == id) || taken.contains(id))
            continue;
        const VideoTrack* track = trackWithID(project, id);
        if (!track)
            continue;
        const auto path = AppPaths::childPath(videoFolder, track->fileName);
        if (!path)
            continue;
        taken.insert(id);
        assets.focusCameraSources.append({ *region.videoTrackID, *path, track->offset });
    }
    return assets;
}
