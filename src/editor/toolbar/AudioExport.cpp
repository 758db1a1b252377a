#include "editor/toolbar/AudioExport.h"

#include "audio/Loudness.h"
#include "model/PackageFiles.h"
#include "model/ProjectSnapshot.h"
#include "platform/AppPaths.h"
#include "platform/AudioBuffer.h"
#include "platform/PcmConversion.h"
#include "platform/PendingFile.h"
#include "platform/QuiltraError.h"
#include "platform/UsageEvents.h"
#include "platform/media/ParallelAacEncoder.h"
#include "render/ExportNames.h"

#include <QFileInfo>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{

constexpr int kAacBitRate = 192000;
constexpr double kGainThresholdDb = 0.1;

QString failureText(const QString& message)
{
    return QStringLiteral("音量の標準化に失敗: ") + message;
}

// Encodes the PCM file as AAC at 192 kbit/s, scaled by gainDb, replacing output only
// once complete. The encoder is the slow part: it runs on every processor.
void encodeAac(const QString& pcm, const QString& output, double gainDb)
{
    PendingFile pending(output, QStringLiteral(".render-"));
    media::ParallelAacSettings settings;
    settings.bitRate = kAacBitRate;
    settings.gain = float(std::pow(10.0, gainDb / 20.0));
    media::encodeAacInParallel(pcm, pending.path(), settings);
    pending.commit();
}

// Measures what a 24-bit PCM file of the rendered pieces will hold, while rendering:
// each piece rounded and clipped to 24 bits as the writer stores it.
class StoredLoudness
{
public:
    void add(const AudioBuffer& buffer)
    {
        const int channels = buffer.channelCount();
        const qint64 n = buffer.frameLength();
        if (!m_meter)
            m_meter = std::make_unique<LoudnessMeter>(buffer.sampleRate(), channels);
        m_planes.resize(size_t(channels));
        m_pointers.resize(size_t(channels));
        for (int c = 0; c < channels; ++c) {
            std::vector<float>& plane = m_planes[size_t(c)];
            plane.resize(size_t(n));
            pcm::quantise(buffer.channel(c), n, 24, plane.data());
            m_pointers[size_t(c)] = plane.data();
        }
        m_meter->add(m_pointers.data(), n);
    }
    LoudnessMeasurement result() const { return m_meter ? m_meter->result() : LoudnessMeasurement {}; }

private:
    std::unique_ptr<LoudnessMeter> m_meter;
    std::vector<std::vector<float>> m_planes;
    std::vector<const float*> m_pointers;
};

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
        // Measured while rendering, so the rendered file is read only once, to encode.
        StoredLoudness loudness;
        std::function<void(const AudioBuffer&)> observe;
        if (p.normalizeLoudness)
            observe = [&loudness](const AudioBuffer& piece) { loudness.add(piece); };
        renderEditedAudio(job.sourcePath, p.blocks, ExportFormat::Wav, pcm.path, p.mixerStrips,
            p.bgm, p.masterGain, audioFolder, observe, AudioFileWriter::Durability::Scratch);
        double gain = 0;
        if (p.normalizeLoudness) {
            const LoudnessMeasurement m = loudness.result();
            gain = loudnessNormalizationGain(m.integratedLufs, m.samplePeakDbfs);
            if (std::fabs(gain) <= kGainThresholdDb)
                gain = 0;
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
