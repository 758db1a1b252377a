#include "model/ProjectSnapshot.h"

#include "model/EnumText.h"
#include "model/PodProject.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>

template <> struct EnumTexts<ProjectSnapshot::Trigger> {
    static constexpr std::array<EnumCase<ProjectSnapshot::Trigger>, 2> cases { {
        { ProjectSnapshot::Trigger::Export, "export" },
        { ProjectSnapshot::Trigger::Publish, "publish" },
    } };
};

namespace
{

// To one decimal, halves away from zero; what is not finite counts as 0.
double roundedTenth(double x)
{
    const double r = std::round(x * 10) / 10;
    return std::isfinite(r) ? r : 0;
}

int micsOf(const Track& track)
{
    if (track.micNames && !track.micNames->isEmpty())
        return static_cast<int>(track.micNames->size());
    switch (track.kind) {
    case TrackKind::Mic:
        return 1;
    case TrackKind::Multichannel:
        return track.channelCount && *track.channelCount >= 2 ? *track.channelCount : 1;
    case TrackKind::SoundPad:
    case TrackKind::StereoMix:
        return 0;
    }
    return 0;
}

} // namespace

ProjectSnapshot::ProjectSnapshot(const PodProject& project, Trigger trigger, QString projectRef,
    std::optional<int> editSessions, std::optional<double> editMinutes)
    : trigger(trigger)
    , projectRef(std::move(projectRef))
    , editSessions(editSessions)
    , editMinutes(editMinutes)
{
    double largestEnd = 0;
    double kept = 0;
    double deletedSpeech = 0;
    double deletedSilence = 0;
    QSet<QString> speakers;
    for (const TranscriptBlock& b : project.blocks) {
        const double d = b.end - b.start;
        const double duration = d >= 0 ? d : 0; // also NaN → 0
        if (b.end >= largestEnd)
            largestEnd = b.end;
        if (b.isDeleted) {
            ++blockDeleted;
            if (b.kind == BlockKind::Speech)
                deletedSpeech += duration;
            else if (b.kind == BlockKind::Silence)
                deletedSilence += duration;
        } else {
            kept += duration;
        }
        if (b.kind == BlockKind::Sound)
            ++seCount;
        if (b.speaker && !b.speaker->isEmpty())
            speakers.insert(*b.speaker);
    }
    blockTotal = static_cast<int>(project.blocks.size());
    speakerCount = static_cast<int>(speakers.size());
    sourceSeconds = roundedTenth(largestEnd);
    finalSeconds = roundedTenth(kept);
    deletedSpeechSeconds = roundedTenth(deletedSpeech);
    deletedSilenceSeconds = roundedTenth(deletedSilence);
    if (largestEnd > 0) {
        const double r = (largestEnd - kept) / largestEnd;
        if (!std::isnan(r))
            cutRatio = std::round(std::clamp(r, 0.0, 1.0) * 1000) / 1000;
    }

    QSet<QString> kinds;
    for (const Track& t : project.tracks) {
        kinds.insert(enumText(t.kind));
        micCount += micsOf(t);
    }
    trackCount = static_cast<int>(project.tracks.size());
    trackKinds = kinds.values();
    std::sort(trackKinds.begin(), trackKinds.end());

    sampleRate = project.sampleRate;
    language = project.transcriptionLanguage;
    for (const Marker& m : project.markers)
        ++markerCounts[enumText(m.kind)];
    groupCount = static_cast<int>(project.groups.size());
    plannedTopicCount = static_cast<int>(project.plannedTopics.size());
    plannedTopicDone = static_cast<int>(std::count_if(project.plannedTopics.cbegin(),
        project.plannedTopics.cend(), [](const PlannedTopic& t) { return t.isDone; }));
    bgmCount = static_cast<int>(project.bgm.size());
    normalizeLoudness = project.normalizeLoudness;
    videoTrackCount = static_cast<int>(project.videoTracks.size());
    if (videoTrackCount > 0) {
        videoAspect = enumText(project.videoExport.aspect);
        hasTelop = project.videoExport.captions;
    }
}

QString ProjectSnapshot::projectReference(const PodProject& project, const QString& installId)
{
    const QString text = installId + QLatin1Char('|') + project.name;
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(8).toHex());
}

QJsonObject ProjectSnapshot::analyticsProperties() const
{
    QJsonObject p {
        { QStringLiteral("trigger"), enumText(trigger) },
        { QStringLiteral("project_ref"), projectRef },
        { QStringLiteral("source_s"), sourceSeconds },
        { QStringLiteral("final_s"), finalSeconds },
        { QStringLiteral("cut_ratio"), cutRatio },
        { QStringLiteral("block_total"), blockTotal },
        { QStringLiteral("block_deleted"), blockDeleted },
        { QStringLiteral("deleted_speech_s"), deletedSpeechSeconds },
        { QStringLiteral("deleted_silence_s"), deletedSilenceSeconds },
        { QStringLiteral("speaker_count"), speakerCount },
        { QStringLiteral("track_count"), trackCount },
        { QStringLiteral("mic_count"), micCount },
        { QStringLiteral("track_kinds"), QJsonArray::fromStringList(trackKinds) },
        { QStringLiteral("sample_rate"), sampleRate },
        { QStringLiteral("language"), language },
        { QStringLiteral("group_count"), groupCount },
        { QStringLiteral("planned_topic_count"), plannedTopicCount },
        { QStringLiteral("planned_topic_done"), plannedTopicDone },
        { QStringLiteral("bgm_count"), bgmCount },
        { QStringLiteral("se_count"), seCount },
        { QStringLiteral("normalize_loudness"), normalizeLoudness },
        { QStringLiteral("video_track_count"), videoTrackCount },
    };
    for (auto it = markerCounts.cbegin(); it != markerCounts.cend(); ++it)
        p.insert(QStringLiteral("marker_") + it.key(), it.value());
    if (videoAspect)
        p.insert(QStringLiteral("video_aspect"), *videoAspect);
    if (hasTelop)
        p.insert(QStringLiteral("has_telop"), *hasTelop);
    if (editSessions)
        p.insert(QStringLiteral("edit_sessions"), *editSessions);
    if (editMinutes)
        p.insert(QStringLiteral("edit_minutes"), roundedTenth(*editMinutes));
    return p;
}
