#pragma once

#include "design_editor/TelopStyleEditor.h"
#include "design_editor/TextPlacementButton.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;
class SwitchRowView;
class VideoDesignView;

// The captions' panel in the settings' text tab: "テロップを表示" (one undo step
// per flip) and, while captions are on, the drag-to-place button and the caption
// style editor. The editor is made afresh each time captions are turned on. Main
// thread.
class CaptionPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit CaptionPanel(VideoDesignView& screen, QWidget* parent = nullptr);

    SwitchRowView* enabledSwitch() const { return m_enabled; }
    TextPlacementButton* placementButton() const { return m_placement; }
    TelopStyleEditor* styleEditor() const { return m_editor; }
    void refresh();

private:
    VideoDesignView& m_screen;
    QVBoxLayout* m_column = nullptr;
    SwitchRowView* m_enabled = nullptr;
    QPointer<TextPlacementButton> m_placement;
    QPointer<TelopStyleEditor> m_editor;
};
