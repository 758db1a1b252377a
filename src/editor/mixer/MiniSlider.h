#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

// A labelled small slider of a channel strip: the label and the value text over a
// continuous slider. QSlider counts in integers, so values move in thousandths.
// The owner's snap is applied before a value is reported. Main thread.
class MiniSlider final : public QWidget
{
    Q_OBJECT
public:
    using Snap = std::function<double(double)>;

    MiniSlider(const QString& label, double minimum, double maximum, QWidget* parent = nullptr);

    QString label() const;
    double value() const;
    // Shows a value; reports nothing.
    void setValue(double value);
    QString display() const;
    void setDisplay(const QString& text);
    void setSnap(Snap snap) { m_snap = std::move(snap); }
    QSlider* slider() const { return m_slider; }

    // Each new value while moved (snapped), and true / false as the hand takes and
    // leaves it. A key or wheel step is a whole gesture: a value, then false.
    std::function<void(double)> onValueChanged;
    std::function<void(bool)> onEditingChanged;

    // Takes its place in the column, exactly as high as a shown one, without being
    // seen or used.
    void makePlaceholder();
    void setConcealed(bool concealed);
    bool isConcealed() const { return m_concealed; }

private:
    void userMoved(int raw);

    QLabel* m_label = nullptr;
    QLabel* m_display = nullptr;
    QSlider* m_slider = nullptr;
    Snap m_snap;
    bool m_settingValue = false;
    bool m_concealed = false;
};
