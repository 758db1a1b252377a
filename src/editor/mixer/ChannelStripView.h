#pragma once

#include "model/ChannelStrip.h"

#include <QString>
#include <QWidget>

#include <functional>

class MiniSlider;
class QLabel;
class StripToggle;
class VerticalFader;
class VerticalLevelMeter;

// One channel strip: title, GAIN (trim), HI / MID / LO, PAN, meter and fader, the
// gain value, M and S, and the headphone cue. It shows the strip it is given and
// reports every change through onChange (live while moving, then one release or a
// one-shot change); it keeps no project state. Main thread.
class ChannelStripView final : public QWidget
{
    Q_OBJECT
public:
    explicit ChannelStripView(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    const ChannelStrip& strip() const { return m_strip; }
    void setStrip(const ChannelStrip& strip);
    float level() const;
    void setLevel(float level);
    bool isCued() const { return m_isCued; }
    void setCued(bool cued);
    bool controlsEnabled() const { return m_controlsEnabled; }
    void setControlsEnabled(bool enabled);
    bool showsPan() const { return m_showPan; }
    void setShowPan(bool show);

    std::function<void()> onCueToggle;
    std::function<void(const ChannelStrip&, bool isEditing)> onChange;

    // The 100-point row of a level meter beside a 0…2 fader; the Main column has one too.
    static QWidget* makeFaderRow(
        QWidget* parent, VerticalLevelMeter** meter, VerticalFader** fader);

    // The controls, for the panel's tests and tools.
    MiniSlider* gainSlider() const { return m_gain; }
    MiniSlider* hiSlider() const { return m_hi; }
    MiniSlider* midSlider() const { return m_mid; }
    MiniSlider* loSlider() const { return m_lo; }
    MiniSlider* panSlider() const { return m_pan; }
    VerticalFader* fader() const { return m_fader; }
    VerticalLevelMeter* meter() const { return m_meter; }
    QLabel* gainLabel() const { return m_gainText; }
    StripToggle* muteButton() const { return m_mute; }
    StripToggle* soloButton() const { return m_solo; }
    StripToggle* cueButton() const { return m_cue; }
    QWidget* faderRow() const { return m_faderRow; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    using Field = double ChannelStrip::*;
    MiniSlider* addSlider(const QString& label, double minimum, double maximum, Field field,
        std::function<double(double)> snap);
    void live(Field field, double value);
    void release();
    void refreshTexts();

    ChannelStrip m_strip;
    bool m_isCued = false;
    bool m_controlsEnabled = true;
    bool m_showPan = true;

    QLabel* m_title = nullptr;
    QWidget* m_controls = nullptr;
    MiniSlider* m_gain = nullptr;
    MiniSlider* m_hi = nullptr;
    MiniSlider* m_mid = nullptr;
    MiniSlider* m_lo = nullptr;
    MiniSlider* m_pan = nullptr;
    QWidget* m_faderRow = nullptr;
    VerticalLevelMeter* m_meter = nullptr;
    VerticalFader* m_fader = nullptr;
    QLabel* m_gainText = nullptr;
    StripToggle* m_mute = nullptr;
    StripToggle* m_solo = nullptr;
    StripToggle* m_cue = nullptr;
};
