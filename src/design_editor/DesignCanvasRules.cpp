/*
 * The screen's editing state and the open project are turned into what the canvas needs: a design
 * to draw, a single handle, a banner, and the camera and crop of the video. Nothing is cached, so
 * results hold only until the state changes. Drags go the other way: handle() names the target,
 * and apply() writes the moved rectangle or point back to that target. Most functions come down to
 * values from the project, which lets the rules work without a widget.
 */
#include "design_editor/DesignCanvasRules.h"

#include "audio/PlaybackClock.h"
#include "ui/ThemeColors.h"

#include <algorithm>

namespace canvasrules
{

namespace
{

using Layer = VideoDesignView::DesignLayer;
using Target = VideoDesignView::TextTarget;

// Both rectangles span the unit square: the uncropped source over the full canvas.
LayerPlacement wholeFrame()
{
    return LayerPlacement { NormRect { 0, 0, 1, 1 }, NormRect { 0, 0, 1, 1 }, 0, false };
}

const TelopStyle& styleOf(const PodProject& project, Target target)
{
    return target == Target::Telop ? project.videoDesign.telop
                                   : project.videoDesign.topicTitle.style;
}

// The writable twin of the lookup above; both must map a target to the same style, or a drag would
// move a text other than the one shown.
TelopStyle& styleOf(PodProject& project, Target target)
{
    return target == Target::Telop ? project.videoDesign.telop
                                   : project.videoDesign.topicTitle.style;
}

// Gives end() both for an unset id and for one that matches nothing, so callers need a single
// check. The list type is deduced, so const lists give const iterators and the setters get
// writable ones.
template <typename List> auto find(List& list, const std::optional<QString>& id)
{
    auto it = list.end();
    if (id)
        it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == *id; });
    return it;
}

std::optional<VideoTrack> trackWithID(const PodProject& project, const std::optional<QString>& id)
{
    if (!id)
        return std::nullopt;
    for (const VideoTrack& track : project.videoTracks)
        if (track.id == *id)
            return track;
    // A stale id counts the same as no id, which lets callers fall back to the main track.
    return std::nullopt;
}

} // namespace

VideoDesign canvasDesign(const VideoDesign& design, const std::optional<QString>& editingFocusID,
    bool cropping, Layer layer)
{
    VideoDesign copy = design;
    // Editing a frame comes before cropping and opens up the video, whichever layer is selected.
    // The change is made on a copy, so the stored placement stays as it was.
    if (editingFocusID)
        copy.video = wholeFrame();
    else if (cropping)
        VideoDesignView::placement(copy, layer) = wholeFrame();
    return copy;
}

VideoDesign canvasDesign(const VideoDesignView& screen)
{
    return canvasDesign(screen.project().videoDesign, screen.editingFocusID(), screen.cropping(),
        screen.layer());
}

QPointF textPosition(const TelopStyle& style)
{
    // Stored values are clamped on reading: a custom position of (1.2, -0.1) is shown at (1, 0).
    if (style.customPos)
        return QPointF(std::min(1.0, std::max(0.0, style.posX)),
            std::min(1.0, std::max(0.0, style.posY)));
    switch (style.position) {
    case TelopStyle::Position::Top:
        return QPointF(0.5, 0.12);
    case TelopStyle::Position::Center:
        return QPointF(0.5, 0.5);
    // Bottom leaves the switch and shares the final return with any value outside the enum.
    case TelopStyle::Position::Bottom:
        break;
    }
    return QPointF(0.5, 0.88);
}

QPointF textPosition(const PodProject& project, Target target)
{
    return textPosition(styleOf(project, target));
}

