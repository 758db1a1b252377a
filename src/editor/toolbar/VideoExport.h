#pragma once

#include "model/PodProject.h"
#include "model/VideoExportOptions.h"
#include "render/VideoExportAssets.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// One designed-video export of the edited show: everything copied from the project on
// the main thread when it starts, so edits made meanwhile never reach the movie.
// run() works on any thread.
struct VideoExportJob {
    QString sourcePath; // the primary recording; its folder holds the other audio
    QString videoPath; // the first camera, inside the package
    double videoOffset = 0;
    VideoExportOptions options;
    VideoExportAssets assets;
    PodProject project; // blocks, mix, design, groups and statistics
    QString folder; // where the movie is written (the private temporary folder)
    QDateTime startedAt;
    QString installId;

    // None when there is no recording, no camera or no saved package; a camera file
    // name that is not a single component counts as missing.
    static std::optional<VideoExportJob> make(const std::optional<QString>& sourcePath,
        const PodProject& project, const QString& packagePath, const VideoExportOptions& options,
        const QString& folder, const QDateTime& at, const QString& installId);
    // "<base>-yyyyMMdd-HHmmss.mp4".
    static QString fileName(const QString& projectName, const QDateTime& at);
};

// Mixes the edited audio into "videomix-<UUID>.wav" (always removed afterwards),
// normalises it when the project asks (a failing step is skipped), names the movie
// with the time the mix is ready, exports it and records "export_complete" and
// "project_snapshot". Returns the movie's path; throws QuiltraError on failure,
// leaving no movie behind.
QString runVideoExport(const VideoExportJob& job, const std::function<void(double)>& onProgress);

// The properties of "export_complete" for a video: kind "video", format "h264" or "hevc".
QJsonObject videoExportCompleteProperties(
    VideoExportOptions::Codec codec, double elapsedSeconds, double finalSeconds);
