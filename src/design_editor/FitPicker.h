#pragma once

#include <QWidget>

class SegmentedControl;
class VideoDesignView;

// The layout tab's "収まり方" choice for the selected layer: fill the box and crop,
// or fit the whole source at its own ratio. One undo step per choice. Main thread.
class FitPicker final : public QWidget
{
    Q_OBJECT
public:
    explicit FitPicker(VideoDesignView& screen, QWidget* parent = nullptr);

    SegmentedControl* picker() const { return m_picker; }
    void refresh();

private:
    VideoDesignView& m_screen;
    SegmentedControl* m_picker = nullptr;
    bool m_refreshing = false;
};
