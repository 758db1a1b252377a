#pragma once

#include "model/LayerPlacement.h"
#include "model/RecordId.h"

#include <QJsonObject>
#include <QString>

// A foreground image (logo, sticker) laid over the design.
struct OverlayItem {
    QString id = newRecordId();
    QString imageName; // file in the package's "Design" folder
    // A new item starts as a contained square-ish area in the middle.
    LayerPlacement placement { {}, { 0.34, 0.34, 0.32, 0.32 }, 0, true };
    double opacity = 1;
    double rotation = 0; // degrees about the centre

    // Without "placement" the item gets the full-frame default placement.
    static OverlayItem fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const OverlayItem&) const = default;
};
