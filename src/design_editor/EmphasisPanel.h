#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QToolButton;
class SliderRowView;
class ToggleSwitch;
class VideoDesignView;
namespace propertycontrols { class ColorPickerRow; }

// The text tab's "キーワード強調" content: the words the captions emphasise and how
// they look. Every control reads the live project when it changes; switches and
// the motion picker are one undo step each, colours and the size slider write
// without undo. Main thread.
class EmphasisPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit EmphasisPanel(VideoDesignView& screen, QWidget* parent = nullptr);

    QLineEdit* entry() const { return m_entry; }
    QToolButton* plusButton() const { return m_plus; }
    // The words of the chips, in order.
    QStringList chipWords() const;
    QToolButton* chipRemoveButton(int index) const;
    // Items shown only while words are listed.
    bool showsStyleControls() const;
    propertycontrols::ColorPickerRow* colorRow() const { return m_color; }
    propertycontrols::ColorPickerRow* markerColorRow() const { return m_markerColor; }
    propertycontrols::ColorPickerRow* markerColor2Row() const { return m_markerColor2; }
    ToggleSwitch* markerSwitch() const { return m_marker; }
    ToggleSwitch* gradientSwitch() const { return m_gradient; }
    ToggleSwitch* boldSwitch() const { return m_bold; }
    SliderRowView* scaleRow() const { return m_scale; }
    QComboBox* motionPicker() const { return m_motion; }
    void refresh();

private:
    void rebuildChips(const QStringList& words);

    VideoDesignView& m_screen;
    QLineEdit* m_entry = nullptr;
    QToolButton* m_plus = nullptr;
    QWidget* m_chipStrip = nullptr;
    QHBoxLayout* m_chipLayout = nullptr;
    QStringList m_chipWords;
    QList<QWidget*> m_chips;
    QWidget* m_styleControls = nullptr;
    propertycontrols::ColorPickerRow* m_color = nullptr;
    ToggleSwitch* m_marker = nullptr;
    QWidget* m_markerControls = nullptr;
    propertycontrols::ColorPickerRow* m_markerColor = nullptr;
    ToggleSwitch* m_gradient = nullptr;
    propertycontrols::ColorPickerRow* m_markerColor2 = nullptr;
    SliderRowView* m_scale = nullptr;
    ToggleSwitch* m_bold = nullptr;
    QComboBox* m_motion = nullptr;
    bool m_refreshing = false;
};
