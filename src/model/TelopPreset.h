#pragma once

#include "model/TelopStyle.h"

#include <QList>
#include <QString>

// A named, ready-made caption look. The catalogue is fixed and never stored;
// a style remembers only the id it was last filled from (presetID).
struct TelopPreset {
    QString id; // equals style.presetID
    QString name;
    QString sample;
    TelopStyle style;

    // The fifteen presets in the order the preset row shows them.
    static const QList<TelopPreset>& catalogue();
};
