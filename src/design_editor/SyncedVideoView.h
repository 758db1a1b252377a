#pragma once

#include "design_editor/SyncedVideo.h"

#include <QWidget>

#include <memory>

class PlayerLayerView;

// One video track of the project in step with playback, drawn through a
// PlayerLayerView (fill: cover the view and crop, else fit). Callers build one per
// track id, so another track gets a new view and player. Main thread.
class SyncedVideoView final : public QWidget
{
    Q_OBJECT
public:
    SyncedVideoView(PlaybackEngine& engine, PlaybackClock& clock, bool fill,
        QWidget* parent = nullptr);
    SyncedVideoView(PlaybackEngine& engine, PlaybackClock& clock, bool fill,
        std::unique_ptr<SyncedVideo::Player> player, QWidget* parent = nullptr);

    // Both as SyncedVideo's: the package ("" when unsaved) and the shown track.
    void setDocumentPath(const QString& documentPath);
    void setVideo(const std::optional<VideoTrack>& video);
    void setFill(bool fill);

    SyncedVideo& syncedVideo() { return *m_video; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<SyncedVideo> m_video;
    PlayerLayerView* m_picture = nullptr;
};
