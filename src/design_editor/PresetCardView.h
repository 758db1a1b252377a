#pragma once

#include "model/TelopPreset.h"

#include <QAbstractButton>

// One card of the caption preset strip: a miniature of the preset's text colour and
// weight and its band's colour and opacity, the motion mark for an animated preset,
// and the name below; marked while the edited style was last set from it.
class PresetCardView final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PresetCardView(const TelopPreset& preset, QWidget* parent = nullptr);

    const TelopPreset& preset() const { return m_preset; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool showsMotionMark() const;
    bool showsSwatch() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TelopPreset m_preset;
    bool m_selected = false;
};
