#pragma once

#include <QWidget>

class MixerConsole;
class QLabel;
class StripToggle;
class VerticalFader;
class VerticalLevelMeter;

// The Main column: the recorder's mix meter, the master fader (one undo step per
// drag) and the headphone button for the whole mix. Hidden sliders stand where a
// strip has its own, so the Main fader lines up with the channel faders.
class MainStripView final : public QWidget
{
    Q_OBJECT
public:
    explicit MainStripView(MixerConsole& console, QWidget* parent = nullptr);

    void refresh();
    void setLevel(float level);

    VerticalFader* fader() const { return m_fader; }
    VerticalLevelMeter* meter() const { return m_meter; }
    QLabel* gainLabel() const { return m_gainText; }
    StripToggle* monitorButton() const { return m_monitor; }
    QWidget* faderRow() const { return m_faderRow; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MixerConsole& m_console;
    QWidget* m_faderRow = nullptr;
    VerticalLevelMeter* m_meter = nullptr;
    VerticalFader* m_fader = nullptr;
    QLabel* m_gainText = nullptr;
    StripToggle* m_monitor = nullptr;
};
