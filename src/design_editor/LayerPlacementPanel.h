#pragma once

#include <QWidget>

class QLabel;
class QSlider;
class SegmentedControl;
class VideoDesignView;

// The layout tab's card for the selected layer: fit or fill (one undo step), advice,
// the corner radius (one undo step per drag) and a hint. Main thread.
class LayerPlacementPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit LayerPlacementPanel(VideoDesignView& screen, QWidget* parent = nullptr);

    SegmentedControl* fitPicker() const { return m_fit; }
    QSlider* cornerSlider() const { return m_corner; }
    QLabel* cornerValue() const { return m_cornerValue; }
    QLabel* advice() const { return m_advice; }

    static QString adviceText(bool videoLayer);

private:
    void refresh();

    VideoDesignView& m_screen;
    SegmentedControl* m_fit = nullptr;
    QSlider* m_corner = nullptr;
    QLabel* m_cornerValue = nullptr;
    QLabel* m_advice = nullptr;
};
