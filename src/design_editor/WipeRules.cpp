/*
 * Answers the questions the wipe and item lists ask of a project: which tracks are free, what a
 * new wipe looks like, what it is called and where an id is stored. The functions keep no state
 * and work on the project they are given. Lookups are linear and take the first match; a missing
 * id gives null or a fallback name.
 */
#include "design_editor/WipeRules.h"

#include <QSet>

#include <algorithm>
#include <cmath>

QList<VideoTrack> availableOverlayTracks(const PodProject& project)
{
    QSet<QString> used;
    for (const VideoOverlay& overlay : project.videoDesign.videoOverlays)
        used.insert(overlay.videoTrackID);
    QList<VideoTrack> tracks;
    // Index 0 is the main video, so the scan starts at 1; with no tracks or one the result is
    // empty. Tracks a, b, c with a wipe on b give c.
    for (qsizetype i = 1; i < project.videoTracks.size(); ++i) {
        if (!used.contains(project.videoTracks.at(i).id))
            tracks.append(project.videoTracks.at(i));
    }
    return tracks;
}

VideoOverlay newWipeOverlay(const VideoTrack& track)
{
    VideoOverlay overlay;
    overlay.videoTrackID = track.id;
    overlay.placement.crop = NormRect { 0, 0, 1, 1 };
    // Fractions, not pixels: 0.62 + 0.34 ends at 0.96, which leaves 0.04 free at the right and
    // 0.06 at the top.
    overlay.placement.dest = NormRect { 0.62, 0.06, 0.34, 0.34 };
    overlay.placement.cornerRadius = 0.08;
    overlay.placement.contain = false;
    overlay.opacity = 1.0;
    overlay.rotation = 0;
    return overlay;
}

QString overlayTitle(const PodProject& project, const VideoOverlay& overlay)
{
    for (const VideoTrack& track : project.videoTracks) {
        if (track.id == overlay.videoTrackID)
            return track.name;
    }
    return QStringLiteral("映像");
}

// The pointer refers to the element inside the project's list, so use it before anything adds or
// removes wipes.
VideoOverlay* findOverlay(PodProject& project, const QString& id)
{
    for (VideoOverlay& overlay : project.videoDesign.videoOverlays) {
        if (overlay.id == id)
            return &overlay;
    }
    return nullptr;
}

const VideoOverlay* findOverlay(const PodProject& project, const QString& id)
{
    for (const VideoOverlay& overlay : project.videoDesign.videoOverlays) {
        if (overlay.id == id)
            return &overlay;
    }
    return nullptr;
}

OverlayItem* findItem(PodProject& project, const QString& id)
{
    for (OverlayItem& item : project.videoDesign.foregroundItems) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

const OverlayItem* findItem(const PodProject& project, const QString& id)
{
    for (const OverlayItem& item : project.videoDesign.foregroundItems) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

QString rotationLabelText(double degrees)
{
    // A stored angle is finite but unbounded; keep the integer conversion defined.
    const double whole = std::isfinite(degrees) ? std::trunc(std::clamp(degrees, -1e15, 1e15)) : 0;
    // NaN and infinity arrive here as 0. The integer cast also drops the sign of negative zero, so
    // -0.5 shows as "0°".
    return QString::number(static_cast<qlonglong>(whole)) + QStringLiteral("°");
}
