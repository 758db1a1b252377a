/*
 * A single refresh() rebuilds the picture from the screen's state whenever the project, the clock
 * or an editing state changes. It shows either the composed design or, while a person frame is
 * edited, the stage with the bare camera picture. Video players are kept by role and track between
 * refreshes, and those not named in the current pass are dropped. Handle drags go through write(),
 * which opens a live edit on the first step, and endGesture() closes it.
 */
#include "design_editor/DesignCanvasView.h"

#include "audio/PlaybackClock.h"
#include "audio/PlaybackEngine.h"
#include "design_editor/CanvasBox.h"
#include "design_editor/DesignCompositeView.h"
#include "design_editor/FocusReferenceOverlay.h"
#include "design_editor/PlayerLayerView.h"
#include "design_editor/RectHandleOverlay.h"
#include "design_editor/SyncedVideo.h"
#include "design_editor/TextPositionHandle.h"
#include "design_editor/VideoAspectRatio.h"
#include "design_editor/VideoDesignView.h"
#include "platform/AppPaths.h"
#include "ui/ThemeColors.h"

#include <QDir>
#include <QFuture>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace
{

// The stage video's mask and the painted outline share this radius, so their corners line up.
constexpr double kStageCorner = 14;

std::optional<QString> designFile(const VideoDesignView& screen, const std::optional<QString>& name)
{
    return QuiltraDocument::designFileURL(name, screen.documentPath());
}

} // namespace

DesignCanvasView::DesignCanvasView(
    VideoDesignView& screen, CaptionRasterizer rasterizer, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen)
{
    // Later children lie above earlier ones, so this order puts the references over the picture
    // and the handles on top.
    m_composite = new DesignCompositeView(std::move(rasterizer), this);
    m_stageVideo = new QWidget(this);
    m_stageVideo->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_references = new FocusReferenceOverlay(this);
    m_rectHandle = new RectHandleOverlay(this);
    m_textHandle = new TextPositionHandle(this);
    // Each handle fills in only its own half and passes a default for the other; apply() reads the
    // half that fits the handle's kind.
    m_rectHandle->setOnChange([this](const NormRect& r) { write(r, QPointF()); });
    m_textHandle->setOnChange([this](const QPointF& p) { write(NormRect(), p); });
    m_rectHandle->setOnEnd([this] { endGesture(); });
    m_textHandle->setOnEnd([this] { endGesture(); });

    const auto refreshNow = [this] { refresh(); };
    connect(&screen.document(), &QuiltraDocument::projectChanged, this, refreshNow);
    connect(&screen.clock(), &PlaybackClock::sourceTimeChanged, this, refreshNow);
    connect(&screen.player(), &PlaybackEngine::currentBlockIDChanged, this, refreshNow);
    for (auto signal : { &VideoDesignView::layerChanged, &VideoDesignView::croppingChanged,
             &VideoDesignView::editingFocusIDChanged, &VideoDesignView::editingItemIDChanged,
             &VideoDesignView::editingTextTargetChanged, &VideoDesignView::editingOverlayIDChanged,
             &VideoDesignView::videoNaturalRatioChanged })
        connect(&screen, signal, this, refreshNow);
    refresh();
}

DesignCanvasView::~DesignCanvasView()
{
    // A view destroyed in the middle of a drag must still close the live edit it opened. This uses
    // the screen, which therefore has to be alive here.
    endGesture();
}

QRectF DesignCanvasView::stageBox(const QSizeF& area, double ratio)
{
    return canvasbox::centred(area, ratio);
}

QRectF DesignCanvasView::stageBox() const
{
    // Until the video's ratio is known, the stage takes the shape of the export.
    const double ratio = m_screen.videoNaturalRatio().value_or(
        canvasbox::ratio(m_screen.project().videoExport.aspect));
    return stageBox(size(), ratio);
}

bool DesignCanvasView::isShowingStage() const
{
    return m_screen.editingFocusID().has_value();
}

