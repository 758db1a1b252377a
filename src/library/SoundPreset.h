#pragma once

#include "model/EnumText.h"
#include "model/RecordId.h"

#include <QJsonObject>
#include <QString>

#include <array>

enum class SoundPresetKind { SoundEffect, Bgm };

template <> struct EnumTexts<SoundPresetKind> {
    static constexpr std::array<EnumCase<SoundPresetKind>, 2> cases { {
        { SoundPresetKind::SoundEffect, "soundEffect" },
        { SoundPresetKind::Bgm, "bgm" },
    } };
};

// One entry of the sound library: a copied audio file in the library folder.
// Read strictly: every key is required.
struct SoundPreset {
    QString id = newRecordId(); // upper case
    QString name;
    SoundPresetKind kind = SoundPresetKind::SoundEffect;
    QString fileName; // inside the library folder

    static SoundPreset fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const SoundPreset&) const = default;
};
