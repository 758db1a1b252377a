#include "editor/mixer/MixerRules.h"

#include "model/PodProject.h"

#include <algorithm>

namespace mixer
{

namespace
{
// The default 12-channel layout: four microphones, then line and return inputs.
constexpr int kFullLayoutChannels = 12;
constexpr int kFullLayoutMics = 4;
} // namespace

int channelCount(const PodProject& project, int inputChannelCount)
{
    if (project.tracks.isEmpty())
        return inputChannelCount;
    if (const auto count = project.tracks.first().channelCount)
        return *count;
    if (project.mixerStrips)
        return int(project.mixerStrips->size());
    return 2;
}

ChannelStrip stripAt(const PodProject& project, int channelCount, int index)
{
    if (project.mixerStrips && index < project.mixerStrips->size())
        return project.mixerStrips->at(index);
    return ChannelStrip::defaultStrip(index, std::max(channelCount, index + 1));
}

QList<StripGroup> stripGroups(const PodProject& project, int channelCount)
{
    const int shown = channelCount == kFullLayoutChannels ? kFullLayoutMics : channelCount;
    QList<StripGroup> groups;
    for (int c = 0; c < shown; ++c)
        groups.append(StripGroup { stripAt(project, channelCount, c).name, { c } });
    return groups;
}

float groupLevel(const QList<float>& levels, const QList<int>& channels)
{
    float loudest = 0;
    for (int c : channels)
        if (c >= 0 && c < levels.size())
            loudest = std::max(loudest, levels[c]);
    return loudest;
}

QList<ChannelStrip> mergedStrips(
    QList<ChannelStrip> strips, const ChannelStrip& edited, const QList<int>& channels)
{
    for (int c : channels) {
        if (c < 0 || c >= strips.size())
            continue;
        ChannelStrip merged = edited;
        merged.index = strips[c].index;
        merged.name = strips[c].name;
        merged.denoiseAmount = strips[c].denoiseAmount;
        strips[c] = merged;
    }
    return strips;
}

MonitorSelection toggledCue(MonitorSelection current, int channel)
{
    if (current == MonitorSelection::single(channel))
        return MonitorSelection::off();
    return MonitorSelection::single(channel);
}

MonitorSelection toggledMainMonitor(MonitorSelection current)
{
    return current.isMix() ? MonitorSelection::off() : MonitorSelection::mix();
}

MonitorStatus monitorStatus(MonitorSelection monitor, bool inputRuns, bool isRecording)
{
    if (!monitor.isOff())
        return MonitorStatus::cued;
    if (inputRuns && !isRecording)
        return MonitorStatus::monitoring;
    return MonitorStatus::none;
}

QString deviceTitle(const AudioInputDevice& device)
{
    return QStringLiteral("%1(%2ch)").arg(device.name).arg(device.channels);
}

QString memoryTitle(const MixerMemory& memory)
{
    return QStringLiteral("%1(%2ch)").arg(memory.name).arg(memory.channelCount);
}

QString memoryName(const QString& typed, qsizetype keptCount)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype from = 0;
    qsizetype to = typed.size();
    while (from < to && blank(typed[from]))
        ++from;
    while (to > from && blank(typed[to - 1]))
        --to;
    if (from == to)
        return QStringLiteral("メモリー %1").arg(keptCount + 1);
    return typed.mid(from, to - from);
}

void recallMemory(PodProject& project, const MixerMemory& memory, int channelCount)
{
    project.ensureMixerStrips(channelCount);
    QList<ChannelStrip>& strips = *project.mixerStrips;
    const qsizetype shared = std::min(memory.strips.size(), strips.size());
    for (qsizetype i = 0; i < shared; ++i) {
        strips[i] = memory.strips[i];
        strips[i].index = int(i);
    }
    project.masterGain = memory.masterGain;
}

void resetMixer(PodProject& project, int channelCount)
{
    project.mixerStrips = ChannelStrip::defaultStrips(channelCount);
    project.masterGain = 1.0;
}

} // namespace mixer
