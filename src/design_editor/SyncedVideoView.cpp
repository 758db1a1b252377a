/*
 * Wraps a SyncedVideo in a widget and turns Qt's show and hide events into its active state, so
 * the movie loads and plays only while the view is on screen. Frames go straight from the player
 * to a child PlayerLayerView that is kept as large as this widget.
 */
#include "design_editor/SyncedVideoView.h"

#include "design_editor/PlayerLayerView.h"
#include "platform/media/FrameSource.h"

SyncedVideoView::SyncedVideoView(
    PlaybackEngine& engine, PlaybackClock& clock, bool fill, QWidget* parent)
    : SyncedVideoView(engine, clock, fill, nullptr, parent)
{
}

// A null player selects SyncedVideo's own default one.
SyncedVideoView::SyncedVideoView(PlaybackEngine& engine, PlaybackClock& clock, bool fill,
    std::unique_ptr<SyncedVideo::Player> player, QWidget* parent)
    : QWidget(parent)
    , m_video(player ? std::make_unique<SyncedVideo>(engine, clock, std::move(player))
                     : std::make_unique<SyncedVideo>(engine, clock))
{
    // Loading waits until the view is on screen.
    m_video->setActive(false);
    // A player without frames leaves m_picture null, which setFill and resizeEvent check for.
    if (media::FrameSource* frames = m_video->frames()) {
        m_picture = new PlayerLayerView(*frames, fill, this);
        m_picture->setGeometry(rect());
    }
}

void SyncedVideoView::setDocumentPath(const QString& documentPath)
{
    m_video->setDocumentPath(documentPath);
}

void SyncedVideoView::setVideo(const std::optional<VideoTrack>& video)
{
    m_video->setVideo(video);
}

void SyncedVideoView::setFill(bool fill)
{
    if (m_picture)
        m_picture->setFill(fill);
}

void SyncedVideoView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_video->setActive(true);
}

void SyncedVideoView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_video->setActive(false);
}

void SyncedVideoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_picture)
        m_picture->setGeometry(rect());
}
