#include "render/ExportPumps.h"

#include "design/LayerGeometry.h"
#include "platform/AppPaths.h"
#include "platform/AudioFileReader.h"
#include "platform/SampleRateConverter.h"
#include "platform/media/FFmpegScaler.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/VideoPicture.h"
#include "platform/media/VideoReader.h"
#include "render/DesignVideoCompositor.h"
#include "render/VideoExportEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace VideoExportEngine
{

namespace
{

constexpr int kFramesPerSecond = 30;

// One frame as read: the decoded pictures of the tracks it shows and its captions.
struct Job {
    qint64 index = 0;
    double time = 0;
    QHash<int, media::VideoPicture> pictures;
    QList<std::shared_ptr<const DesignCompositionCaption>> captions;
};

// The state the export's threads share, under one lock.
struct Pipeline {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> jobs;
    std::map<qint64, media::VideoPicture> composed;
    qint64 encoded = 0; // frames handed to the writer
    bool readingEnded = false;
    bool failed = false;
    QString failure;

    void fail(const QString& message)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (!failed) {
                failed = true;
                failure = message;
            }
        }
        changed.notify_all();
    }
};

QString describe(std::exception_ptr error, const QString& fallback)
{
    try {
        std::rethrow_exception(error);
    } catch (const QuiltraError& e) {
        return e.message();
    } catch (...) {
    }
    return fallback;
}

// The sources a frame shows at t: the main track, the overlays, and a focus camera
// only while it is the one in focus. Pictures stay as decoded; the composers convert.
Job readFrame(ExportPlan& plan, CaptionSchedule& captions, qint64 index, double t)
{
    Job job;
    job.index = index;
    job.time = t;
    const DesignCompositionInstruction& instruction = plan.instruction;
    QList<int> shown { instruction.videoTrackID };
    for (const auto& overlay : instruction.videoOverlays)
        shown.append(overlay.trackID);
    if (!instruction.focusSegments.isEmpty())
        shown.append(instruction.focus(t).trackID);
    for (SourceTrack& track : plan.tracks) {
        if (!shown.contains(track.id))
            continue;
        const std::optional<double> at = track.timeline.sourceTime(t);
        if (!at)
            continue;
        media::VideoPicture picture = track.reader->pictureAt(*at);
        if (!picture.isNull())
            job.pictures.insert(track.id, std::move(picture));
    }
    job.captions = captions.activeAt(t);
    return job;
}

// When the main video is shown whole, upright and without a moving crop, its picture
// is scaled while converting so that composing only copies it: the size to convert
// it to, or an empty size for its stored size.
QSize mainPictureSize(const ExportPlan& plan)
{
    const DesignCompositionInstruction& instruction = plan.instruction;
    const SourceTrack& main = plan.tracks.first();
    if (!instruction.focusSegments.isEmpty() || main.orientation != 1
        || !(instruction.staticCrop == NormRect {}))
        return {};
    const layergeometry::Placement p
        = layergeometry::place(main.reader->size(), instruction.staticCrop, instruction.videoDest,
            instruction.videoContain, 0, QSizeF(plan.width, plan.height));
    const QSize size(qRound(p.target.width()), qRound(p.target.height()));
    if (size.width() >= 2 && size.height() >= 2 && size.width() <= 2 * plan.width
        && size.height() <= 2 * plan.height)
        return size;
    return {};
}

// True when every frame is the main picture over the whole frame plus captions, so
// it can stay in the decoder's 4:2:0 and never pass through RGB.
bool composesInYuv(const ExportPlan& plan, const QSize& mainSize)
{
    if (!DesignVideoCompositor::showsMainAlone(plan.instruction)
        || plan.tracks.first().orientation != 1 || mainSize != QSize(plan.width, plan.height))
        return false;
    const layergeometry::Placement p
        = layergeometry::place(plan.tracks.first().reader->size(), NormRect {}, NormRect {},
            plan.instruction.videoContain, 0, QSizeF(plan.width, plan.height));
    return qRound(p.target.x()) == 0 && qRound(p.target.y()) == 0;
}

