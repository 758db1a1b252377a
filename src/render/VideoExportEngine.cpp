#include "render/VideoExportEngine.h"

#include "audio/ClapDetection.h"
#include "design/LayerGeometry.h"
#include "design/TopicTitles.h"
#include "model/EditTimeline.h"
#include "platform/AppPaths.h"
#include "platform/AudioFileReader.h"
#include "platform/SafeFile.h"
#include "platform/media/SoundExtraction.h"
#include "platform/media/VideoReader.h"
#include "render/ExportPumps.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace VideoExportEngine
{

namespace
{

const QString kDomain = QStringLiteral("VideoExportEngine");
constexpr int kMainTrack = 1;
// The timeline's clock when the mix does not say its rate.
constexpr double kFallbackRate = 48000;

struct OpenedMovie {
    std::shared_ptr<media::VideoReader> reader;
    double duration = 0;
    int orientation = 1;
};

// A movie whose picture cannot be read: none (overlays and cameras are then skipped).
std::optional<OpenedMovie> openMovie(const QString& path)
{
    try {
        auto reader = std::make_shared<media::VideoReader>(path);
        return OpenedMovie { reader, reader->durationSeconds(),
            media::imageOrientation(reader->displayTransform()) };
    } catch (const QuiltraError&) {
        return std::nullopt;
    }
}

} // namespace

QuiltraError videoError(VideoError kind, const QString& detail)
{
    switch (kind) {
    case VideoError::noVideoTrack:
        return QuiltraError(kDomain, int(kind), QStringLiteral("動画トラックが見つかりません"));
    case VideoError::compositionFailed:
        return QuiltraError(kDomain, int(kind), QStringLiteral("動画の合成に失敗しました"));
    case VideoError::exportFailed:
        break;
    }
    return QuiltraError(kDomain, int(kind), QStringLiteral("動画の書き出しに失敗: ") + detail);
}

QImage loadImage(const std::optional<QString>& path)
{
    if (!path)
        return {};
    const std::unique_ptr<QFile> file = safefile::openDevice(*path, safefile::Links::refuse);
    if (!file)
        return {};
    QImageReader reader(file.get());
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void removeFileIfPresent(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

ExportPlan planExport(const ExportRequest& request)
{
    const VideoDesign& design = request.design;
    ExportPlan plan;

    // Stage 1: the main movie and the mix.
    std::shared_ptr<media::VideoReader> main;
    try {
        main = std::make_shared<media::VideoReader>(request.videoPath);
    } catch (const QuiltraError& e) {
        if (e.domain() == QStringLiteral("Media") && e.code() == 2)
            throw videoError(VideoError::noVideoTrack);
        throw;
    }
    const double videoDuration = main->durationSeconds();
    const int mainOrientation = media::imageOrientation(main->displayTransform());
    double rate = 0;
    try {
        AudioFileReader mix(request.mixedAudioPath);
        rate = mix.sampleRate();
        plan.audioLength = rate > 0 ? double(mix.frameCount()) / rate : 0;
    } catch (const QuiltraError& e) {
        // A movie without the sound it was asked to carry is a failure, not a silent video.
        throw videoError(VideoError::exportFailed, e.message());
    }
    // The mix was cut along the blocks at its own rate; the picture is cut at the same
    // frames, so both keep step to the sample.
    if (!(rate > 0))
        rate = kFallbackRate;
    const QList<EditSpan> spans = editTimeline(request.blocks, rate);

    // Stage 2: the timeline pass.
    const bool captionsOn = request.options.captions && design.telop.enabled;
    const bool autoFocus = design.focusMode == FocusMode::Auto && !design.focusRegions.isEmpty();
    for (const EditSpan& span : spans) {
        const TranscriptBlock& block = request.blocks.at(span.block);
        const double cursor = double(span.outputStart) / rate;
        const double length = double(span.frames) / rate;
        if (captionsOn)
            if (auto cue = captionCue(block, cursor, length))
                plan.captionCues.append(*cue);
        if (autoFocus)
            plan.focusCues.append(focusCue(block, design, cursor, length));
    }
    plan.timelineLength
        = spans.isEmpty() ? 0 : double(spans.last().outputStart + spans.last().frames) / rate;
    for (const topictitles::Span& title : topictitles::spans(
             request.blocks, spans, rate, request.groups, design.topicTitle, plan.timelineLength))
        plan.topicCues.append({ title.title, title.start, title.end });

    // Stage 3: the mix runs from 0; a longer mix makes the video run on empty.
    SourceTrack mainTrack { kMainTrack, request.videoPath,
        buildVideoTimeline(request.blocks, spans, rate, request.videoOffset, videoDuration),
        mainOrientation, main };
    if (plan.audioLength > plan.timelineLength)
        mainTrack.timeline.insertEmpty(plan.timelineLength, plan.audioLength - plan.timelineLength);
    plan.tracks.append(mainTrack);
    plan.total = std::max(plan.timelineLength, plan.audioLength);

    // Stage 4: overlays, then the focus cameras the cues name.
    int nextTrack = kMainTrack + 1;
    QList<DesignCompositionInstruction::VideoOverlayLayer> overlays;
    for (const VideoExportAssets::OverlaySource& source : request.assets.videoOverlaySources) {
        const std::optional<OpenedMovie> movie = openMovie(source.path);
        if (!movie)
            continue;
        const int id = nextTrack++;
        plan.tracks.append({ id, source.path,
            buildVideoTimeline(request.blocks, spans, rate, source.offset, movie->duration),
            movie->orientation, movie->reader });
        overlays.append({ id, movie->orientation, source.placement.crop, source.placement.dest,
            source.placement.contain, source.opacity, source.rotation,
            source.placement.cornerRadius });
    }
    QList<DesignCompositionInstruction::Focus> focusSegments;
    if (autoFocus) {
        QSet<QString> wanted;
        for (const QString& id : focusCameraIDs(plan.focusCues))
            wanted.insert(id.toUpper());
        QHash<QString, CameraTrack> cameras;
        for (const VideoExportAssets::CameraSource& source : request.assets.focusCameraSources) {
            const QString key = source.id.toUpper();
            if (!wanted.contains(key) || cameras.contains(key))
                continue;
            const std::optional<OpenedMovie> movie = openMovie(source.path);
            if (!movie)
                continue;
            const int id = nextTrack++;
            plan.tracks.append({ id, source.path,
                buildVideoTimeline(request.blocks, spans, rate, source.offset, movie->duration),
                movie->orientation, movie->reader });
            cameras.insert(key, { id, movie->orientation });
        }
        QList<FocusCue> cues = plan.focusCues;
        for (FocusCue& cue : cues)
            if (cue.videoTrackID)
                cue.videoTrackID = cue.videoTrackID->toUpper();
        focusSegments = makeFocusSegments(cues, cameras);
    }

    // Stage 5: the picture of every frame.
    const QSizeF size = request.options.exportRenderSize();
    plan.width = int(size.width());
    plan.height = int(size.height());
    const QImage background = loadImage(request.assets.backgroundImagePath);
    const QImage frame = loadImage(request.assets.frameImagePath);
    const QImage captionBand
        = design.telop.bandImageName ? loadImage(request.assets.telopBandImagePath) : QImage();
    const QImage topicBand = design.topicTitle.style.bandImageName
        ? loadImage(request.assets.topicBandImagePath)
        : QImage();
    const TelopStyle& topicStyle = design.topicTitle.style;
    plan.customPath = design.needsCompositing() || !background.isNull() || !frame.isNull()
        || autoFocus || (captionsOn && !plan.captionCues.isEmpty())
        || (design.topicTitle.enabled
            && (topicStyle.isAnimated() || topicStyle.bandImageName.has_value()))
        || !plan.topicCues.isEmpty() || !overlays.isEmpty();

    DesignCompositionInstruction& instruction = plan.instruction;
    instruction.duration = plan.total;
    instruction.videoTrackID = kMainTrack;
    instruction.orientation = mainOrientation;
    if (!plan.customPath) {
        // One uniform scale that covers (fill) or fits (fit), centred, turned upright.
        instruction.videoContain = layergeometry::videoContain(design, request.options.layout);
        return plan;
    }
    if (!background.isNull())
        instruction.background = DesignCompositionInstruction::ImageLayer { background,
            design.background.crop, design.background.dest, design.background.cornerRadius,
            design.background.contain, 1, 0 };
    if (!frame.isNull())
        instruction.frame = DesignCompositionInstruction::ImageLayer { frame, design.frame.crop,
            design.frame.dest, design.frame.cornerRadius, design.frame.contain, 1, 0 };
    for (const VideoExportAssets::ImageItem& item : request.assets.foregroundItems) {
        const QImage picture = loadImage(item.path);
        if (picture.isNull())
            continue;
        instruction.foregroundItems.append({ picture, item.placement.crop, item.placement.dest,
            item.placement.cornerRadius, item.placement.contain, item.opacity, item.rotation });
    }
    instruction.videoOverlays = overlays;
    instruction.videoDest = design.video.dest;
    instruction.videoCorner = design.video.cornerRadius;
    instruction.videoContain = layergeometry::videoContain(design, request.options.layout);
    instruction.staticCrop = design.video.crop;
    instruction.focusSegments = focusSegments;
    instruction.transition = design.focusTransition == FocusTransition::Smooth ? 0.35 : 0.0;
    plan.captions = captionPlans(plan.captionCues, plan.topicCues, design, captionsOn, captionBand,
        topicBand, plan.width, plan.height);
    return plan;
}

void exportVideo(const ExportRequest& request)
{
    ExportPlan plan = planExport(request);
    runExportPumps(plan, request);
}

std::optional<double> estimateOffset(const QString& videoPath, const QList<double>& audioClapTimes)
{
    if (audioClapTimes.isEmpty())
        return std::nullopt;
    const double audioClap = *std::min_element(audioClapTimes.cbegin(), audioClapTimes.cend());
    const QString sound
        = AppPaths::tempFile(QStringLiteral("video-audio-"), QStringLiteral(".m4a"));
    struct Removal {
        QString path;
        ~Removal() { removeFileIfPresent(path); }
    } removal { sound };
    try {
        media::extractSound(videoPath, sound);
    } catch (const QuiltraError& e) {
        // A movie whose sound cannot be opened has nothing to compare.
        if (e.domain() == QStringLiteral("Quiltra") && e.code() == 31)
            return std::nullopt;
        throw;
    }
    QList<double> claps;
    try {
        claps = detectClaps(sound);
    } catch (const QuiltraError&) {
        return std::nullopt;
    }
    if (claps.isEmpty())
        return std::nullopt;
    return *std::min_element(claps.cbegin(), claps.cend()) - audioClap;
}

} // namespace VideoExportEngine
