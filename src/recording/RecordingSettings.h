#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class Defaults;

// What a take's main file holds: every input channel, the enabled microphone
// channels, or a stereo mix of all channels.
enum class RecordingChannelMode { all, micsOnly, stereoMix };

QString rawValue(RecordingChannelMode mode);
std::optional<RecordingChannelMode> recordingChannelModeFromString(const QString& raw);
QList<RecordingChannelMode> allRecordingChannelModes();

// The app-wide recording settings in the user defaults. Every function reads the
// defaults afresh and tolerates absent or mistyped values. Main thread.
namespace recordingsettings
{

inline const QString kChannelModeKey = QStringLiteral("recordingChannelMode");
inline const QString kEnabledMicsKey = QStringLiteral("recordingEnabledMics");
inline const QString kCompressedKey = QStringLiteral("recordingCompressed");
inline const QString kBitDepth16Key = QStringLiteral("recordingBitDepth16");

} // namespace recordingsettings

// The input channels that can carry microphones.
QList<int> micCandidateChannels(int channelCount);
RecordingChannelMode recordingChannelModeSetting(const Defaults& defaults);
void saveRecordingChannelMode(Defaults& defaults, RecordingChannelMode mode);
// Empty when nothing usable is stored.
QSet<int> storedEnabledMics(const Defaults& defaults);
// The stored microphones among the candidates, in candidate order; all candidates
// when none of them is stored. Never empty.
QList<int> enabledMicChannels(const Defaults& defaults, int channelCount);
bool recordingCompressedSetting(const Defaults& defaults);
bool recordingBitDepth16Setting(const Defaults& defaults);
// Size of an hour of recording in GiB, as the setup sheet shows it.
double estimatedGigabytesPerHour(const Defaults& defaults, int channelCount, double sampleRate);
