/*
 * Reads and writes the recording settings and derives the microphone channels and the hourly file
 * size from them. Modes are stored as strings and found again by comparing against the list of
 * modes. Stored microphones pass through the candidates of the current input, so a choice made on
 * a larger device can stay stored without naming channels this one lacks.
 */
#include "recording/RecordingSettings.h"

#include "platform/Defaults.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

using namespace recordingsettings;

// These strings are what the defaults hold. After a change to one, a saved mode would no longer be
// found and would read as micsOnly.
QString rawValue(RecordingChannelMode mode)
{
    switch (mode) {
    case RecordingChannelMode::all:
        return QStringLiteral("all");
    case RecordingChannelMode::micsOnly:
        return QStringLiteral("micsOnly");
    case RecordingChannelMode::stereoMix:
        return QStringLiteral("stereoMix");
    }
    return QStringLiteral("micsOnly");
}

// Searches through rawValue, so both directions share one set of strings. The match is exact,
// including case.
std::optional<RecordingChannelMode> recordingChannelModeFromString(const QString& raw)
{
    for (const RecordingChannelMode mode : allRecordingChannelModes())
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

// The setup sheet fills its combo box in this order and maps rows back by index.
QList<RecordingChannelMode> allRecordingChannelModes()
{
    return { RecordingChannelMode::all, RecordingChannelMode::micsOnly,
        RecordingChannelMode::stereoMix };
}

// A count of 0 gives channel 0, 2 gives 0 and 1, and 8 gives 0 to 3.
QList<int> micCandidateChannels(int channelCount)
{
    if (channelCount == 12)
        return { 0, 1, 2, 3 };
    QList<int> channels;
    for (int c = 0; c < std::clamp(channelCount, 1, 4); ++c)
        channels.append(c);
    return channels;
}

RecordingChannelMode recordingChannelModeSetting(const Defaults& defaults)
{
    return recordingChannelModeFromString(defaults.stringValue(kChannelModeKey, QString()))
        .value_or(RecordingChannelMode::micsOnly);
}

void saveRecordingChannelMode(Defaults& defaults, RecordingChannelMode mode)
{
    defaults.setString(kChannelModeKey, rawValue(mode));
}

QSet<int> storedEnabledMics(const Defaults& defaults)
{
    const std::optional<QJsonArray> stored = defaults.arrayValue(kEnabledMicsKey);
    if (!stored)
        return {};
    QSet<int> mics;
    for (const QJsonValue& v : *stored) {
        // Any element that is not an integer voids the whole choice.
        const double d = v.toDouble();
        if (!v.isDouble() || d != std::trunc(d) || std::abs(d) > 1e9)
            return {};
        mics.insert(int(d));
    }
    return mics;
}

// With four channels, a stored 3 and 1 give 1, 3; a stored 7 alone matches nothing and gives all
// four.
QList<int> enabledMicChannels(const Defaults& defaults, int channelCount)
{
    const QList<int> candidates = micCandidateChannels(channelCount);
    const QSet<int> stored = storedEnabledMics(defaults);
    QList<int> enabled;
    for (const int c : candidates)
        if (stored.contains(c))
            enabled.append(c);
    return enabled.isEmpty() ? candidates : enabled;
}

bool recordingCompressedSetting(const Defaults& defaults)
{
    return defaults.boolValue(kCompressedKey, true);
}

bool recordingBitDepth16Setting(const Defaults& defaults)
{
    return defaults.boolValue(kBitDepth16Key, false);
}

// Four enabled mics at 48000 Hz, uncompressed with 3 bytes per sample, make 576000 bytes per
// second, or about 1.93 after the division. Compressed audio counts 12000 bytes per second and
// channel, whatever the sample rate.
double estimatedGigabytesPerHour(const Defaults& defaults, int channelCount, double sampleRate)
{
    const int c = std::max(channelCount, 1);
    int channels = c;
    switch (recordingChannelModeSetting(defaults)) {
    case RecordingChannelMode::all:
        break;
    case RecordingChannelMode::micsOnly:
        channels = int(enabledMicChannels(defaults, c).size());
        break;
    case RecordingChannelMode::stereoMix:
        channels = 2;
        break;
    }
    const double bytesPerSecond = recordingCompressedSetting(defaults)
        ? 96000 * 0.125
        : sampleRate * (recordingBitDepth16Setting(defaults) ? 2 : 3);
    return channels * bytesPerSecond * 3600 / std::pow(2.0, 30);
}
