#pragma once

#include <QWidget>

class QToolButton;
class SegmentedControl;
class VideoDesignView;

// The layer bar of the narrow layout: the layer picker over the placement / crop
// switch and the reset of the edited rectangle. Main thread.
class CompactLayerBarView final : public QWidget
{
    Q_OBJECT
public:
    explicit CompactLayerBarView(VideoDesignView& screen, QWidget* parent = nullptr);

    SegmentedControl* layerPicker() const { return m_layers; }
    SegmentedControl* modePicker() const { return m_mode; }
    QToolButton* resetButton() const { return m_reset; }

private:
    void refresh();

    VideoDesignView& m_screen;
    SegmentedControl* m_layers = nullptr;
    SegmentedControl* m_mode = nullptr;
    QToolButton* m_reset = nullptr;
};
