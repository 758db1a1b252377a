#pragma once

#include "model/LayerPlacement.h"
#include "model/PodProject.h"

#include <QList>
#include <QString>

#include <optional>

// The files a video export reads besides the main camera and the mix, found from the
// project's design by name inside its package. Nothing here opens a file: missing
// images and movies are left out later by the export.
struct VideoExportAssets {
    struct ImageItem {
        QString path;
        LayerPlacement placement;
        double opacity = 1;
        double rotation = 0;
    };
    struct OverlaySource {
        QString path;
        double offset = 0; // movie time = recording time + offset
        LayerPlacement placement;
        double opacity = 1;
        double rotation = 0;
    };
    struct CameraSource {
        QString id; // the camera's VideoTrack id
        QString path;
        double offset = 0;
    };

    std::optional<QString> backgroundImagePath;
    std::optional<QString> frameImagePath;
    std::optional<QString> telopBandImagePath;
    std::optional<QString> topicBandImagePath;
    QList<ImageItem> foregroundItems;
    QList<OverlaySource> videoOverlaySources;
    QList<CameraSource> focusCameraSources;
};

// The design's files inside the package at packagePath ("Design" and "Video"
// folders). Without a package everything is absent. A stored name that is not a
// single file name counts as a missing file.
VideoExportAssets makeExportAssets(
    const PodProject& project, const std::optional<QString>& packagePath);
