#pragma once

#include "design_editor/FieldLink.h"

#include <QString>
#include <QWidget>

#include <functional>

class QSlider;
class ThemeLabel;

// A settings panel slider row: a 66-pixel label (a longer title wraps), a continuous
// slider over a closed range bound to a number link, and a 40-pixel value text (wider
// when the range's end texts need it) that always shows the stored value, also outside
// the range. Redraws on every project change. Main thread.
class SliderRowView final : public QWidget
{
    Q_OBJECT
public:
    using ValueText = std::function<QString(double)>;

    SliderRowView(const QString& title, FieldLink<double> link, double lower, double upper,
        ValueText valueText, QWidget* parent = nullptr);

    // The caller's printf format applied to the value × 100 ("%.0f" shows 0.25 as 25).
    static SliderRowView* sliderRow(const QString& title, FieldLink<double> link, double lower,
        double upper, const QString& format, QWidget* parent = nullptr);
    // "%.1f秒" of the value itself (3.5 shows 3.5秒).
    static SliderRowView* secondsSliderRow(const QString& title, FieldLink<double> link,
        double lower, double upper, QWidget* parent = nullptr);

    // Slider positions per range: fine enough to feel continuous.
    static constexpr int kSteps = 1000;

    QSlider* slider() const { return m_slider; }
    QString valueText() const;
    // Moves the slider as a drag step does: writes the value through the link.
    void setSliderValue(double value);
    void refresh();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tintSlider();
    void fitTitleHeight();
    void fitValueWidth();
    double valueAt(int position) const;
    int positionOf(double value) const;

    FieldLink<double> m_link;
    double m_lower;
    double m_upper;
    ValueText m_valueText;
    ThemeLabel* m_title = nullptr;
    QSlider* m_slider = nullptr;
    ThemeLabel* m_value = nullptr;
};
