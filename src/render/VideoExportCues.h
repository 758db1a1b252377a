#pragma once

#include "design/CaptionEmphasis.h"
#include "design/KaraokeWordInput.h"
#include "model/CaptionEnums.h"
#include "model/NormRect.h"
#include "model/TelopStyle.h"
#include "model/TranscriptBlock.h"
#include "model/VideoDesign.h"
#include "render/DesignCompositionCaption.h"
#include "render/DesignCompositionInstruction.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

// What the timeline pass of a video export collects from the kept blocks, and how
// it becomes captions and focus segments of the frames. Pure functions over copies;
// any thread.
namespace VideoExportEngine
{

struct CaptionCue {
    QString text; // trimmed block text
    double start = 0; // output seconds
    double duration = 0;
    QList<KaraokeWordInput> karaoke; // relative to start
};

struct TopicCue {
    QString title;
    double start = 0;
    double end = 0; // never past the next title's start
};

struct FocusCue {
    double start = 0;
    double end = 0;
    NormRect crop;
    std::optional<QString> videoTrackID; // none: the main camera
    QList<DesignCompositionInstruction::FocusTrackPoint> points;
};

// Everything a caption is drawn from; rasterised by makeCaptionLayer.
struct CaptionPlan {
    QString text;
    TelopStyle style;
    std::optional<CaptionEmphasis> emphasis;
    QImage band;
    QList<KaraokeWordInput> karaoke;
    double start = 0;
    double end = 0;
    double boxWidth = 0;
    int width = 0; // render size
    int height = 0;
    EmphasisMotion motion = EmphasisMotion::None;
};

// The caption cue of a kept speech block at output time c lasting d; none for blank text.
std::optional<CaptionCue> captionCue(const TranscriptBlock& block, double c, double d);
// The focus cue of a kept block at output time c lasting d.
FocusCue focusCue(const TranscriptBlock& block, const VideoDesign& design, double c, double d);

struct FocusChoice {
    NormRect crop;
    std::optional<QString> videoTrackID;
    std::optional<FocusRegion> region;
};
// The block's own focus region, else its speaker's, else the design's video crop.
FocusChoice focusCrop(const TranscriptBlock& block, const VideoDesign& design);

// Camera ids named by the cues, in cue order, duplicates kept.
QList<QString> focusCameraIDs(const QList<FocusCue>& cues);

struct CameraTrack {
    int trackID = 0;
    int orientation = 1;
};
// One segment per cue; a cue without a camera, or whose camera has no track, shows
// the main video (track 0, upright).
QList<DesignCompositionInstruction::Focus> makeFocusSegments(
    const QList<FocusCue>& cues, const QHash<QString, CameraTrack>& cameras);

// Top-left corner of a caption box w × h in a width × height frame: the style's
// custom anchor (clamped to 0…1) or its position (top 0.12, centre 0.5, bottom 0.88)
// is the box's centre.
QPointF captionOrigin(const TelopStyle& style, double w, double h, int width, int height);

// The caption drawn once: karaoke, layered (separate band or emphasis motion) or one
// still image. None when the renderer cannot draw the text.
std::optional<DesignCompositionCaption> makeCaptionLayer(const CaptionPlan& plan);

// Block captions (when on) then topic titles (when enabled), ready to rasterise.
QList<CaptionPlan> captionPlans(const QList<CaptionCue>& captions, const QList<TopicCue>& topics,
    const VideoDesign& design, bool captionsOn, const QImage& captionBand, const QImage& topicBand,
    int width, int height);

// The keyword emphasis of the design; none without emphasis words.
std::optional<CaptionEmphasis> designEmphasis(const VideoDesign& design);

// Captions rasterised shortly before they start and let go once they have ended, so
// memory follows the captions on screen, not the length of the show. Ask with
// non-decreasing times from one thread; the captions handed out may be drawn anywhere.
class CaptionSchedule final
{
public:
    static constexpr double kLeadSeconds = 1.0;

    explicit CaptionSchedule(QList<CaptionPlan> plans);
    // The captions on screen at t, in drawing order.
    QList<std::shared_ptr<const DesignCompositionCaption>> activeAt(double t);
    // Captions currently held (rasterised and not yet let go).
    int heldCount() const;

private:
    QList<CaptionPlan> m_plans;
    QList<std::shared_ptr<const DesignCompositionCaption>> m_made;
    QList<bool> m_done;
};

} // namespace VideoExportEngine