SyncedVideo* DesignCanvasView::syncedVideo(
    const QString& key, const std::optional<VideoTrack>& track)
{
    // One player per role and track, so another track builds a new player.
    const QString fullKey = key + QLatin1Char(':') + (track ? track->id : QString());
    // The lookup adds a null entry for a new key, and the reference lets the new player be stored
    // straight into it.
    SyncedVideo*& video = m_videos[fullKey];
    if (!video) {
        video = new SyncedVideo(m_screen.player(), m_screen.clock(), this);
        video->setDocumentPath(m_screen.documentPath());
        // A player made while the view is hidden starts inactive; showEvent() activates it later.
        video->setActive(isVisible());
    }
    // Set on every call, because the track's other values may have changed under the same id.
    video->setVideo(track);
    return video;
}

// The names in `used` must be full keys, role and track id, as syncedVideo() builds them.
void DesignCanvasView::dropUnusedVideos(const QStringList& used)
{
    for (auto it = m_videos.begin(); it != m_videos.end();) {
        if (used.contains(it.key())) {
            ++it;
            continue;
        }
        // The stage's picture draws from the player about to go.
        if (it.key() == m_stagePictureKey) {
            delete m_stagePicture;
            m_stagePicture = nullptr;
            m_stagePictureKey.clear();
        }
        delete it.value();
        // erase() gives the next entry, so the loop advances only in the branch that keeps one.
        it = m_videos.erase(it);
    }
}

void DesignCanvasView::refresh()
{
    const PodProject& project = m_screen.project();
    const VideoDesign& design = project.videoDesign;
    // Collects the keys of the players this pass needs; whatever is missing from it is deleted
    // below.
    QStringList used;
    const bool stage = isShowingStage();
    m_composite->setVisible(!stage);
    m_stageVideo->setVisible(stage);

    if (!stage) {
        DesignCompositeView::Inputs inputs;
        inputs.aspect = project.videoExport.aspect;
        inputs.layout = project.videoExport.layout;
        inputs.design = canvasrules::canvasDesign(m_screen);
        inputs.backgroundPath = designFile(m_screen, design.backgroundImageName);
        inputs.framePath = designFile(m_screen, design.frameImageName);
        inputs.telopBandPath = designFile(m_screen, design.telop.bandImageName);
        inputs.topicBandPath = designFile(m_screen, design.topicTitle.style.bandImageName);
        inputs.telopText = m_screen.previewCaptionText();
        inputs.topicTitleText = m_screen.currentTopicTitle();
        inputs.videoCrop = canvasrules::canvasVideoCrop(m_screen);
        for (const OverlayItem& item : design.foregroundItems)
            inputs.foregroundItems.append(DesignCompositeView::ForegroundItem { item.id, designFile(m_screen, item.imageName),
                item.placement, item.opacity, item.rotation });
        for (const VideoOverlay& overlay : design.videoOverlays) {
            const std::optional<DesignVideoOverlayLayer> layer = m_screen.overlayLayer(overlay);
            if (!layer)
                continue; // its track is gone
            SyncedVideo* video = syncedVideo(QStringLiteral("overlay-") + overlay.id, layer->track);
            // This has to repeat the key format of syncedVideo(). A mismatch would delete the
            // player at the end of each refresh and build it again in the next.
            used << QStringLiteral("overlay-") + overlay.id + QLatin1Char(':') + layer->track.id;
            inputs.videoOverlays.append(DesignCompositeView::OverlayVideo { layer->id, layer->placement, layer->opacity,
                layer->rotation, [video](bool) { return video->frames(); } });
        }
        if (const std::optional<VideoTrack> track = canvasrules::canvasVideoTrack(m_screen)) {
            SyncedVideo* video = syncedVideo(QStringLiteral("main"), track);
            used << QStringLiteral("main:") + track->id;
            inputs.videoContent = [video](bool) { return video->frames(); };
        }
        m_composite->setInputs(inputs);
    }
    // The stage is handled before unused players are dropped, so a picture for a new track
    // replaces the old one while the old player still exists.
    refreshStage();
    if (stage) {
        if (const std::optional<VideoTrack> track = canvasrules::stageVideoTrack(m_screen))
            used << QStringLiteral("stage:") + track->id;
    }
    dropUnusedVideos(used);
    refreshHandle();
    loadNaturalRatio();
    // This view paints only the stage; its layers repaint what they change.
    if (stage || m_stagePainted)
        update();
    // Remembered so that the first refresh after leaving the stage repaints once more and clears
    // its outline.
    m_stagePainted = stage;
}

