#pragma once

#include <QList>
#include <QWidget>

// The close-up that floats above a block strip while one of its handles moves: the
// peaks of a 1.2 s window around the handle, the kept part brighter, a line at the
// handle and its time. Lets every click through. Main thread.
class StripEdgeZoomView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCanvasWidth = 240;
    static constexpr int kCanvasHeight = 52;

    explicit StripEdgeZoomView(QWidget* parent = nullptr);

    void setState(const QList<float>& peaks, double windowStart, double windowEnd, double keptStart,
        double keptEnd, double edgeTime);
    QString timeText() const;
    // Shows the view with its top centre at anchor (parent coordinates).
    void showAt(QPoint topCentre);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<float> m_peaks;
    double m_windowStart = 0;
    double m_windowEnd = 1;
    double m_keptStart = 0;
    double m_keptEnd = 0;
    double m_edgeTime = 0;
};
