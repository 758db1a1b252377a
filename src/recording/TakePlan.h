#pragma once

#include "platform/AudioFileFormat.h"
#include "recording/RecordingSettings.h"

#include <QList>
#include <QString>

class Defaults;

// The files of one take as the settings decide them when it starts: what the main
// file holds, its format and location, and the stereo safety backup beside it.
struct TakePlan {
    RecordingChannelMode mode = RecordingChannelMode::all;
    QList<int> activeRecordChannels; // input channels in file order; micsOnly only
    AudioFileFormat mainFormat;
    QString mainPath;
    AudioFileFormat backupFormat;
    QString backupPath;

    static constexpr int kAacBitRatePerChannel = 96000;

    // inputChannels and sampleRate describe the live input; mixAvailable is false
    // when no stereo mix can be made, which records a stereoMix take as all.
    static TakePlan make(const Defaults& defaults, int inputChannels, double sampleRate,
        bool mixAvailable, const QString& folder, const QString& fileName);

    // The folder takes are written to: the private temporary folder's
    // "QuiltraRecordings". Throws QuiltraError like AppPaths::temporaryFolder().
    static QString takeFolder();
};
