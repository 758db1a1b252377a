#pragma once

#include <QString>

#include <optional>

class QuiltraDocument;
class VideoDesignView;

// What the focus tab does to the person frames, the blocks and the design screen.
// Frames are found again by id at every step. Main thread.
namespace focusactions
{

// A new frame with its defaults (one undo step), put into editing and fitted to its
// camera; while the mode is "固定" it turns to "話者に自動" as a second undo step.
void addFocusRegion(VideoDesignView& screen);
// The frame's pencil: ends caption and wipe edits; toggles this frame's editing and
// fits the frame when editing starts.
void toggleFocusRegionEditing(VideoDesignView& screen, const QString& regionId);
// Pins the block at the playhead to the frame, or unpins it (none): one undo step;
// nothing without a block at the playhead.
void assignFocusRegionToCurrentBlock(VideoDesignView& screen, const std::optional<QString>& regionId);

// Resizes the frame to its shape's aspect on its camera picture once the movie's
// ratio is known, written without undo. The task belongs to the document: it does
// not need the screen and is dropped with the document. Stops quietly when the
// frame, the camera, the saved package or the ratio is missing.
void fitFocusRegionToCamera(QuiltraDocument& document, const QString& documentPath, const QString& regionId);
void fitFocusRegionToCamera(VideoDesignView& screen, const QString& regionId);

} // namespace focusactions
