#pragma once

#include "design_editor/VideoDesignView.h"

#include <QPushButton>

// The drag-to-place button of a caption text (the captions or the chapter titles):
// "画面上でドラッグして配置" starts placing its anchor on the canvas and ends every
// other handle editing; "配置を終了" ends it. Main thread.
class TextPlacementButton final : public QPushButton
{
    Q_OBJECT
public:
    TextPlacementButton(
        VideoDesignView& screen, VideoDesignView::TextTarget target, QWidget* parent = nullptr);

    // Ends the placement when target is being placed; otherwise clears the person
    // frame, item and wipe editing and the crop mode, then places target.
    static void toggleTextPlacement(
        VideoDesignView& screen, bool isPlacing, VideoDesignView::TextTarget target);

    bool isPlacing() const;
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VideoDesignView& m_screen;
    VideoDesignView::TextTarget m_target;
};
