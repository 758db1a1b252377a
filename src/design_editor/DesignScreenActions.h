#pragma once

#include "design_editor/DesignImporterResult.h"

#include <QString>

class VideoDesignView;

// What the design screen does with its file dialogs' results and its four removal
// confirmations: each changes the project through the document with the screen's
// undo stack and reports failures in importError. Main thread.
namespace designactions
{

// Background or frame image for importingRole; dropped when no role waits.
void handleImageImport(VideoDesignView& screen, const DesignImporterResult& result);
// A foreground item, which then becomes the one being placed.
void handleItemImport(VideoDesignView& screen, const DesignImporterResult& result);
// A movie copied into the package as a new track, then shown as a wipe being placed.
void handleOverlayVideoImport(VideoDesignView& screen, const DesignImporterResult& result);

// The confirmations. Each confirm removes the pending element when it still exists
// (one undo step) and always clears the pending field; cancel only clears it.
void confirmDeleteItem(VideoDesignView& screen);
void cancelDeleteItem(VideoDesignView& screen);
void confirmRemoveOverlay(VideoDesignView& screen);
void cancelRemoveOverlay(VideoDesignView& screen);
void confirmDeleteFocusRegion(VideoDesignView& screen);
void deleteFocusRegion(VideoDesignView& screen, const QString& regionID);
void cancelDeleteFocusRegion(VideoDesignView& screen);
void confirmDeleteChapter(VideoDesignView& screen);
void cancelDeleteChapter(VideoDesignView& screen);

} // namespace designactions