// The frame of a job in the encoder's format: the main picture with captions laid over
// it where that is the whole frame, else composed in RGB and converted here, on the
// composer's thread.
media::VideoPicture composeJob(const ExportPlan& plan, const Job& job, bool inYuv,
    const QSize& mainSize, const QImage& base, media::FFmpegScaler& toImage,
    media::FFmpegScaler& toYuv)
{
    const QSize frameSize(plan.width, plan.height);
    const int mainTrack = plan.instruction.videoTrackID;
    if (inYuv) {
        const media::VideoPicture main = job.pictures.value(mainTrack);
        if (!main.isNull()) {
            media::VideoPicture frame = main.toYuv420(frameSize, toYuv);
            if (frame.isNull()
                || !DesignVideoCompositor::drawCaptions(frame, job.captions, job.time))
                throw videoError(VideoError::compositionFailed);
            return frame;
        }
    }
    CompositionRequest request;
    request.time = job.time;
    request.captions = job.captions;
    for (auto it = job.pictures.cbegin(); it != job.pictures.cend(); ++it) {
        const QImage image
            = it.value().toImage(it.key() == mainTrack ? mainSize : QSize(), toImage);
        if (image.isNull())
            throw videoError(VideoError::compositionFailed);
        request.sources.insert(it.key(), image);
    }
    const QImage canvas = DesignVideoCompositor::composeFrame(
        request, plan.width, plan.height, plan.instruction, base);
    media::VideoPicture frame = media::VideoPicture::fromImage(canvas, frameSize, toYuv);
    if (frame.isNull())
        throw videoError(VideoError::compositionFailed);
    return frame;
}

void pumpAudio(const QString& mixPath, media::MovieWriter& writer, Pipeline& pipeline)
{
    AudioFileReader mix(mixPath);
    const int channels = mix.channelCount();
    constexpr qint64 kChunk = 8192;
    std::vector<std::vector<float>> input(
        static_cast<size_t>(channels), std::vector<float>(kChunk));
    std::vector<float*> in;
    for (auto& channel : input)
        in.push_back(channel.data());
    // Mono plays on both sides; more than two channels keep the first two.
    const float* stereo[2] = { in[0], in[std::min(1, channels - 1)] };
    std::unique_ptr<SampleRateConverter> converter;
    if (std::lround(mix.sampleRate()) != media::MovieWriter::kAudioRate)
        converter = std::make_unique<SampleRateConverter>(
            mix.sampleRate(), media::MovieWriter::kAudioRate, 2);
    const qint64 capacity = kChunk * 8;
    std::vector<float> left(capacity), right(capacity);
    float* out[2] = { left.data(), right.data() };
    for (;;) {
        {
            const std::lock_guard<std::mutex> guard(pipeline.lock);
            if (pipeline.failed)
                return;
        }
        const qint64 n = mix.read(in.data(), kChunk);
        if (n <= 0)
            break;
        if (!converter) {
            writer.writeAudio(stereo, n);
            continue;
        }
        qint64 offset = 0;
        while (offset < n) {
            const float* from[2] = { stereo[0] + offset, stereo[1] + offset };
            const auto done = converter->process(from, n - offset, out, capacity);
            writer.writeAudio(out, done.produced);
            offset += done.consumed;
            if (done.consumed == 0 && done.produced == 0)
                break;
        }
    }
    if (converter) {
        for (qint64 n = converter->drain(out, capacity); n > 0; n = converter->drain(out, capacity))
            writer.writeAudio(out, n);
    }
}

QString partialPath(const QString& to)
{
    const QFileInfo info(to);
    return QDir(info.absolutePath())
        .filePath(QStringLiteral(".") + info.fileName() + QLatin1Char('-')
            + AppPaths::newUuidString() + QStringLiteral(".part"));
}

} // namespace

