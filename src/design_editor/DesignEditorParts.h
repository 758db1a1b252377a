#pragma once

#include "model/QuiltraDocument.h"
#include "model/VideoExportOptions.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;
class VideoDesignView;
struct BlockGroup;
struct PodProject;
struct VideoTrack;

// The pieces of the design screen that other parts of the editor build: the canvas
// and its banners, the settings tabs' panels and two project operations. The app fills
// them once; an unset piece leaves its place empty (an operation does nothing).
struct DesignEditorParts {
    using Panel = std::function<QWidget*(VideoDesignView& screen, QWidget* parent)>;

    // The live canvas of the design with its handles.
    Panel canvas;
    // Rows under the canvas while something is placed: a caption anchor
    // (editingTextTarget), a wipe (editingOverlayID), a person frame or an item.
    Panel textPlacementBanner;
    Panel overlayPlacementBanner;
    Panel frameEditingBanner;
    // The layer bar of the narrow layout (pickers and an icon-only reset).
    Panel compactLayerEditControls;
    // The aspect picker of the export-size card.
    std::function<QWidget*(VideoExportOptions::Aspect selected,
        std::function<void(VideoExportOptions::Aspect)> onSelect, QWidget* parent)>
        aspectSwitcher;

    // Contents of the settings panel's cards.
    Panel wipePanel; // "マルチ映像(ワイプ)"
    Panel foregroundItemsPanel; // "前景アイテム"
    Panel telopPanel; // "テロップ(字幕)"
    Panel emphasisPanel; // "キーワード強調"
    Panel chapterPanel; // "トピック(章)"
    Panel focusPanel; // "人物枠フォーカス"
    // A design image row: the stored file name, the description and the role.
    std::function<QWidget*(VideoDesignView& screen, const std::optional<QString>& fileName,
        const QString& description, QuiltraDocument::DesignImageRole role, QWidget* parent)>
        designImageRow;

    // Appends a wipe of the track to the design (one undo step) and starts placing it.
    std::function<void(VideoDesignView& screen, const VideoTrack& track)> addWipeOverlay;
    // Removes a chapter from the project, rebuilding the others and the topic markers.
    std::function<void(PodProject& project, const BlockGroup& chapter)> removeChapter;
};
