#pragma once

#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;
class StickerStudioModel;

// The selected layer's controls: the kind's label, mute and delete, and the
// start and volume slider rows. Hidden while no layer is selected. Main thread.
class StickerLayerControls final : public QWidget
{
    Q_OBJECT
public:
    explicit StickerLayerControls(StickerStudioModel& model, QWidget* parent = nullptr);

    // A slider row's value text: "%.1f" + unit, or the percentage without a unit.
    static QString sliderValueText(double value, const QString& unit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct SliderRow {
        QSlider* slider = nullptr;
        QLabel* value = nullptr;
        double maximum = 1;
        QString unit;
    };
    // One row: the label (60 wide), a continuous slider and the value (44 wide).
    SliderRow layerSliderRow(const QString& label, const QString& unit, const QString& name);
    static void showValue(SliderRow& row, double value, double maximum, bool enabled);
    void refresh();

    StickerStudioModel& m_model;
    QLabel* m_kindIcon = nullptr;
    QLabel* m_kind = nullptr;
    QToolButton* m_mute = nullptr;
    QToolButton* m_delete = nullptr;
    SliderRow m_start;
    SliderRow m_gain;
    bool m_refreshing = false;
};
