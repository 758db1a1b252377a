#include "assist/ShortExport.h"

#include "audio/EditedAudioRenderer.h"
#include "audio/Loudness.h"
#include "model/PackageFiles.h"
#include "platform/AppPaths.h"
#include "render/AudiogramExport.h"
#include "render/ExportNames.h"
#include "render/VideoExportEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

TranscriptBlockList shortBlocks(const TranscriptBlockList& blocks, const ShortCandidate& candidate)
{
    const QSet<QString> chosen(candidate.blockIDs.cbegin(), candidate.blockIDs.cend());
    // The short's range in block order: from its first chosen block to its last.
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < blocks.size(); ++i)
        if (chosen.contains(blocks.at(i).id)) {
            if (first < 0)
                first = i;
            last = i;
        }
    TranscriptBlockList result = blocks;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const TranscriptBlock& b = result.at(i);
        if (b.isDeleted)
            continue;
        // A sound of another part of the show would play over black in the short.
        const bool inside = b.kind == BlockKind::Sound ? first >= 0 && i > first && i < last
                                                       : chosen.contains(b.id);
        if (!inside)
            result[i].isDeleted = true;
    }
    return result;
}

QList<Audiogram::AudiogramCaption> shortCues(const TranscriptBlockList& blocks)
{
    QList<Audiogram::AudiogramCaption> cues;
    double t = 0;
    for (const TranscriptBlock& b : blocks) {
        if (b.isDeleted)
            continue;
        const double length = std::max(b.end - b.start, 0.0);
        const QString text = b.text.trimmed();
        if (b.kind == BlockKind::Speech && !text.isEmpty())
            cues.append({ text, t, length });
        t += length;
    }
    return cues;
}

QString shortTitle(const QString& projectName, const ShortCandidate& candidate)
{
    return projectName == QStringLiteral("New Project") ? candidate.title : projectName;
}

QString shortFileName(const QString& projectName, const QDateTime& at)
{
    QString name = projectName;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QChar(0), QLatin1Char('-'));
    return fittingExportName(name) + QStringLiteral("-short-")
        + at.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".mp4");
}

ShortExportJob makeShortJob(const PodProject& project, const std::optional<QString>& documentPath,
    const QString& primaryAudioPath, ShortKind kind, const ShortCandidate& candidate,
    const QDateTime& now)
{
    ShortExportJob job;
    job.primaryAudioPath = primaryAudioPath;
    job.blocks = shortBlocks(project.blocks, candidate);
    job.mixerStrips = project.mixerStrips;
    job.masterGain = project.masterGain;
    job.normalizeLoudness = project.normalizeLoudness;
    const bool hasVideo = !project.videoTracks.isEmpty() && documentPath;
    job.useVideo = kind == ShortKind::video && hasVideo;
    if (job.useVideo)
        job.mainVideoPath
            = AppPaths::childPath(QDir(*documentPath).filePath(QStringLiteral("Video")),
                project.videoTracks.first().fileName);
    job.videoOffset = project.videoTracks.isEmpty() ? 0 : project.videoTracks.first().offset;
    job.options = project.videoExport;
    job.options.aspect = VideoExportOptions::Aspect::Portrait;
    job.options.layout = VideoExportOptions::Layout::Fill;
    job.design = project.videoDesign;
    job.assets = makeExportAssets(project, documentPath);
    job.groups = project.groups;
    job.output = QDir(AppPaths::temporaryFolder()).filePath(shortFileName(project.name, now));
    job.title = shortTitle(project.name, candidate);
    job.cues = shortCues(job.blocks);
    return job;
}

QString renderCandidateAudio(const ShortExportJob& job)
{
    const QString mix = AppPaths::tempFile(QStringLiteral("short-"), QStringLiteral("wav"));
    try {
        // Shorts never carry the show's music.
        renderEditedAudio(job.primaryAudioPath, job.blocks, ExportFormat::Wav, mix, job.mixerStrips,
            {}, job.masterGain, QFileInfo(job.primaryAudioPath).absolutePath());
    } catch (...) {
        removeFileQuietly(mix);
        throw;
    }
    if (job.normalizeLoudness)
        normalizeLoudness(mix); // a failure leaves the mix as rendered
    return mix;
}

void runShortExport(const ShortExportJob& job, const std::function<void(double)>& onProgress)
{
    const QString mix = renderCandidateAudio(job);
    struct RemovedAtExit {
        QString path;
        ~RemovedAtExit() { removeFileQuietly(path); }
    } const removeMix { mix };

    if (job.useVideo && job.mainVideoPath) {
        VideoExportEngine::ExportRequest request;
        request.videoPath = *job.mainVideoPath;
        request.videoOffset = job.videoOffset;
        request.blocks = job.blocks;
        request.mixedAudioPath = mix;
        request.options = job.options;
        request.design = job.design;
        request.assets = job.assets;
        request.groups = job.groups;
        request.onProgress = onProgress;
        request.to = job.output;
        VideoExportEngine::exportVideo(request);
        return;
    }
    Audiogram::exportAudiogram(mix, job.output, job.title, job.design.telop, job.cues, onProgress);
    if (onProgress)
        onProgress(1.0);
}

QString shortFailureText(const QString& description)
{
    return QStringLiteral("ショートの書き出しに失敗: ") + description;
}
