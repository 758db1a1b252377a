/*
 * Turns a project into a finished movie in two stages. make() gathers what the export needs into a
 * self-contained job, and runVideoExport() mixes the audio to a temporary file, hands it with the
 * job's settings to the video engine, then records usage events. A failure is thrown out of the
 * run, so the events are reached only after a successful export.
 */
#include "editor/toolbar/VideoExport.h"

#include "audio/EditedAudioRenderer.h"
#include "audio/Loudness.h"
#include "editor/toolbar/AudioExport.h"
#include "model/ProjectSnapshot.h"
#include "platform/AppPaths.h"
#include "model/PackageFiles.h"
#include "platform/UsageEvents.h"
#include "render/ExportNames.h"
#include "render/VideoExportEngine.h"

#include <QDir>
#include <QFileInfo>

std::optional<VideoExportJob> VideoExportJob::make(const std::optional<QString>& sourcePath,
    const PodProject& project, const QString& packagePath, const VideoExportOptions& options,
    const QString& folder, const QDateTime& at, const QString& installId)
{
    // The empty check also protects first() below, which needs at least one track.
    if (!sourcePath || project.videoTracks.isEmpty() || packagePath.isEmpty())
        return std::nullopt;
    const VideoTrack& main = project.videoTracks.first();
    const std::optional<QString> video
        = AppPaths::childPath(QDir(packagePath).filePath(QStringLiteral("Video")), main.fileName);
    if (!video)
        return std::nullopt;
    VideoExportJob job;
    job.sourcePath = *sourcePath;
    job.videoPath = *video;
    job.videoOffset = main.offset;
    job.options = options;
    // The job keeps no package path, so whatever has to be found through it is resolved here.
    job.assets = makeExportAssets(project, packagePath);
    job.project = project;
    job.folder = folder;
    job.startedAt = at;
    job.installId = installId;
    return job;
}

QString VideoExportJob::fileName(const QString& projectName, const QDateTime& at)
{
    // HH is the zero-padded 24-hour clock: base "Show" at 09:05:07 gives a name ending in
    // "-090507.mp4".
    return exportBaseName(projectName) + QLatin1Char('-')
        + at.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".mp4");
}

QString runVideoExport(const VideoExportJob& job, const std::function<void(double)>& onProgress)
{
    const PodProject& p = job.project;
    // The destructor removes the mix on a normal return and on an exception alike. It has to
    // outlive exportVideo(), which is given this path.
    struct RemovedAtExit {
        QString path;
        ~RemovedAtExit() { removeFileQuietly(path); }
    } const mix { AppPaths::tempFile(QStringLiteral("videomix-"), QStringLiteral(".wav")) };
    renderEditedAudio(job.sourcePath, p.blocks, ExportFormat::Wav, mix.path, p.mixerStrips, p.bgm,
        p.masterGain, QFileInfo(job.sourcePath).absolutePath());
    if (p.normalizeLoudness)
        normalizeLoudness(mix.path); // a failure leaves the mix as rendered

    VideoExportEngine::ExportRequest request;
    request.videoPath = job.videoPath;
    request.videoOffset = job.videoOffset;
    request.blocks = p.blocks;
    request.mixedAudioPath = mix.path;
    request.options = job.options;
    request.design = p.videoDesign;
    request.assets = job.assets;
    request.groups = p.groups;
    request.onProgress = onProgress;
    request.to
        = QDir(job.folder).filePath(VideoExportJob::fileName(p.name, QDateTime::currentDateTime()));
    VideoExportEngine::exportVideo(request);

    // Milliseconds to seconds, 90500 becoming 90.5. The span starts at startedAt, so it covers
    // mixing and loudness as well as the movie.
    const double elapsed = double(job.startedAt.msecsTo(QDateTime::currentDateTime())) / 1000.0;
    // One snapshot of the job's own project serves both events: its final length goes into the
    // first, its properties into the second.
    const ProjectSnapshot snapshot(
        p, ProjectSnapshot::Trigger::Export, ProjectSnapshot::projectReference(p, job.installId));
    trackEvent(QStringLiteral("export_complete"),
        videoExportCompleteProperties(job.options.codec, elapsed, snapshot.finalSeconds));
    trackEvent(QStringLiteral("project_snapshot"), snapshot.analyticsProperties());
    return request.to;
}

QJsonObject videoExportCompleteProperties(
    VideoExportOptions::Codec codec, double elapsedSeconds, double finalSeconds)
{
    // Wav only satisfies the shared function's parameter: insert() replaces a value already under
    // the same key, so "format" ends up as the video codec.
    QJsonObject properties
        = exportCompleteProperties(ExportFormat::Wav, elapsedSeconds, finalSeconds);
    properties.insert(QStringLiteral("kind"), QStringLiteral("video"));
    properties.insert(QStringLiteral("format"),
        codec == VideoExportOptions::Codec::Hevc ? QStringLiteral("hevc") : QStringLiteral("h264"));
    return properties;
}