void DesignCanvasView::refreshStage()
{
    const PodProject& project = m_screen.project();
    if (!isShowingStage()) {
        m_references->hide();
        return;
    }
    const QRect box = stageBox().toRect();
    m_stageVideo->setGeometry(box);
    // The picture keeps to the stage's round corners.
    QPainterPath round;
    // The path starts at (0, 0) because a mask is in the widget's own coordinates, not those of
    // this view.
    round.addRoundedRect(QRectF(QPointF(0, 0), box.size()), kStageCorner, kStageCorner);
    m_stageVideo->setMask(QRegion(round.toFillPolygon().toPolygon()));
    if (const std::optional<VideoTrack> track = canvasrules::stageVideoTrack(m_screen)) {
        const QString key = QStringLiteral("stage:") + track->id;
        SyncedVideo* video = syncedVideo(QStringLiteral("stage"), track);
        // The picture is rebuilt only for another track. If the player has no frames yet, the key
        // is not stored, so the next refresh tries again.
        if (key != m_stagePictureKey && video->frames()) {
            delete m_stagePicture;
            m_stagePicture = new PlayerLayerView(*video->frames(), false, m_stageVideo);
            m_stagePictureKey = key;
            m_stagePicture->show();
        }
        // Runs even when the picture is kept, as the stage may have changed its size.
        if (m_stagePicture)
            m_stagePicture->setGeometry(m_stageVideo->rect());
    }

    const auto& regions = project.videoDesign.focusRegions;
    const auto edited = std::find_if(regions.begin(), regions.end(),
        [&](const FocusRegion& r) { return r.id == m_screen.editingFocusID(); });
    // An edited id that names no region leaves the stage on the main track, with no frames to
    // compare against.
    if (edited == regions.end()) {
        m_references->hide();
        return;
    }
    // Frames of other cameras are left out, since their rectangles refer to a different picture.
    QList<FocusRegion> others;
    for (const FocusRegion& region : regions)
        if (canvasrules::sharesCamera(region, edited->id, *edited))
            others.append(region);
    m_references->setAspect(project.videoExport.aspect);
    m_references->setContentRatio(m_screen.videoNaturalRatio());
    m_references->setRegions(others);
    m_references->show();
}

void DesignCanvasView::refreshHandle()
{
    // Kept as a member because write() takes its target from here when a drag begins.
    m_handle = canvasrules::handle(m_screen);
    const VideoExportOptions::Aspect aspect = m_screen.project().videoExport.aspect;
    const bool text = m_handle.kind == canvasrules::Handle::Kind::Text;
    m_textHandle->setVisible(text);
    m_rectHandle->setVisible(!text);
    if (text) {
        m_textHandle->setAspect(aspect);
        m_textHandle->setPoint(m_handle.point);
        m_textHandle->setTint(m_handle.tint);
        m_textHandle->setLabel(m_handle.label);
        m_textHandle->raise();
    } else {
        m_rectHandle->setAspect(aspect);
        m_rectHandle->setContentRatio(m_handle.contentRatio);
        m_rectHandle->setAspectLock(m_handle.aspectLock);
        m_rectHandle->setValue(m_handle.value);
        m_rectHandle->setTint(m_handle.tint);
        m_rectHandle->setLabel(m_handle.label);
        // Brought to the front at each refresh, because players and pictures may have been created
        // since.
        m_rectHandle->raise();
    }
}

