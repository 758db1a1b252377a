#pragma once

#include "model/NormRect.h"
#include "render/DesignCompositionCaption.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>

#include <memory>
#include <optional>

// Everything one exported frame needs besides its source pictures: the still layers,
// the picture-in-picture videos, where the main video goes and which crop of which
// camera it shows over time. Built once per export and never changed; read by the
// frame composers on several threads at once. Rectangles are NormRects (origin top
// left); track ids name the export's video tracks, the main one being videoTrackID.
struct DesignCompositionInstruction {
    // A still picture placed in the frame.
    struct ImageLayer {
        QImage ci; // premultiplied ARGB
        NormRect crop;
        NormRect dest;
        double corner = 0; // fraction of dest's shorter side
        bool contain = false; // true: fit inside dest; false: fill dest
        double opacity = 1;
        double rotation = 0; // degrees clockwise
    };
    // A picture-in-picture video.
    struct VideoOverlayLayer {
        int trackID = 0;
        int orientation = 1; // EXIF orientation that turns its frames upright
        NormRect crop;
        NormRect dest;
        bool contain = false;
        double opacity = 1;
        double rotation = 0;
        double corner = 0; // fraction of dest's shorter side
    };
    struct FocusTrackPoint {
        double t = 0; // output seconds
        double x = 0.5; // face centre, fractions of the source picture
        double y = 0.5;
    };
    // A span of the output timeline (start <= t < end) showing a crop of one camera;
    // trackID 0 is the main video.
    struct Focus {
        double start = 0;
        double end = 0;
        NormRect crop;
        int trackID = 0;
        int orientation = 1;
        QList<FocusTrackPoint> track; // ascending t; not empty: the crop follows the face
        // The face centre at t: linear between points, held before the first and
        // after the last; (0.5, 0.5) without points.
        QPointF point(double t) const;
    };
    struct FocusAt {
        NormRect crop;
        int trackID = 0;
        int orientation = 1;
    };

    double duration = 0; // seconds of the export
    int videoTrackID = 0;
    int orientation = 1;
    std::optional<ImageLayer> background;
    std::optional<ImageLayer> frame;
    QList<ImageLayer> foregroundItems; // bottom to top
    QList<VideoOverlayLayer> videoOverlays; // bottom to top
    NormRect videoDest;
    double videoCorner = 0; // fraction of videoDest's shorter side
    bool videoContain = false;
    NormRect staticCrop;
    QList<Focus> focusSegments; // time order
    double transition = 0; // seconds the crop glides between segments; 0 cuts

    // The main track, every overlay's and every focus camera's (not 0), duplicates kept.
    QList<int> requiredSourceTrackIDs() const;
    // The crop, camera track (0 = main) and orientation shown at t.
    FocusAt focus(double t) const;
};

// One frame to compose: its time, the source pictures of the tracks (absent or null
// where a track shows nothing) and the captions that may be on screen then, in
// drawing order.
struct CompositionRequest {
    double time = 0;
    QHash<int, QImage> sources;
    QList<std::shared_ptr<const DesignCompositionCaption>> captions;
};