// The order of the tests is the priority: text, overlay, person frame, item, then the selected
// layer. An id that no longer names anything falls through to the next test, so there is always a
// handle to show.
Handle handle(const VideoDesignView& screen)
{
    const PodProject& project = screen.project();
    const VideoDesign& design = project.videoDesign;
    Handle h;
    if (const std::optional<Target> target = screen.editingTextTarget()) {
        h.kind = Handle::Kind::Text;
        h.textTarget = target;
        h.point = textPosition(project, *target);
        h.tint = colors::brandAmber();
        h.label = *target == Target::Telop ? QStringLiteral("テロップ") : QStringLiteral("トピック");
        return h;
    }
    if (const auto it = find(design.videoOverlays, screen.editingOverlayID());
        it != design.videoOverlays.end()) {
        h.kind = Handle::Kind::Overlay;
        h.targetID = it->id;
        h.value = it->placement.dest;
        h.tint = colors::brandLavender();
        h.label = QStringLiteral("ワイプ");
        return h;
    }
    if (const auto it = find(design.focusRegions, screen.editingFocusID());
        it != design.focusRegions.end()) {
        h.kind = Handle::Kind::Focus;
        h.targetID = it->id;
        h.value = it->rect;
        // A person frame is drawn over the stage, which takes the video's own ratio, so its handle
        // is the only one to get that ratio.
        h.contentRatio = screen.videoNaturalRatio();
        // Width over height: about 1.78 for a wide frame and 0.5625 for the other shape.
        h.aspectLock = it->shape == FocusShape::Wide ? 16.0 / 9.0 : 9.0 / 16.0;
        h.tint = colors::themeAccentBright();
        h.label = it->name.isEmpty() ? QStringLiteral("枠") : it->name;
        return h;
    }
    if (const auto it = find(design.foregroundItems, screen.editingItemID());
        it != design.foregroundItems.end()) {
        h.kind = Handle::Kind::Item;
        h.targetID = it->id;
        h.value = it->placement.dest;
        h.tint = colors::brandLavender();
        h.label = QStringLiteral("アイテム");
        return h;
    }
    const LayerPlacement& placement = VideoDesignView::placement(design, screen.layer());
    // Cropping moves the part taken from the source; otherwise the handle moves the place on the
    // canvas. Both belong to the same placement.
    if (screen.cropping()) {
        h.kind = Handle::Kind::Crop;
        h.value = placement.crop;
        h.tint = colors::brandAmber();
        h.label = QStringLiteral("クロップ");
        return h;
    }
    h.kind = Handle::Kind::Dest;
    h.value = placement.dest;
    h.tint = colors::themeAccentLight();
    h.label = VideoDesignView::title(screen.layer());
    return h;
}

void setTextPosition(PodProject& project, Target target, const QPointF& p)
{
    TelopStyle& style = styleOf(project, target);
    // Without this flag textPosition() would go on using the preset place and ignore the stored
    // point. The point is stored as given, since reading clamps it.
    style.customPos = true;
    style.posX = p.x();
    style.posY = p.y();
}

void setOverlayDest(PodProject& project, const QString& id, const NormRect& rect)
{
    auto& list = project.videoDesign.videoOverlays;
    if (const auto it = find(list, id); it != list.end())
        it->placement.dest = rect;
}

void setFocusRegionRect(PodProject& project, const QString& id, const NormRect& rect)
{
    auto& list = project.videoDesign.focusRegions;
    if (const auto it = find(list, id); it != list.end())
        it->rect = rect;
}

void setItemDest(PodProject& project, const QString& id, const NormRect& rect)
{
    auto& list = project.videoDesign.foregroundItems;
    if (const auto it = find(list, id); it != list.end())
        it->placement.dest = rect;
}

void setLayerCrop(PodProject& project, Layer layer, const NormRect& rect)
{
    VideoDesignView::placement(project.videoDesign, layer).crop = rect;
}

void setLayerDest(PodProject& project, Layer layer, const NormRect& rect)
{
    VideoDesignView::placement(project.videoDesign, layer).dest = rect;
}

// The handle decides which arguments count: Text uses only the point, the other kinds only the
// rectangle, and `layer` matters just for Crop and Dest. The target comes from the handle rather
// than the screen, so a caller can hold on to one target through a whole drag.
void apply(PodProject& project, const Handle& handle, Layer layer, const NormRect& rect,
    const QPointF& point)
{
    switch (handle.kind) {
    case Handle::Kind::Text:
        if (handle.textTarget)
            setTextPosition(project, *handle.textTarget, point);
        return;
    case Handle::Kind::Overlay:
        setOverlayDest(project, handle.targetID, rect);
        return;
    case Handle::Kind::Focus:
        setFocusRegionRect(project, handle.targetID, rect);
        return;
    case Handle::Kind::Item:
        setItemDest(project, handle.targetID, rect);
        return;
    case Handle::Kind::Crop:
        setLayerCrop(project, layer, rect);
        return;
    case Handle::Kind::Dest:
        setLayerDest(project, layer, rect);
        return;
    }
}

