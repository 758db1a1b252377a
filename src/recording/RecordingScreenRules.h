#pragma once

#include "model/ChannelStrip.h"
#include "model/PodProject.h"
#include "model/Track.h"
#include "recording/RecordingSettings.h"
#include "ui/CoachTourController.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class Defaults;

// The rules of the recording screen that need no widget: take names, track kinds and
// labels, lanes, offsets, the marker edit, the texts of times and sizes, the mic
// toggles and the two tours. Pure functions; main thread or any.
namespace recordingscreen
{

// One input channel offered by name (camera pairing, mic toggles).
struct ChannelChoice {
    int index = 0;
    QString name;
    bool operator==(const ChannelChoice&) const = default;
};

inline constexpr qint64 kUsableBytes = 8192;
inline constexpr double kLaneWindowSeconds = 30;
inline constexpr int kTopicRequestCount = 6;

// "rec-" + the UTC time as an internet date-time with ":" made "-", then ".m4a" or ".wav".
QString takeFileName(const QDateTime& now, bool compressed);
// "収録 " + (track count + 1); a restored backup adds "(予備音声)".
QString takeTrackName(const PodProject& project, bool restoredBackup = false);

// The project's strips, else the default strips of the input.
QList<ChannelStrip> stripsFor(const PodProject& project, int inputChannelCount);
// The strip's name, or "CH " + (channel + 1) past the list.
QString channelLabel(const QList<ChannelStrip>& strips, int channel);
QStringList channelLabels(const QList<ChannelStrip>& strips, const QList<int>& channels);

// The kind of a take's main file from its channel list and the mode at stop.
TrackKind takeTrackKind(const QList<int>& channels, RecordingChannelMode mode,
    int inputChannelCount, const QList<int>& enabledMics);

// Take start minus the movie's start in seconds; 0 when either is missing, never negative.
double videoOffset(
    const std::optional<QDateTime>& takeStart, const std::optional<QDateTime>& movieStart);

// The lanes of the live area: the enabled mics for 12 or fewer than 5 channels,
// else the first six channels at most.
QList<int> laneChannels(const Defaults& defaults, int inputChannelCount);
// Mic candidates of the input (at least one channel) named after the strips.
QList<ChannelChoice> micChoices(const PodProject& project, int inputChannelCount);

// Cue markers: "Clap " + (cue count + 1) at t, then the list sorted by time.
int cueMarkerCount(const PodProject& project);
void addCueMarker(PodProject& project, double time);

// "%02d:%02d:%02d" of whole seconds, hours unwrapped.
QString formatElapsed(double seconds);
// "%02d:%02d" of whole seconds, minutes unwrapped.
QString transcriptTimeLabel(double seconds);
// "約 1.9 GB/時(12ch入力時)".
QString sizeEstimateText(double gigabytesPerHour, int channelCount);

// A mic toggle: on when nothing is stored, else whether the set holds it.
bool micToggleState(const QSet<int>& enabledMics, int channel);
// The set after a toggle, or nothing when it would leave no mic (refused).
std::optional<QSet<int>> toggledMics(
    const QSet<int>& enabledMics, const QList<ChannelChoice>& choices, int channel, bool on);

QList<TourStep> recordingTourSteps();
QList<TourStep> wizardTourSteps();

} // namespace recordingscreen
