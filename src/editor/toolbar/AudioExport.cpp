#include "editor/toolbar/AudioExport.h"

#include "audio/Loudness.h"
#include "model/PackageFiles.h"
#include "model/ProjectSnapshot.h"
#include "platform/AppPaths.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/PendingFile.h"
#include "platform/QuiltraError.h"
#include "platform/UsageEvents.h"
#include "render/ExportNames.h"

#include <QFileInfo>

#include <cmath>

namespace
{

constexpr int kAacBitRate = 192000;
constexpr qint64 kChunk = 65536;
constexpr double kGainThresholdDb = 0.1;

QString failureText(const QString& message)
{
    return QStringLiteral("音量の標準化に失敗: ") + message;
}

// Encodes the PCM file as AAC at 192 kbit/s, scaled by gainDb, replacing output only
// once complete.
void encodeAac(const QString& pcm, const QString& output, double gainDb)
{
    AudioFileReader reader(pcm);
    const int channels = reader.channelCount();
    PendingFile pending(output, QStringLiteral(".render-"));
    AudioFileWriter writer(
        pending.path(), AudioFileFormat::m4aAac(reader.sampleRate(), channels, kAacBitRate));
    AudioBuffer buffer(channels, kChunk, reader.sampleRate());
    const float gain = float(std::pow(10.0, gainDb / 20.0));
    while (const qint64 n = reader.read(buffer, kChunk)) {
        if (gain != 1.0f)
            for (int c = 0; c < channels; ++c) {
                float* samples = buffer.channel(c);
                for (qint64 i = 0; i < n; ++i)
                    samples[i] *= gain;
            }
        writer.write(buffer);
    }
    writer.close();
    pending.commit();
}

// Removes a file when the scope ends, whichever way it ends.
struct RemovedAtExit {
    QString path;
    ~RemovedAtExit() { removeFileQuietly(path); }
};

} // namespace

QString AudioExportJob::fileName(
    const QString& projectName, ExportFormat format, const QDateTime& at)
{
    return exportBaseName(projectName) + QLatin1Char('-')
        + at.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('.') + enumText(format);
}

AudioExportJob AudioExportJob::make(const QString& sourcePath, const PodProject& project,
    ExportFormat format, const QString& folder, const QDateTime& at, const QString& installId)
{
    AudioExportJob job;
    job.sourcePath = sourcePath;
    job.format = format;
    job.outputPath = folder + QLatin1Char('/') + fileName(project.name, format, at);
    job.project = project;
    job.startedAt = at;
    job.installId = installId;
    return job;
}

AudioExportResult runAudioExport(const AudioExportJob& job)
{
    const PodProject& p = job.project;
    const QString audioFolder = QFileInfo(job.sourcePath).absolutePath();
    AudioExportResult result { job.outputPath, std::nullopt };

    if (job.format == ExportFormat::Wav) {
        renderEditedAudio(job.sourcePath, p.blocks, ExportFormat::Wav, job.outputPath,
            p.mixerStrips, p.bgm, p.masterGain, audioFolder);
        if (p.normalizeLoudness) {
            const LoudnessNormalization n = normalizeLoudness(job.outputPath);
            if (!n.failureMessage.isEmpty())
                result.normalizationFailure = failureText(n.failureMessage);
        }
    } else {
        const RemovedAtExit pcm { AppPaths::tempFile(
            QStringLiteral("export-"), QStringLiteral("wav")) };
        renderEditedAudio(job.sourcePath, p.blocks, ExportFormat::Wav, pcm.path, p.mixerStrips,
            p.bgm, p.masterGain, audioFolder);
        double gain = 0;
        if (p.normalizeLoudness) {
            try {
                const LoudnessMeasurement m = measureLoudness(pcm.path);
                gain = loudnessNormalizationGain(m.integratedLufs, m.samplePeakDbfs);
                if (std::fabs(gain) <= kGainThresholdDb)
                    gain = 0;
            } catch (const QuiltraError& error) {
                result.normalizationFailure = failureText(error.message());
            }
        }
        encodeAac(pcm.path, job.outputPath, gain);
    }

    const double elapsed = double(job.startedAt.msecsTo(QDateTime::currentDateTime())) / 1000.0;
    const ProjectSnapshot snapshot(
        p, ProjectSnapshot::Trigger::Export, ProjectSnapshot::projectReference(p, job.installId));
    trackEvent(QStringLiteral("export_complete"),
        exportCompleteProperties(job.format, elapsed, snapshot.finalSeconds));
    trackEvent(QStringLiteral("project_snapshot"), snapshot.analyticsProperties());
    return result;
}

QJsonObject exportCompleteProperties(
    ExportFormat format, double elapsedSeconds, double finalSeconds)
{
    const double elapsed
        = std::isfinite(elapsedSeconds) ? std::round(elapsedSeconds * 10.0) / 10.0 : 0.0;
    return QJsonObject { { QStringLiteral("kind"), QStringLiteral("audio") },
        { QStringLiteral("format"), enumText(format) }, { QStringLiteral("elapsed_s"), elapsed },
        { QStringLiteral("final_s"), finalSeconds } };
}
