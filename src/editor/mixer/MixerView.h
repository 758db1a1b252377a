#pragma once

#include "editor/mixer/MixerRules.h"

#include <QList>
#include <QTimer>
#include <QWidget>

class ChannelStripView;
class MainStripView;
class MixerConsole;
class MixerHeaderView;
class ProjectViewModel;
class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class RecordingEngine;

// The collapsible mixer console under both screens of an editor window: one strip
// per input channel, the Main column, and a header with the input device,
// headphones, memories and flatten. Values live in the project; the recorder
// (null when the window has none) gives devices, levels and the headphones.
// Meters repaint on their own frame timer, never the whole panel. Main thread.
class MixerView final : public QWidget
{
    Q_OBJECT
public:
    MixerView(ProjectViewModel& model, RecordingEngine* recorder, QWidget* parent = nullptr);
    ~MixerView() override;

    MixerConsole& console() const { return *m_console; }
    bool isExpanded() const { return m_isExpanded; }
    void setExpanded(bool expanded);

    // What the disclosure label shows after "ミキサー": "4ch" and the status.
    QString channelCountText() const;
    QString statusText() const;

    MixerHeaderView* header() const { return m_header; }
    MainStripView* mainStrip() const { return m_main; }
    const QList<ChannelStripView*>& stripViews() const { return m_strips; }
    QLabel* noDeviceLabel() const { return m_noDevice; }
    QAbstractButton* disclosureButton() const { return m_disclosure; }
    bool metersRunning() const { return m_meterTimer.isActive(); }

    void refresh();

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildStrips(const QList<StripGroup>& groups);
    void refreshMeters();
    void updateMeterTimer();
    // The disclosure's symbols in the current theme's ink.
    void tintDisclosure();

    MixerConsole* m_console = nullptr;
    bool m_isExpanded = false;
    QAbstractButton* m_disclosure = nullptr;
    QLabel* m_chevron = nullptr;
    QLabel* m_mixerIcon = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_status = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusText = nullptr;
    QWidget* m_content = nullptr;
    QScrollArea* m_contentScroll = nullptr;
    MixerHeaderView* m_header = nullptr;
    QLabel* m_noDevice = nullptr;
    QWidget* m_stripArea = nullptr;
    QScrollArea* m_scroll = nullptr;
    QHBoxLayout* m_stripRow = nullptr;
    MainStripView* m_main = nullptr;
    QList<StripGroup> m_groups;
    QList<ChannelStripView*> m_strips;
    QTimer m_meterTimer;
};
