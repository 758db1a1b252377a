#pragma once

#include "model/BGMClip.h"
#include "model/BlockGroup.h"
#include "model/ChannelStrip.h"
#include "model/Marker.h"
#include "model/PlannedTopic.h"
#include "model/Track.h"
#include "model/TranscriptBlock.h"
#include "model/VideoDesign.h"
#include "model/VideoExportOptions.h"
#include "model/VideoTrack.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The whole of one project, the content of "project.json". A plain value: its
// lists share storage between copies until one copy changes them, so undo steps
// and background work can hold whole copies cheaply. Every key may be absent.
struct PodProject {
    QString name = QStringLiteral("New Project");
    double sampleRate = 48000;
    QList<Track> tracks;
    TranscriptBlockList blocks;
    QList<Marker> markers;
    QString transcriptionLanguage = QStringLiteral("ja");
    double masterGain = 1.0;
    // Absent until something that works per channel first needs them.
    std::optional<QList<ChannelStrip>> mixerStrips;
    QList<BlockGroup> groups;
    QString showTheme;
    QList<PlannedTopic> plannedTopics;
    QList<BGMClip> bgm;
    QList<VideoTrack> videoTracks;
    VideoExportOptions videoExport;
    VideoDesign videoDesign;
    bool normalizeLoudness = false;

    // Inserts after the first block with `afterId`; appends when there is none.
    void insertBlock(const TranscriptBlock& block, const std::optional<QString>& afterId);
    void addBGMClip(const BGMClip& clip);
    // Makes sure at least `count` strips exist; existing strips stay as they are.
    void ensureMixerStrips(int count);

    static PodProject fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const PodProject&) const = default;
};