void DesignCanvasView::loadNaturalRatio()
{
    const std::optional<VideoTrack> track = canvasrules::stageVideoTrack(m_screen);
    const std::optional<QString> id = track ? std::optional(track->id) : std::nullopt;
    // The ratio is asked for once per track. refresh() runs with every clock change, and without
    // this test each one would start another load.
    if (m_ratioAsked && id == m_stageTrackID)
        return;
    // The flag and the id are stored before the ratio is cleared below: that change can signal the
    // view and lead back here, where the test above then stops it.
    m_ratioAsked = true;
    m_stageTrackID = id;
    // Numbers the request. If run 1 is still loading when the track changes, run 2 begins and the
    // late answer of run 1 is dropped.
    const quint64 run = ++m_ratioRun;
    // The old track's ratio must not shape the stage while the new one loads, or stay when there
    // is no file to read.
    m_screen.setVideoNaturalRatio(std::nullopt);
    if (!track || m_screen.documentPath().isEmpty())
        return;
    const std::optional<QString> path = AppPaths::childPath(
        QDir(m_screen.documentPath()).filePath(QStringLiteral("Video")), track->fileName);
    if (!path)
        return;
    // With the view as context, the continuation runs in the view's thread and is not called once
    // the view is gone.
    videoAspectRatio(*path).then(this, [this, run](std::optional<double> ratio) {
        // A later run (another stage track) owns the ratio now.
        if (run != m_ratioRun)
            return;
        m_screen.setVideoNaturalRatio(ratio);
    });
}

void DesignCanvasView::write(const NormRect& rect, const QPointF& point)
{
    // The first step of a drag fixes the target and opens the live edit. Later steps keep writing
    // to that same target even if a refresh replaces m_handle in between.
    if (!m_gesture) {
        m_gesture = m_handle;
        m_screen.beginLiveEdit();
    }
    const canvasrules::Handle handle = *m_gesture;
    // Unlike the handle, the layer is read again at every step.
    const VideoDesignView::DesignLayer layer = m_screen.layer();
    m_screen.document().updateProject(nullptr,
        [&](PodProject& project) { canvasrules::apply(project, handle, layer, rect, point); });
}

void DesignCanvasView::endGesture()
{
    // Without an open gesture there is nothing to close, so the calls to beginLiveEdit() and
    // endLiveEdit() stay paired.
    if (!m_gesture)
        return;
    // Cleared before the live edit ends, so a call that comes back here during endLiveEdit()
    // returns at once.
    m_gesture.reset();
    m_screen.endLiveEdit();
}

void DesignCanvasView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    for (SyncedVideo* video : std::as_const(m_videos))
        video->setActive(true);
}

void DesignCanvasView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Off screen the movies pause; playback of the sound goes on.
    for (SyncedVideo* video : std::as_const(m_videos))
        video->setActive(false);
}

void DesignCanvasView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // These layers cover the whole view and place their content themselves. The stage video is not
    // among them, since refreshStage() gives it the smaller stage box.
    for (QWidget* layer : std::initializer_list<QWidget*> {
             m_composite, m_references, m_rectHandle, m_textHandle })
        layer->setGeometry(rect());
    refreshStage();
}

void DesignCanvasView::paintEvent(QPaintEvent*)
{
    if (!isShowingStage())
        return;
    const QRectF box = stageBox();
    if (box.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(box, kStageCorner, kStageCorner);
    // Black fills the stage wherever no picture covers it, for example before the first frames
    // arrive.
    painter.fillPath(outline, Qt::black);
    painter.setPen(QPen(colors::themeInk(14), 1));
    // The half-pixel inset keeps the one-pixel line inside the box, centred on whole pixels.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kStageCorner, kStageCorner);
}
