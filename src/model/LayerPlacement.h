#pragma once

#include "model/NormRect.h"

#include <QJsonObject>

// How one image or video layer sits on the output frame.
struct LayerPlacement {
    NormRect crop; // of the source picture
    NormRect dest; // of the output frame
    double cornerRadius = 0; // fraction of the shorter side of dest
    bool contain = false; // true: fit whole inside dest; false: fill dest

    // Absent or null keys keep the full-frame defaults.
    static LayerPlacement fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const LayerPlacement&) const = default;
};
