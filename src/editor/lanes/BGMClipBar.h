#pragma once

#include "editor/common/AnchoredPopover.h"
#include "model/BGMClip.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class BGMClipSettingsView;
class QGraphicsDropShadowEffect;

// One music clip on the lane: its name and symbols over a lavender gradient with
// fade triangles, over a soft shadow; dragging the bar moves the clip (from 4 points), dragging the
// handle at its right end changes its length (from 2 points), each as live updates
// and one commit; a click opens its settings in a popover. Main thread.
class BGMClipBar final : public QWidget
{
    Q_OBJECT
public:
    using UpdateCallback = std::function<void(const BGMClip& clip, bool commit)>;

    static constexpr int kHeight = 30;
    static constexpr int kMinWidth = 28;
    static constexpr double kMoveDistance = 4;
    static constexpr double kResizeDistance = 2;
    static constexpr double kShadowBlur = 6;

    BGMClipBar(const BGMClip& clip, UpdateCallback onUpdate, std::function<void()> onDelete,
        QWidget* parent = nullptr);
    ~BGMClipBar() override;

    const BGMClip& clip() const { return m_clip; }
    // The clip and the lane's scale; places the bar (top 5 below the area's top).
    void setClip(const BGMClip& clip, double laneWidth, double timelineDuration);
    double naturalWidth() const;
    // Room kept clear at the bar's left for what the lane lays over it (its badge); the
    // symbol and name start after it.
    double contentInset() const { return m_contentInset; }
    void setContentInset(double inset);
    double secondsPerPoint() const;
    // The handle's hit area (8 points around its shape), bar coordinates.
    QRectF resizeHitArea() const;
    AnchoredPopover* settingsPopover() const { return m_popover.data(); }
    BGMClipSettingsView* settings() const;
    void presentSettings();
    // The gesture's end when its commit cannot come (the pointer was taken away).
    std::function<void()> onGestureCancelled;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class GestureKind { move, resize };
    struct Gesture {
        GestureKind kind = GestureKind::move;
        double pressGlobalX = 0;
        QPointF pressGlobal;
        bool active = false;
    };
    BGMClip edited(double translation) const;

    BGMClip m_clip;
    UpdateCallback m_onUpdate;
    std::function<void()> m_onDelete;
    double m_laneWidth = 1;
    double m_contentInset = 0;
    double m_timelineDuration = 1;
    std::optional<Gesture> m_gesture;
    std::optional<double> m_dragAnchorStart;
    std::optional<double> m_resizeAnchorDuration;
    QPointer<AnchoredPopover> m_popover;
    QGraphicsDropShadowEffect* m_shadow = nullptr;
};
