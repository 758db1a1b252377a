#pragma once

#include "design_editor/VideoDesignView.h"
#include "model/NormRect.h"
#include "model/PodProject.h"
#include "model/TranscriptBlock.h"
#include "model/VideoDesign.h"
#include "model/VideoTrack.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <optional>

// What the design canvas shows and which handle lies over it, read from the design
// screen's state and the open project each time it is drawn; and the live writes of
// the handles. Main thread.
namespace canvasrules
{

// The stored design with the layer being cropped (or, while a person frame is
// edited, the video) shown whole over the full canvas.
VideoDesign canvasDesign(const VideoDesign& design, const std::optional<QString>& editingFocusID,
    bool cropping, VideoDesignView::DesignLayer layer);
VideoDesign canvasDesign(const VideoDesignView& screen);

// A caption style's anchor: its stored position clamped into the box when custom,
// else centred at 0.12, 0.5 or 0.88 by its position.
QPointF textPosition(const TelopStyle& style);
QPointF textPosition(const PodProject& project, VideoDesignView::TextTarget target);

// The one handle over the canvas.
struct Handle {
    enum class Kind { Text, Overlay, Focus, Item, Crop, Dest };
    Kind kind = Kind::Dest;
    std::optional<VideoDesignView::TextTarget> textTarget;
    QString targetID; // overlay, frame or item id
    QPointF point; // Text
    NormRect value; // the others
    std::optional<double> contentRatio;
    std::optional<double> aspectLock;
    QColor tint;
    QString label;
};
Handle handle(const VideoDesignView& screen);

// Live writes of one drag step: no undo step; an id that names nothing changes nothing.
void setTextPosition(PodProject& project, VideoDesignView::TextTarget target, const QPointF& p);
void setOverlayDest(PodProject& project, const QString& id, const NormRect& rect);
void setFocusRegionRect(PodProject& project, const QString& id, const NormRect& rect);
void setItemDest(PodProject& project, const QString& id, const NormRect& rect);
void setLayerCrop(PodProject& project, VideoDesignView::DesignLayer layer, const NormRect& rect);
void setLayerDest(PodProject& project, VideoDesignView::DesignLayer layer, const NormRect& rect);
// The write of the given handle.
void apply(PodProject& project, const Handle& handle, VideoDesignView::DesignLayer layer,
    const NormRect& rect, const QPointF& point);

// The row under the canvas while something is placed: text, symbol and what "完了" ends.
struct Banner {
    enum class Ends { TextPlacement, OverlayPlacement, FrameEditing };
    QString text;
    QString symbol;
    Ends ends = Ends::TextPlacement;
};
std::optional<Banner> banner(const VideoDesignView& screen);
void finish(VideoDesignView& screen, Banner::Ends ends);

// The stage: cameras, crops and the shared-camera rule.
NormRect canvasFocusCrop(const PodProject& project, const std::optional<TranscriptBlock>& block,
    double sourceTime);
NormRect canvasVideoCrop(const VideoDesignView& screen);
std::optional<VideoTrack> canvasVideoTrack(const VideoDesignView& screen);
std::optional<VideoTrack> stageVideoTrack(const VideoDesignView& screen);
std::optional<VideoTrack> stageVideoTrack(
    const PodProject& project, const std::optional<QString>& editingFocusID);
bool sharesCamera(
    const FocusRegion& candidate, const QString& editedID, const FocusRegion& edited);
// The region a block is framed by: its assigned one, else its speaker's.
std::optional<FocusRegion> regionFor(const VideoDesign& design, const TranscriptBlock& block);

} // namespace canvasrules
