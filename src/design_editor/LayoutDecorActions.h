#pragma once

#include "model/PodProject.h"
#include "model/VideoTrack.h"

#include <QString>

class QuiltraDocument;
class VideoDesignView;

// What the layout and decor tabs do to the project and the design screen: the fit
// choice, wipes and foreground items. Elements are found again by id at every read
// and write; a missing one reads as a neutral value and ignores writes. Main thread.
namespace layoutdecor
{

// Writes `contain` of the selected layer straight into the project, then registers
// one undo step back to the project as it was.
void chooseSelectedLayerContain(VideoDesignView& screen, bool contain);

// Appends a new wipe of the track (one undo step) and starts editing it.
void addOverlay(VideoDesignView& screen, const VideoTrack& track);
// Copies the movie into the package as a new track (one undo step), then adds a
// wipe of it (a second). Entered with videoImportBusy set; clears it at the end.
// The wipe still lands when the screen closes meanwhile, while the document lives.
void importOverlayVideo(VideoDesignView& screen, const QString& moviePath);
// The wipe's pencil: ends other canvas edits and toggles this wipe's editing.
void toggleOverlayEditing(VideoDesignView& screen, const QString& overlayId);

// Opacity of the wipe (1.0 when it is gone); the setter writes without undo.
double overlayOpacity(const PodProject& project, const QString& overlayId);
void setOverlayOpacity(QuiltraDocument& document, const QString& overlayId, double opacity);

// The item's pencil: ends caption and wipe edits and toggles this item's editing;
// a person frame being edited stays.
void toggleItemEditing(VideoDesignView& screen, const QString& itemId);
// Opacity (1.0 when gone) and rotation (0 when gone) of an item; setters write
// without undo.
double itemOpacity(const PodProject& project, const QString& itemId);
void setItemOpacity(QuiltraDocument& document, const QString& itemId, double opacity);
double itemRotation(const PodProject& project, const QString& itemId);
void setItemRotation(QuiltraDocument& document, const QString& itemId, double degrees);
// The confirmed deletion: the image waits in the package's hidden folder while an
// undo step could bring the item back.
void removeForegroundItem(VideoDesignView& screen, const QString& itemId);

} // namespace layoutdecor