// Only states that have to be ended get a banner, so plain layer placement and cropping return
// none. Unlike handle(), this checks that an id is set, not that it still names something.
std::optional<Banner> banner(const VideoDesignView& screen)
{
    if (const std::optional<Target> target = screen.editingTextTarget())
        return Banner { (*target == Target::Telop ? QStringLiteral("テロップ")
                                                  : QStringLiteral("トピック"))
                + QStringLiteral("をドラッグで配置"),
            QStringLiteral("hand.draw"), Banner::Ends::TextPlacement };
    if (screen.editingOverlayID())
        return Banner { QStringLiteral("ワイプ映像をドラッグで移動/リサイズ"),
            QStringLiteral("rectangle.on.rectangle"), Banner::Ends::OverlayPlacement };
    if (screen.editingItemID())
        return Banner { QStringLiteral("アイテムをドラッグで移動/リサイズ"),
            QStringLiteral("photo"), Banner::Ends::FrameEditing };
    if (screen.editingFocusID())
        return Banner { QStringLiteral("人物枠を描いています"),
            QStringLiteral("person.crop.rectangle"), Banner::Ends::FrameEditing };
    return std::nullopt;
}

void finish(VideoDesignView& screen, Banner::Ends ends)
{
    switch (ends) {
    case Banner::Ends::TextPlacement:
        screen.setEditingTextTarget(std::nullopt);
        return;
    case Banner::Ends::OverlayPlacement:
        screen.setEditingOverlayID(std::nullopt);
        return;
    case Banner::Ends::FrameEditing:
        // Person frames and items share this end, so both ids are cleared whichever of them was
        // set.
        screen.setEditingFocusID(std::nullopt);
        screen.setEditingItemID(std::nullopt);
        return;
    }
}

// An assigned region that has been removed does not leave the block unframed: the search falls
// back to the speaker's region.
std::optional<FocusRegion> regionFor(const VideoDesign& design, const TranscriptBlock& block)
{
    if (block.focusRegionID)
        for (const FocusRegion& region : design.focusRegions)
            if (region.id == *block.focusRegionID)
                return region;
    return design.focusRegion(block.speaker);
}

NormRect canvasFocusCrop(
    const PodProject& project, const std::optional<TranscriptBlock>& block, double sourceTime)
{
    const VideoDesign& design = project.videoDesign;
    // The crop follows the speaker only in Auto mode and with a block at hand. The region is asked
    // for its rectangle at the given source time, so the result can differ within one block.
    if (design.focusMode == FocusMode::Auto && block)
        if (const std::optional<FocusRegion> region = regionFor(design, *block))
            return region->rectAt(sourceTime);
    return design.video.crop;
}

NormRect canvasVideoCrop(const VideoDesignView& screen)
{
    // While a frame is edited or the video is cropped, the picture must be whole, in step with
    // canvasDesign(); otherwise the handle would lie over a picture that is already cut.
    if (screen.editingFocusID())
        return NormRect { 0, 0, 1, 1 };
    if (screen.cropping() && screen.layer() == Layer::Video)
        return NormRect { 0, 0, 1, 1 };
    return canvasFocusCrop(screen.project(), screen.currentBlock(), screen.clock().sourceTime());
}

std::optional<VideoTrack> canvasVideoTrack(const VideoDesignView& screen)
{
    const PodProject& project = screen.project();
    const std::optional<VideoTrack> main = VideoDesignView::mainVideoTrack(project);
    // The camera follows the block in every mode but Off, while canvasFocusCrop() needs Auto.
    // Cropping any layer holds the main track, so the picture does not switch cameras under the
    // handle.
    if (project.videoDesign.focusMode == FocusMode::Off || screen.editingFocusID()
        || screen.cropping())
        return main;
    const std::optional<TranscriptBlock> block = screen.currentBlock();
    if (!block)
        return main;
    if (const std::optional<FocusRegion> region = regionFor(project.videoDesign, *block))
        if (const std::optional<VideoTrack> camera = trackWithID(project, region->videoTrackID))
            return camera;
    // Reached when the block has no region or the region's track is not in the project.
    return main;
}

std::optional<VideoTrack> stageVideoTrack(
    const PodProject& project, const std::optional<QString>& editingFocusID)
{
    const auto& regions = project.videoDesign.focusRegions;
    // The stage shows the camera of the frame being edited, not that of the block being played. An
    // unknown region or track falls back to the main one.
    if (const auto it = find(regions, editingFocusID); it != regions.end())
        if (const std::optional<VideoTrack> camera = trackWithID(project, it->videoTrackID))
            return camera;
    return VideoDesignView::mainVideoTrack(project);
}

std::optional<VideoTrack> stageVideoTrack(const VideoDesignView& screen)
{
    return stageVideoTrack(screen.project(), screen.editingFocusID());
}

bool sharesCamera(const FocusRegion& candidate, const QString& editedID, const FocusRegion& edited)
{
    // The edited region is left out by id. Equal track values count as shared, two unset ones
    // included.
    return candidate.id != editedID && candidate.videoTrackID == edited.videoTrackID;
}

} // namespace canvasrules
