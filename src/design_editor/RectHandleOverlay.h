#pragma once

#include "model/NormRect.h"
#include "model/VideoExportOptions.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The drag handle of one normalised rectangle over the canvas: drag the body to
// move it, a corner to resize it (keeping a display ratio when locked). Each drag
// step reports the rectangle computed afresh from where the drag began; the end of a
// drag is reported too, so the owner can make the gesture one undo step. Main thread.
class RectHandleOverlay final : public QWidget
{
    Q_OBJECT
public:
    enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

    static constexpr double kDragThreshold = 10; // points
    static constexpr double kCornerDiameter = 22;

    explicit RectHandleOverlay(QWidget* parent = nullptr);

    void setAspect(VideoExportOptions::Aspect aspect);
    // Width over height of the content the rectangle is measured in; replaces the
    // aspect's ratio for the box.
    void setContentRatio(std::optional<double> ratio);
    // Width over height of the rectangle as displayed, kept by corner drags.
    void setAspectLock(std::optional<double> lock);
    void setValue(const NormRect& value);
    void setTint(const QColor& tint);
    void setLabel(const std::optional<QString>& label);
    void setOnChange(std::function<void(const NormRect&)> onChange);
    void setOnEnd(std::function<void()> onEnd);

    const NormRect& value() const { return m_value; }
    const std::optional<NormRect>& startRect() const { return m_startRect; }
    // The box in this view: fitted to the content ratio or the aspect, centred.
    QRectF fittedBox() const;
    static QRectF fittedBox(const QSizeF& area, VideoExportOptions::Aspect aspect,
        std::optional<double> contentRatio);
    // The rectangle mapped onto the box, in points.
    QRectF mappedRect() const;
    // Centre of the label's capsule for a rectangle mapped at r.
    static QPointF labelCentre(const QRectF& r, const QString& label);

    // The drag maths, with dx and dy in fractions of the box.
    static NormRect moveRect(const NormRect& start, double dx, double dy);
    static NormRect resizeRect(const NormRect& start, Corner corner, double dx, double dy);
    // k: the normalised height that goes with a normalised width of 1 at the lock.
    static NormRect resizeRectLocked(const NormRect& start, Corner corner, double dx, double k);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Grip { None, Body, TopLeft, TopRight, BottomLeft, BottomRight };
    Grip gripAt(const QPointF& point) const;
    static QFont labelFont();
    // The label's capsule for a rectangle mapped at r.
    QRectF labelPill(const QRectF& r, const QFont& font) const;
    // What paintEvent covers, in this view.
    QRect paintedBounds() const;
    void dragChanged(const QPointF& translation);

    VideoExportOptions::Aspect m_aspect = VideoExportOptions::Aspect::Landscape;
    std::optional<double> m_contentRatio;
    std::optional<double> m_aspectLock;
    NormRect m_value;
    QColor m_tint;
    std::optional<QString> m_label;
    std::function<void(const NormRect&)> m_onChange;
    std::function<void()> m_onEnd;
    std::optional<NormRect> m_startRect;
    Grip m_grip = Grip::None;
    QPointF m_pressAt;
    bool m_dragging = false;
};
