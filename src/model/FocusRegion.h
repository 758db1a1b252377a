#pragma once

#include "model/FocusEnums.h"
#include "model/FocusKeyframe.h"
#include "model/NormRect.h"
#include "model/RecordId.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A person frame: the part of a camera picture shown while a given person
// speaks.
struct FocusRegion {
    QString id = newRecordId();
    QString name;
    NormRect rect { 0.3, 0.25, 0.4, 0.5 }; // on the camera picture
    std::optional<QString> speaker;
    std::optional<QString> videoTrackID; // none: the main video
    FocusShape shape = FocusShape::Wide;
    // Face positions in ascending t; when not empty the frame follows the face.
    std::optional<QList<FocusKeyframe>> faceTrack;

    static FocusRegion fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const FocusRegion&) const = default;

    // The frame at a time on the source timeline: centred on the tracked face
    // and kept inside the picture, or the stored rect without a face track.
    NormRect rectAt(double t) const;
};
