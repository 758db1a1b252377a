#pragma once

#include "model/VideoExportOptions.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The drag handle of a caption's anchor point over the canvas, with guide lines
// through it. Each drag step reports the point computed afresh from where the drag
// began, kept inside the box; the end of a drag is reported too. Main thread.
class TextPositionHandle final : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kDragThreshold = 10; // points

    explicit TextPositionHandle(QWidget* parent = nullptr);

    void setAspect(VideoExportOptions::Aspect aspect);
    void setPoint(const QPointF& point);
    void setTint(const QColor& tint);
    void setLabel(const QString& label);
    void setOnChange(std::function<void(const QPointF&)> onChange);
    void setOnEnd(std::function<void()> onEnd);

    const QPointF& point() const { return m_point; }
    const std::optional<QPointF>& startPoint() const { return m_startPoint; }
    QRectF fittedBox() const;
    // The capsule that starts a drag, in this view.
    QRectF handleRect() const;

    static QPointF movePoint(const QPointF& start, double dx, double dy);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    VideoExportOptions::Aspect m_aspect = VideoExportOptions::Aspect::Landscape;
    QPointF m_point { 0.5, 0.88 };
    QColor m_tint;
    QString m_label;
    std::function<void(const QPointF&)> m_onChange;
    std::function<void()> m_onEnd;
    std::optional<QPointF> m_startPoint;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
};
