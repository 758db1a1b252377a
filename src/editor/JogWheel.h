#pragma once

#include <QWidget>

#include <functional>

// A horizontal wheel that scrubs the playhead: every move of a drag reports its
// step times secondsPerPoint; ticks 10 px apart slide with the finger. Main thread.
class JogWheel final : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kSize { 150, 56 };
    static constexpr double kTickSpacing = 10;

    JogWheel(
        double secondsPerPoint, std::function<void(double)> onScrub, QWidget* parent = nullptr);

    double scroll() const { return m_scroll; }
    // The x of the first tick for a scroll position (between −20 and 0).
    static double firstTickX(double scroll);
    // One move of a drag whose translation is now tx.
    void handleDrag(double tx);
    void endDrag() { m_lastX = 0; }

    QSize sizeHint() const override { return kSize; }

Q_SIGNALS:
    void dragEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double m_secondsPerPoint = 0;
    std::function<void(double)> m_onScrub;
    double m_lastX = 0;
    double m_scroll = 0;
    double m_pressX = 0;
    bool m_dragging = false;
};
