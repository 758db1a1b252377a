#include "recording/TakePlan.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>

namespace
{

QString withExtension(const QString& path, const QString& extension)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return base + QLatin1Char('.') + extension;
}

} // namespace

TakePlan TakePlan::make(const Defaults& defaults, int inputChannels, double sampleRate,
    bool mixAvailable, const QString& folder, const QString& fileName)
{
    TakePlan plan;
    plan.mode = recordingChannelModeSetting(defaults);
    if (plan.mode == RecordingChannelMode::stereoMix && !mixAvailable)
        plan.mode = RecordingChannelMode::all;
    if (plan.mode == RecordingChannelMode::micsOnly)
        plan.activeRecordChannels = enabledMicChannels(defaults, inputChannels);

    int channels = inputChannels;
    if (plan.mode == RecordingChannelMode::micsOnly)
        channels = int(plan.activeRecordChannels.size());
    else if (plan.mode == RecordingChannelMode::stereoMix)
        channels = 2;

    plan.mainPath = QDir(folder).filePath(fileName);
    if (recordingCompressedSetting(defaults) && channels <= 2) {
        plan.mainFormat
            = AudioFileFormat::m4aAac(sampleRate, channels, kAacBitRatePerChannel * channels);
    } else {
        plan.mainFormat = recordingBitDepth16Setting(defaults)
            ? AudioFileFormat::wav16(sampleRate, channels)
            : AudioFileFormat::wav24(sampleRate, channels);
        if (QFileInfo(plan.mainPath).suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive))
            plan.mainPath = withExtension(plan.mainPath, QStringLiteral("wav"));
    }
    plan.backupFormat = AudioFileFormat::wav16(sampleRate, 2);
    plan.backupPath = withExtension(plan.mainPath, QStringLiteral("safety.wav"));
    return plan;
}

QString TakePlan::takeFolder()
{
    return QDir(AppPaths::temporaryFolder()).filePath(QStringLiteral("QuiltraRecordings"));
}
