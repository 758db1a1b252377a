#pragma once

#include "model/ChannelStrip.h"
#include "model/EnumText.h"
#include "model/RecordId.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>

enum class TrackKind { Mic, SoundPad, StereoMix, Multichannel };

template <> struct EnumTexts<TrackKind> {
    static constexpr std::array<EnumCase<TrackKind>, 4> cases { {
        { TrackKind::Mic, "mic" },
        { TrackKind::SoundPad, "soundPad" },
        { TrackKind::StereoMix, "stereoMix" },
        { TrackKind::Multichannel, "multichannel" },
    } };
};

// One audio file of the package's "Audio" folder; the first track is the recording.
struct Track {
    QString id = newRecordId(); // upper case
    QString name;
    QString fileName;
    TrackKind kind = TrackKind::StereoMix;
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
