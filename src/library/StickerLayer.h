#pragma once

#include "model/EnumText.h"
#include "model/RecordId.h"

#include <QString>

#include <array>

enum class StickerLayerKind { base, voice, se };

template <> struct EnumTexts<StickerLayerKind> {
    static constexpr std::array<EnumCase<StickerLayerKind>, 3> cases { {
        { StickerLayerKind::base, "base" },
        { StickerLayerKind::voice, "voice" },
        { StickerLayerKind::se, "se" },
    } };
};

// One layer of a sound sticker: an audio file in the private temporary folder
// placed on the sticker's timeline. Kept in memory only, never stored.
struct StickerLayer {
    QString id = newRecordId();
    StickerLayerKind kind = StickerLayerKind::base;
    QString name;
    QString filePath; // referred to, never copied
    double startTime = 0; // seconds from the sticker's start
    double duration = 0; // seconds, measured when the layer was made
    double gain = 1.0; // linear
    bool isMuted = false;

    bool operator==(const StickerLayer&) const = default;
};
