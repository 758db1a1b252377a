#pragma once

#include <QList>
#include <QWidget>

// The close-up over the waveform while it scrubs: the scrub time on a dark capsule
// above the held peaks of the 20 s around it, with a line at the scrub time. Lets
// every click through. Main thread.
class ScrubZoomView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCanvasHeight = 44;

    explicit ScrubZoomView(QWidget* parent = nullptr);

    void setState(const QList<float>& peaks, double windowStart, double windowEnd, double time);
    QString timeText() const;
    const QList<float>& peaks() const { return m_peaks; }
    double windowStart() const { return m_start; }
    double windowEnd() const { return m_end; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<float> m_peaks;
    double m_start = 0;
    double m_end = 0;
    double m_time = 0;
};
