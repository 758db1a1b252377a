#pragma once

#include "library/StickerLayer.h"

#include <QColor>
#include <QString>

// How the studio shows each layer kind: its symbol, its label and its colour (read
// afresh from the current theme). Main thread.
struct StickerKindLook {
    QString symbol;
    QString label;
    QColor color;

    static StickerKindLook of(StickerLayerKind kind);
};
