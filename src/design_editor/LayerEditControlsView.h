#pragma once

#include <QWidget>

class QToolButton;
class SegmentedControl;
class VideoDesignView;

// The row under the canvas: layer picker, edit-mode picker and the reset button; the
// narrow layout's bar shows the same with an icon-only reset. Main thread.
class LayerEditControlsView final : public QWidget
{
    Q_OBJECT
public:
    LayerEditControlsView(VideoDesignView& screen, bool compact, QWidget* parent = nullptr);

    SegmentedControl* layerPicker() const { return m_layerPicker; }
    SegmentedControl* modePicker() const { return m_modePicker; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void restyle();

    VideoDesignView& m_screen;
    SegmentedControl* m_layerPicker = nullptr;
    SegmentedControl* m_modePicker = nullptr;
    QToolButton* m_reset = nullptr;
};