void runExportPumps(ExportPlan& plan, const ExportRequest& request)
{
    const QString partial = partialPath(request.to);
    media::MovieSettings settings;
    settings.width = plan.width;
    settings.height = plan.height;
    settings.hevc = request.options.codec == VideoExportOptions::Codec::Hevc;
    settings.videoBitRate = request.options.videoBitRate();
    settings.keyFrameInterval = 60;
    settings.framesPerSecond = kFramesPerSecond;
    settings.audioBitRate = int(request.options.audioBitRate());
    const qint64 frameCount
        = std::max<qint64>(0, qint64(std::ceil(plan.total * kFramesPerSecond - 1e-6)));
    settings.expectedFrames = frameCount;
    std::unique_ptr<media::MovieWriter> writer;
    try {
        writer = std::make_unique<media::MovieWriter>(partial, settings);
    } catch (...) {
        removeFileIfPresent(partial);
        throw;
    }

    const QSize mainSize = mainPictureSize(plan);
    const bool inYuv = composesInYuv(plan, mainSize);
    // Shared read-only by the composers.
    const QImage base = inYuv
        ? QImage()
        : DesignVideoCompositor::baseCanvas(plan.instruction, plan.width, plan.height);
    // Laying captions on a 4:2:0 picture takes a few milliseconds against the encoder's
    // tens, so one composer two frames ahead keeps up with it there (the encoder queues
    // frames of its own); every frame in the window is a decoded or composed picture
    // held in memory.
    int composers = 1;
    qint64 window = 2;
    if (!inYuv) {
        composers = request.composeThreads > 0 ? request.composeThreads
                                               : std::max(1, QThread::idealThreadCount() / 2);
        window = 2 * composers + 2;
    }
    Pipeline pipeline;
    CaptionSchedule captions(plan.captions);

    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        try {
            for (qint64 i = 0; i < frameCount; ++i) {
                {
                    std::unique_lock<std::mutex> guard(pipeline.lock);
                    pipeline.changed.wait(
                        guard, [&] { return pipeline.failed || i < pipeline.encoded + window; });
                    if (pipeline.failed)
                        return;
                }
                Job job = readFrame(plan, captions, i, double(i) / kFramesPerSecond);
                {
                    const std::lock_guard<std::mutex> guard(pipeline.lock);
                    pipeline.jobs.push_back(std::move(job));
                }
                pipeline.changed.notify_all();
            }
        } catch (...) {
            pipeline.fail(
                describe(std::current_exception(), QStringLiteral("読み込みに失敗しました")));
            return;
        }
        {
            const std::lock_guard<std::mutex> guard(pipeline.lock);
            pipeline.readingEnded = true;
        }
        pipeline.changed.notify_all();
    });
    for (int c = 0; c < composers; ++c) {
        threads.emplace_back([&] {
            // The composers are the parallelism: one conversion thread each.
            media::FFmpegScaler toImage(1);
            media::FFmpegScaler toYuv(1);
            for (;;) {
                Job job;
                {
                    std::unique_lock<std::mutex> guard(pipeline.lock);
                    pipeline.changed.wait(guard, [&] {
                        return pipeline.failed || !pipeline.jobs.empty() || pipeline.readingEnded;
                    });
                    if (pipeline.failed || pipeline.jobs.empty())
                        return;
                    job = std::move(pipeline.jobs.front());
                    pipeline.jobs.pop_front();
                }
                try {
                    media::VideoPicture frame
                        = composeJob(plan, job, inYuv, mainSize, base, toImage, toYuv);
                    const qint64 index = job.index;
                    job = {}; // the decoder's pictures go back before the next wait
                    {
                        const std::lock_guard<std::mutex> guard(pipeline.lock);
                        pipeline.composed.emplace(index, std::move(frame));
                    }
                    pipeline.changed.notify_all();
                } catch (...) {
                    pipeline.fail(QStringLiteral("動画の合成に失敗しました"));
                    return;
                }
            }
        });
    }
    threads.emplace_back([&] {
        try {
            pumpAudio(request.mixedAudioPath, *writer, pipeline);
        } catch (...) {
            pipeline.fail(describe(std::current_exception(), QStringLiteral("不明なエラー")));
        }
    });

    // The video pump: frames in order into the writer.
    try {
        for (qint64 i = 0; i < frameCount; ++i) {
            media::VideoPicture frame;
            {
                std::unique_lock<std::mutex> guard(pipeline.lock);
                pipeline.changed.wait(
                    guard, [&] { return pipeline.failed || pipeline.composed.count(i) > 0; });
                if (pipeline.failed)
                    break;
                auto found = pipeline.composed.find(i);
                frame = std::move(found->second);
                pipeline.composed.erase(found);
            }
            writer->writeVideo(frame);
            {
                const std::lock_guard<std::mutex> guard(pipeline.lock);
                pipeline.encoded = i + 1;
            }
            pipeline.changed.notify_all();
            if (plan.total > 0 && request.onProgress)
                request.onProgress(std::min(1.0, double(i) / kFramesPerSecond / plan.total));
        }
    } catch (...) {
        pipeline.fail(describe(std::current_exception(), QStringLiteral("不明なエラー")));
    }
    for (std::thread& thread : threads)
        thread.join();

    QString failure;
    if (pipeline.failed) {
        failure = pipeline.failure;
    } else {
        try {
            writer->finish();
        } catch (...) {
            failure = describe(std::current_exception(), QStringLiteral("不明なエラー"));
        }
    }
    writer.reset();
    if (failure.isEmpty()) {
        std::error_code renamed;
        std::filesystem::rename(QFile::encodeName(partial).toStdString(),
            QFile::encodeName(request.to).toStdString(), renamed);
        if (renamed)
            failure = QStringLiteral("ファイルを保存できませんでした");
    }
    if (!failure.isEmpty()) {
        removeFileIfPresent(partial);
        throw videoError(VideoError::exportFailed, failure);
    }
    if (request.onProgress)
        request.onProgress(1.0);
}

} // namespace VideoExportEngine
