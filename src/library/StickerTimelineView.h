#pragma once

#include <QRectF>
#include <QWidget>

class StickerStudioModel;

// The sticker's timeline, painted in one widget: a lane per layer with its bar,
// the lane of the running voice recording with its live waveform, and the
// preview's playhead. A click on a layer's lane selects the layer. Main thread.
class StickerTimelineView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;
    static constexpr int kLaneHeight = 38;
    static constexpr int kSideInset = 16;

    explicit StickerTimelineView(StickerStudioModel& model, QWidget* parent = nullptr);

    // Rows: one per layer, then the recording lane while a take runs.
    int rowCount() const;
    QRectF laneRect(int row) const;
    // The bar of a row's layer or of the recording.
    QRectF barRect(int row) const;
    // The playhead's x, or a negative value when it is hidden.
    double playheadX() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();
    double timelineWidth() const;
    double xOf(double seconds) const;
    void paintLayer(QPainter& painter, int row);
    void paintRecording(QPainter& painter, int row);

    StickerStudioModel& m_model;
};
