#pragma once

#include "model/LayerPlacement.h"
#include "model/RecordId.h"

#include <QJsonObject>
#include <QString>

// A second camera track shown as a picture-in-picture wipe.
struct VideoOverlay {
    QString id = newRecordId();
    QString videoTrackID; // VideoTrack id; required in JSON
    // Upper right, a third of the frame, slightly rounded.
    LayerPlacement placement { {}, { 0.62, 0.06, 0.34, 0.34 }, 0.08, false };
    double opacity = 1;
    double rotation = 0; // degrees about the centre

    static VideoOverlay fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const VideoOverlay&) const = default;
};
