#pragma once

#include <QWidget>

#include <functional>

// A painted vertical fader: track, unity mark and knob. The whole area takes the
// drag and a press jumps to the point pressed; values snap to 1 within 0.06.
// Main thread.
class VerticalFader final : public QWidget
{
    Q_OBJECT
public:
    VerticalFader(double lower, double upper, QWidget* parent = nullptr);

    double value() const { return m_value; }
    // Shows a value; reports nothing.
    void setValue(double value);
    bool isDragging() const { return m_isDragging; }

    std::function<void(double)> onValueChanged;
    std::function<void(bool)> onEditingChanged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragTo(double y);

    double m_lower = 0;
    double m_upper = 1;
    double m_value = 0;
    bool m_isDragging = false;
};
