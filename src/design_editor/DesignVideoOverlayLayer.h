#pragma once

#include "model/LayerPlacement.h"
#include "model/VideoTrack.h"

#include <QString>

// One wipe as the canvas draws it: the overlay's place and look, and the track
// whose movie fills it. The canvas makes the moving picture from `track`.
struct DesignVideoOverlayLayer {
    QString id; // the VideoOverlay's
    LayerPlacement placement;
    double opacity = 1;
    double rotation = 0; // degrees, clockwise about the centre
    VideoTrack track;

    bool operator==(const DesignVideoOverlayLayer&) const = default;
};
