/*
 * Maps each layer kind to a symbol name, a label and a theme colour through one switch.
 */
#include "library/StickerKindLook.h"

#include "ui/ThemeColors.h"

StickerKindLook StickerKindLook::of(StickerLayerKind kind)
{
    switch (kind) {
    case StickerLayerKind::base:
        return { QStringLiteral("waveform"), QStringLiteral("ベース"), colors::themeAccentLight() };
    case StickerLayerKind::voice:
        return { QStringLiteral("mic.fill"), QStringLiteral("声"), colors::brandAmber() };
    case StickerLayerKind::se:
        return { QStringLiteral("bell.fill"), QStringLiteral("SE"), colors::brandLavender() };
    }
    // Reached only by a value outside the enum; the result has empty strings and an invalid
    // colour.
    return {};
}
