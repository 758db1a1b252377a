#pragma once

#include "design/CaptionRasterizer.h"
#include "design_editor/DesignCanvasRules.h"

#include <QHash>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

class DesignCompositeView;
class FocusReferenceOverlay;
class PlayerLayerView;
class RectHandleOverlay;
class SyncedVideo;
class TextPositionHandle;
class VideoDesignView;

// The design screen's canvas: the composed design at the playhead (or, while a
// person frame is edited, that frame's camera on a plain stage at the movie's own
// ratio with the other frames of the camera outlined), and the one drag handle of
// what is being placed on top. Each drag step writes the project live; a whole drag
// becomes one undo step when it ends. Reads the movie's display ratio on a worker.
// Main thread.
class DesignCanvasView final : public QWidget
{
    Q_OBJECT
public:
    DesignCanvasView(
        VideoDesignView& screen, CaptionRasterizer rasterizer, QWidget* parent = nullptr);
    ~DesignCanvasView() override;

    DesignCompositeView* composite() const { return m_composite; }
    RectHandleOverlay* rectHandle() const { return m_rectHandle; }
    TextPositionHandle* textHandle() const { return m_textHandle; }
    FocusReferenceOverlay* references() const { return m_references; }
    // The stage box for an offered size at a ratio (0 × 0 when either is empty).
    static QRectF stageBox(const QSizeF& area, double ratio);
    // The stage's box in this view.
    QRectF stageBox() const;
    bool isShowingStage() const;

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SyncedVideo* syncedVideo(const QString& key, const std::optional<VideoTrack>& track);
    void dropUnusedVideos(const QStringList& used);
    void refreshHandle();
    void refreshStage();
    void loadNaturalRatio();
    void write(const NormRect& rect, const QPointF& point);
    void endGesture();

    VideoDesignView& m_screen;
    DesignCompositeView* m_composite = nullptr;
    QWidget* m_stageVideo = nullptr; // hosts the stage's picture
    PlayerLayerView* m_stagePicture = nullptr;
    QString m_stagePictureKey; // the player it draws from
    FocusReferenceOverlay* m_references = nullptr;
    RectHandleOverlay* m_rectHandle = nullptr;
    TextPositionHandle* m_textHandle = nullptr;
    QHash<QString, SyncedVideo*> m_videos;
    std::optional<QString> m_stageTrackID;
    bool m_stagePainted = false; // the stage was shown at the last refresh
    bool m_ratioAsked = false;
    quint64 m_ratioRun = 0;
    canvasrules::Handle m_handle;
    std::optional<canvasrules::Handle> m_gesture; // the handle a running drag writes to
};
