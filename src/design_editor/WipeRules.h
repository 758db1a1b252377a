#pragma once

#include "model/OverlayItem.h"
#include "model/PodProject.h"
#include "model/VideoOverlay.h"
#include "model/VideoTrack.h"

#include <QList>
#include <QString>

// Rules of the wipe and foreground-item lists of the settings panel. Plain
// functions; any thread.

// The tracks after the main video that no wipe uses yet, in project order.
QList<VideoTrack> availableOverlayTracks(const PodProject& project);
// A new wipe of the track near the top-right corner, slightly rounded, filling.
VideoOverlay newWipeOverlay(const VideoTrack& track);
// The name shown for a wipe: its source track's name, or "映像" when it is gone.
QString overlayTitle(const PodProject& project, const VideoOverlay& overlay);

// The project's first wipe or item with the id, or null.
VideoOverlay* findOverlay(PodProject& project, const QString& id);
const VideoOverlay* findOverlay(const PodProject& project, const QString& id);
OverlayItem* findItem(PodProject& project, const QString& id);
const OverlayItem* findItem(const PodProject& project, const QString& id);

// Whole degrees, cut toward zero: 45.7 → "45°", −12.3 → "-12°".
QString rotationLabelText(double degrees);
