#include "model/PodProject.h"

#include "model/Json.h"

namespace
{

template <typename T, typename List = QList<T>>
List readList(const QJsonObject& obj, const QString& key)
{
    return json::requireObjects<T, List>(json::optionalArray(obj, key), key);
}

} // namespace

void PodProject::insertBlock(const TranscriptBlock& block, const std::optional<QString>& afterId)
{
    if (afterId) {
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            if (blocks.at(i).id == *afterId) {
                blocks.insert(i + 1, block);
                return;
            }
        }
    }
    blocks.append(block);
}

void PodProject::addBGMClip(const BGMClip& clip)
{
    bgm.append(clip);
}

void PodProject::ensureMixerStrips(int count)
{
    if (!mixerStrips) {
        mixerStrips = ChannelStrip::defaultStrips(count);
        return;
    }
    while (mixerStrips->size() < count) {
        ChannelStrip strip;
        strip.index = static_cast<int>(mixerStrips->size());
        strip.name = QStringLiteral("CH ") + QString::number(strip.index + 1);
        mixerStrips->append(strip);
    }
}

PodProject PodProject::fromJson(const QJsonObject& obj)
{
    PodProject p;
    p.name = json::optionalString(obj, QStringLiteral("name"), p.name);
    p.sampleRate = json::optionalDouble(obj, QStringLiteral("sampleRate"), p.sampleRate);
    p.tracks = readList<Track>(obj, QStringLiteral("tracks"));
    p.blocks = readList<TranscriptBlock, TranscriptBlockList>(obj, QStringLiteral("blocks"));
    p.markers = readList<Marker>(obj, QStringLiteral("markers"));
    p.transcriptionLanguage = json::optionalString(
        obj, QStringLiteral("transcriptionLanguage"), p.transcriptionLanguage);
    p.masterGain = json::optionalDouble(obj, QStringLiteral("masterGain"), p.masterGain);
    if (!json::isAbsent(obj, QStringLiteral("mixerStrips"))) {
        p.mixerStrips = json::requireObjects<ChannelStrip, QList<ChannelStrip>>(
            json::requireArray(obj, QStringLiteral("mixerStrips")), QStringLiteral("mixerStrips"));
    } else if (!p.tracks.isEmpty()) {
        // Older files kept the strips on the first track only.
        p.mixerStrips = p.tracks.first().channels;
    }
    p.groups = readList<BlockGroup>(obj, QStringLiteral("groups"));
    p.showTheme = json::optionalString(obj, QStringLiteral("showTheme"));
    p.plannedTopics = readList<PlannedTopic>(obj, QStringLiteral("plannedTopics"));
    p.bgm = readList<BGMClip>(obj, QStringLiteral("bgm"));
    p.videoTracks = readList<VideoTrack>(obj, QStringLiteral("videoTracks"));
    if (!json::isAbsent(obj, QStringLiteral("videoExport")))
        p.videoExport
            = VideoExportOptions::fromJson(json::requireObject(obj, QStringLiteral("videoExport")));
    if (!json::isAbsent(obj, QStringLiteral("videoDesign")))
        p.videoDesign
            = VideoDesign::fromJson(json::requireObject(obj, QStringLiteral("videoDesign")));
    p.normalizeLoudness = json::optionalBool(obj, QStringLiteral("normalizeLoudness"), false);
    return p;
}

QJsonObject PodProject::toJson() const
{
    QJsonObject o {
        { QStringLiteral("name"), name },
        { QStringLiteral("sampleRate"), json::number(sampleRate, QStringLiteral("sampleRate")) },
        { QStringLiteral("tracks"), json::writeObjects(tracks) },
        { QStringLiteral("blocks"), json::writeObjects(blocks) },
        { QStringLiteral("markers"), json::writeObjects(markers) },
        { QStringLiteral("transcriptionLanguage"), transcriptionLanguage },
        { QStringLiteral("masterGain"), json::number(masterGain, QStringLiteral("masterGain")) },
        { QStringLiteral("groups"), json::writeObjects(groups) },
        { QStringLiteral("showTheme"), showTheme },
        { QStringLiteral("plannedTopics"), json::writeObjects(plannedTopics) },
        { QStringLiteral("bgm"), json::writeObjects(bgm) },
        { QStringLiteral("videoTracks"), json::writeObjects(videoTracks) },
        { QStringLiteral("videoExport"), videoExport.toJson() },
        { QStringLiteral("videoDesign"), videoDesign.toJson() },
        { QStringLiteral("normalizeLoudness"), normalizeLoudness },
    };
    if (mixerStrips)
        o.insert(QStringLiteral("mixerStrips"), json::writeObjects(*mixerStrips));
    return o;
}
