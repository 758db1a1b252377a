#pragma once

#include "model/BlockGroup.h"
#include "model/TranscriptBlock.h"
#include "model/VideoDesign.h"
#include "model/VideoExportOptions.h"
#include "platform/QuiltraError.h"
#include "render/DesignCompositionInstruction.h"
#include "render/VideoExportAssets.h"
#include "render/VideoExportCues.h"
#include "render/VideoTimeline.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace media
{
class VideoReader;
}

// Renders the edited show as one MPEG-4 movie: the main camera cut along the kept
// blocks and laid out by the video design, with captions, topic titles, focus crops,
// images and picture-in-picture videos, over the already mixed audio. Synchronous and
// throwing: run it on a worker over copies. Frames are read, composed on several
// threads and encoded in order; the sound is encoded beside them.
namespace VideoExportEngine
{

// The engine's own failures: QuiltraError of domain "VideoExportEngine".
enum class VideoError { exportFailed = 1, noVideoTrack = 2, compositionFailed = 3 };
QuiltraError videoError(VideoError kind, const QString& detail = QString());

struct ExportRequest {
    QString videoPath; // the main camera
    double videoOffset = 0; // movie time = recording time + offset
    TranscriptBlockList blocks;
    QString mixedAudioPath; // the edited show's sound, from output time 0
    VideoExportOptions options;
    VideoDesign design;
    VideoExportAssets assets;
    QList<BlockGroup> groups; // topic titles
    // Fractions from 0 to 1, never falling, the last exactly 1.0; called on the
    // export's video thread.
    std::function<void(double)> onProgress;
    QString to; // replaced only when the new movie is complete
    // Threads composing in RGB (0: about half the processors); frames that stay in
    // 4:2:0 take one.
    int composeThreads = 0;
};

// One video track of the export: a movie laid onto the output timeline.
struct SourceTrack {
    int id = 0;
    QString path;
    VideoTimeline timeline;
    int orientation = 1;
    std::shared_ptr<media::VideoReader> reader;
};

// Everything decided before the first frame is read.
struct ExportPlan {
    int width = 0;
    int height = 0;
    double timelineLength = 0; // the edited show, seconds
    double audioLength = 0;
    double total = 0; // export length: the longer of the two
    bool customPath = false;
    QList<SourceTrack> tracks; // main first, then overlays, then focus cameras
    DesignCompositionInstruction instruction;
    QList<CaptionPlan> captions;
    QList<CaptionCue> captionCues;
    QList<TopicCue> topicCues;
    QList<FocusCue> focusCues;
};

// Stages before reading: opens the main movie (noVideoTrack without a picture) and the
// mix (exportFailed when it cannot be read), lays out the tracks, collects the cues
// and builds the instruction. Overlays and cameras that cannot be read are left out.
ExportPlan planExport(const ExportRequest& request);

// The whole export. A failure removes the partial movie and keeps any earlier file at
// request.to; the error is a VideoError or the reader's / writer's own QuiltraError.
void exportVideo(const ExportRequest& request);

// A picture file as premultiplied ARGB; null when absent, missing or unreadable.
QImage loadImage(const std::optional<QString>& path);

// Deletes path, ignoring every failure.
void removeFileIfPresent(const QString& path);

// How far the camera movie is shifted against the recording, from the first clap
// heard in its sound ("video-audio-<UUID>.m4a" in the private temporary folder,
// always deleted) minus the earliest of audioClapTimes. None for an empty list, a
// movie without sound or no clap heard; throws when extracting the sound fails.
std::optional<double> estimateOffset(const QString& videoPath, const QList<double>& audioClapTimes);

} // namespace VideoExportEngine
