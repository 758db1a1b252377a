#pragma once

#include "model/ChannelStrip.h"
#include "model/Json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>

enum class TrackKind { mic, soundPad, stereoMix, multichannel };

inline constexpr std::array kAllTrackKinds{TrackKind::mic, TrackKind::soundPad,
                                           TrackKind::stereoMix, TrackKind::multichannel};
QString toText(TrackKind kind);
std::optional<TrackKind> trackKindFromText(const QString& text); // exact match only

// One audio file of the package's "Audio" folder; the first track is the recording.
struct Track {
    QString id = json::newUuid(); // upper case
    QString name;
    QString fileName;
    TrackKind kind = TrackKind::stereoMix;
    bool isMuted = false;
    double gain = 1;
    std::optional<int> channelCount;
    std::optional<QList<ChannelStrip>> channels;
    std::optional<QList<QString>> micNames;
    // Set while fileName names a noise-reduced copy: the file it was made from.
    std::optional<QString> denoisedFromFileName;

    static Track fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const Track&) const = default;
};
