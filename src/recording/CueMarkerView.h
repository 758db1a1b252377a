#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

// The floating marker button of a running take ("m") with its count and the short
// confirmation of the last marker. The screen sets the count and the flash time.
// Main thread.
class CueMarkerView final : public QWidget
{
    Q_OBJECT
public:
    explicit CueMarkerView(QWidget* parent = nullptr);

    void setCueCount(int count);
    // The confirmation "✓ <time> に目印"; nothing hides it.
    void setFlashTime(std::optional<double> seconds);

    QToolButton* button() const { return m_button; }
    QLabel* confirmation() const { return m_confirmation; }

Q_SIGNALS:
    void markRequested();

private:
    QLabel* m_confirmation = nullptr;
    QToolButton* m_button = nullptr;
};
