#pragma once

#include "audio/InputDevices.h"
#include "model/ChannelStrip.h"
#include "model/MixerMemory.h"
#include "recording/MonitorSelection.h"

#include <QList>
#include <QString>

struct PodProject;

// One column of the mixer's strip row: the input channels it stands for (never
// empty; identified by the first) and its title.
struct StripGroup {
    QString title;
    QList<int> channels;
    bool operator==(const StripGroup&) const = default;
};

// The mixer console's rules as plain functions of the project and the recorder's
// published values, so the panel and its tests share one definition.
namespace mixer
{

// The channels the panel shows: the first track's count, else the stored strips',
// else 2; without tracks the recorder's input channels.
int channelCount(const PodProject& project, int inputChannelCount);
// The stored strip of channel index, else the default one (shown, not stored).
ChannelStrip stripAt(const PodProject& project, int channelCount, int index);
// One group per channel; of 12 channels only the four microphones (0…3).
QList<StripGroup> stripGroups(const PodProject& project, int channelCount);
// The loudest published level of the group's channels; a missing entry is 0.
float groupLevel(const QList<float>& levels, const QList<int>& channels);

// The project's strips with the edited values written into the listed channels;
// index, name and noise amount stay the stored ones. Indices outside are skipped.
QList<ChannelStrip> mergedStrips(
    QList<ChannelStrip> strips, const ChannelStrip& edited, const QList<int>& channels);

// Headphone selection after a strip's cue button and after the Main button.
MonitorSelection toggledCue(MonitorSelection current, int channel);
MonitorSelection toggledMainMonitor(MonitorSelection current);

// What the panel's label says about the headphones and the input.
enum class MonitorStatus { none, cued, monitoring };
MonitorStatus monitorStatus(MonitorSelection monitor, bool inputRuns, bool isRecording);

// "X(2ch)" for a device, "X(4ch)" for a memory.
QString deviceTitle(const AudioInputDevice& device);
QString memoryTitle(const MixerMemory& memory);
// The typed name without spaces and tabs at its ends (line breaks stay); when
// nothing is left, "メモリー n" with n one past the memories already kept.
QString memoryName(const QString& typed, qsizetype keptCount);

// The memory's strips over the first positions (strips cover channelCount first)
// and its master gain.
void recallMemory(PodProject& project, const MixerMemory& memory, int channelCount);
// Exactly the default strips of channelCount and master 1.0.
void resetMixer(PodProject& project, int channelCount);

} // namespace mixer
