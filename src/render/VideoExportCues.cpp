#include "render/VideoExportCues.h"

#include "render/CaptionRenderer.h"
#include "model/PhraseBreaker.h"

#include <algorithm>

namespace VideoExportEngine
{

std::optional<CaptionCue> captionCue(const TranscriptBlock& block, double c, double d)
{
    if (block.kind != BlockKind::Speech)
        return std::nullopt;
    const QString text = block.text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QList<WordTimestamp> words = block.words;
    for (WordTimestamp& word : words) {
        word.start -= block.start;
        word.end -= block.start;
    }
    return CaptionCue { text, c, d, karaokeWordInputs(text, words, d) };
}

FocusChoice focusCrop(const TranscriptBlock& block, const VideoDesign& design)
{
    std::optional<FocusRegion> region;
    if (block.focusRegionID) {
        for (const FocusRegion& candidate : design.focusRegions) {
            if (candidate.id.compare(*block.focusRegionID, Qt::CaseInsensitive) == 0) {
                region = candidate;
                break;
            }
        }
    }
    if (!region)
        region = design.focusRegion(block.speaker);
    if (!region)
        return { design.video.crop, std::nullopt, std::nullopt };
    return { region->rect, region->videoTrackID, region };
}

FocusCue focusCue(const TranscriptBlock& block, const VideoDesign& design, double c, double d)
{
    const FocusChoice choice = focusCrop(block, design);
    FocusCue cue { c, c + d, choice.crop, choice.videoTrackID, {} };
    if (choice.region && choice.region->faceTrack) {
        for (const FocusKeyframe& key : *choice.region->faceTrack) {
            if (key.t >= block.start - 0.5 && key.t <= block.end + 0.5)
                cue.points.append({ key.t - block.start + c, key.x, key.y });
        }
    }
    return cue;
}

QList<QString> focusCameraIDs(const QList<FocusCue>& cues)
{
    QList<QString> ids;
    for (const FocusCue& cue : cues)
        if (cue.videoTrackID)
            ids.append(*cue.videoTrackID);
    return ids;
}

QList<DesignCompositionInstruction::Focus> makeFocusSegments(
    const QList<FocusCue>& cues, const QHash<QString, CameraTrack>& cameras)
{
    QList<DesignCompositionInstruction::Focus> segments;
    segments.reserve(cues.size());
    for (const FocusCue& cue : cues) {
        CameraTrack camera;
        if (cue.videoTrackID)
            camera = cameras.value(*cue.videoTrackID, CameraTrack {});
        segments.append({ cue.start, cue.end, cue.crop, camera.trackID,
            camera.trackID == 0 ? 1 : camera.orientation, cue.points });
    }
    return segments;
}

QPointF captionOrigin(const TelopStyle& style, double w, double h, int width, int height)
{
    double x = 0.5;
    double y = 0.88;
    if (style.customPos) {
        x = std::clamp(style.posX, 0.0, 1.0);
        y = std::clamp(style.posY, 0.0, 1.0);
    } else {
        switch (style.position) {
        case TelopStyle::Position::Top:
            y = 0.12;
            break;
        case TelopStyle::Position::Center:
            y = 0.5;
            break;
        case TelopStyle::Position::Bottom:
            y = 0.88;
            break;
        }
    }
    return { x * width - w * 0.5, y * height - h * 0.5 };
}

namespace
{

bool revealsPerCharacter(TextReveal reveal)
{
    return reveal != TextReveal::None && reveal != TextReveal::Fade;
}

QList<DesignCompositionCaption::CharSlice> charSlices(
    const QImage& text, const QList<QRectF>& rects)
{
    QList<DesignCompositionCaption::CharSlice> slices;
    const QRectF bounds(0, 0, text.width(), text.height());
    for (const QRectF& rect : rects) {
        const QRectF cut = rect.intersected(bounds);
        if (cut.isEmpty() || cut.width() < 1 || cut.height() < 1)
            continue;
        slices.append(
            { text.copy(cut.toAlignedRect()), cut.x(), cut.y(), cut.width(), cut.height() });
    }
    return slices;
}

} // namespace

std::optional<DesignCompositionCaption> makeCaptionLayer(const CaptionPlan& plan)
{
    const TelopStyle& style = plan.style;
    const QString text = plan.emphasis || style.karaoke ? plan.text : insertPhraseBreaks(plan.text);
    const double fontSize = style.fontScale * plan.height;

    DesignCompositionCaption caption;
    caption.start = plan.start;
    caption.end = plan.end;
    caption.fontSize = fontSize;
    caption.animated = isAnimated(style.textReveal) || style.needsSeparateBand() || style.karaoke
        || style.idleWiggle;
    caption.idleWiggle = style.idleWiggle;
    caption.charStagger = 0.035;
    auto placeBox = [&](QSizeF size) {
        caption.boxW = size.width();
        caption.boxH = size.height();
        const QPointF origin
            = captionOrigin(style, size.width(), size.height(), plan.width, plan.height);
        caption.originX = origin.x();
        caption.originY = origin.y();
    };

    if (style.karaoke) {
        const std::optional<KaraokeLayout> layout = CaptionRenderer::renderKaraoke(
            text, style, plan.band, plan.karaoke, fontSize, plan.boxWidth);
        if (!layout)
            return std::nullopt;
        placeBox(layout->size);
        caption.bandCI = layout->bandCG;
        caption.textCI = layout->baseTextCG;
        caption.highlightCI = layout->highlightTextCG;
        caption.karaoke = true;
        for (const KaraokeLayout::WordSpan& span : layout->wordSpans)
            caption.words.append({ span.start, span.end, span.rects });
        return caption;
    }

    if (style.needsSeparateBand() || plan.motion != EmphasisMotion::None) {
        const std::optional<CaptionRenderer::Layers> layers = CaptionRenderer::renderLayers(
            text, style, plan.emphasis, plan.band, fontSize, plan.boxWidth);
        if (!layers)
            return std::nullopt;
        placeBox(layers->size);
        caption.bandCI = layers->band;
        caption.textCI = layers->text;
        caption.textReveal = style.textReveal;
        caption.bandReveal = style.bandReveal;
        caption.charStagger = style.charStagger;
        caption.bandLeadDelay = style.bandLeadDelay;
        caption.emphasisMotion = plan.motion;
        if (plan.motion != EmphasisMotion::None)
            caption.emphasisRects = layers->emphasisRects;
        if (revealsPerCharacter(style.textReveal) && !layers->text.isNull())
            caption.slices = charSlices(layers->text, layers->charRects);
        return caption;
    }

    const QImage image = CaptionRenderer::renderImage(
        text, style, plan.emphasis, plan.band, fontSize, plan.boxWidth);
    if (image.isNull())
        return std::nullopt;
    placeBox(image.size());
    caption.textCI = image;
    caption.textReveal = style.textReveal;
    return caption;
}

std::optional<CaptionEmphasis> designEmphasis(const VideoDesign& design)
{
    if (design.emphasisWords.isEmpty())
        return std::nullopt;
    return CaptionEmphasis { design.emphasisWords, design.emphasisColorHex, design.emphasisMarker,
        design.emphasisMarkerColorHex, design.emphasisScale, design.emphasisBold,
        design.emphasisMarkerGradient, design.emphasisMarkerColor2Hex };
}

QList<CaptionPlan> captionPlans(const QList<CaptionCue>& captions, const QList<TopicCue>& topics,
    const VideoDesign& design, bool captionsOn, const QImage& captionBand, const QImage& topicBand,
    int width, int height)
{
    QList<CaptionPlan> plans;
    const double boxWidth = 0.92 * width;
    if (captionsOn) {
        const std::optional<CaptionEmphasis> emphasis = designEmphasis(design);
        for (const CaptionCue& cue : captions)
            plans.append({ cue.text, design.telop, emphasis, captionBand, cue.karaoke, cue.start,
                cue.start + cue.duration, boxWidth, width, height, design.emphasisMotion });
    }
    if (design.topicTitle.enabled) {
        for (const TopicCue& cue : topics)
            plans.append({ cue.title, design.topicTitle.style, std::nullopt, topicBand, {},
                cue.start, cue.end, boxWidth, width, height, EmphasisMotion::None });
    }
    return plans;
}

CaptionSchedule::CaptionSchedule(QList<CaptionPlan> plans)
    : m_plans(std::move(plans))
    , m_made(m_plans.size())
    , m_done(m_plans.size(), false)
{
}

QList<std::shared_ptr<const DesignCompositionCaption>> CaptionSchedule::activeAt(double t)
{
    QList<std::shared_ptr<const DesignCompositionCaption>> active;
    for (qsizetype i = 0; i < m_plans.size(); ++i) {
        if (m_done[i])
            continue;
        const CaptionPlan& plan = m_plans[i];
        if (plan.end <= t) {
            m_made[i].reset();
            m_done[i] = true;
            continue;
        }
        if (plan.start > t + kLeadSeconds)
            continue;
        if (!m_made[i]) {
            std::optional<DesignCompositionCaption> caption = makeCaptionLayer(plan);
            if (!caption) {
                m_done[i] = true;
                continue;
            }
            m_made[i] = std::make_shared<const DesignCompositionCaption>(std::move(*caption));
        }
        if (plan.start <= t)
            active.append(m_made[i]);
    }
    return active;
}

int CaptionSchedule::heldCount() const
{
    int count = 0;
    for (const auto& made : m_made)
        count += made ? 1 : 0;
    return count;
}

} // namespace VideoExportEngine
