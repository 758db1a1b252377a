#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>

// A painted toggle of a strip (M, S, the headphone cue): a rounded field with a
// letter or a symbol, no bezel. It shows the state its owner sets; a click only
// reports (the project or the recorder decides the new state). Main thread.
class StripToggle final : public QAbstractButton
{
    Q_OBJECT
public:
    struct Look {
        QSize size;
        std::function<QColor()> onFill; // already at its opacity
        std::function<QColor()> onForeground;
        std::function<QColor()> offFill;
        std::function<QColor()> offForeground;
    };

    // A letter when symbol is empty, else the symbol.
    StripToggle(const QString& letter, const QString& symbol, Look look, QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setChecked(on); }

    // The field and letter colours of a strip toggle in the given colour.
    static Look stripLook(QSize size, std::function<QColor()> color);

    QSize sizeHint() const override { return m_look.size; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The owner sets the state; a click does not flip it.
    void nextCheckState() override { }

private:
    QString m_symbol;
    Look m_look;
};
