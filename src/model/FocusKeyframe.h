#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointF>

// One sampled face position of a face track.
struct FocusKeyframe {
    double t = 0; // seconds on the source timeline
    double x = 0.5; // face centre, fraction of the video frame
    double y = 0.5;

    static FocusKeyframe fromJson(const QJsonObject& obj); // every key required
    QJsonObject toJson() const;
    bool operator==(const FocusKeyframe&) const = default;
};

// The face position at time t, interpolated linearly between keyframes held in
// ascending t; (0.5, 0.5) for an empty track. Runs per displayed frame: one
// scan, no allocation.
QPointF sampleFaceTrack(const QList<FocusKeyframe>& track, double t);
