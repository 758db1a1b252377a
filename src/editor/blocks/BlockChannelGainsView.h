#pragma once

#include "editor/blocks/BlockListItems.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

// The gains of one block's channels, each 0…150 %, muted at 0. Every change is
// reported live; a slider's release, a mute and the reset are reported as completed.
// Shown in a popover by the block row. Main thread.
class BlockChannelGainsView final : public QWidget
{
    Q_OBJECT
public:
    using ChangeCallback
        = std::function<void(const std::optional<QList<double>>& gains, bool completed)>;
    static constexpr int kSliderSteps = 15000; // 0…1.5 in steps of 0.0001

    BlockChannelGainsView(QList<ChannelInfo> channels, int totalChannels,
        std::optional<QList<double>> initial, ChangeCallback onChange, QWidget* parent = nullptr);

    const QList<double>& gains() const { return m_gains; }
    // Fills the gains from the initial values; done when first shown.
    void fillGains();
    void setGain(int position, double gain);
    void toggleMute(int position);
    void resetGains();
    void report(bool completed);

    QSlider* slider(int position) const { return m_rows.value(position).slider; }
    QToolButton* muteButton(int position) const { return m_rows.value(position).mute; }
    QLabel* percentLabel(int position) const { return m_rows.value(position).percent; }
    QPushButton* resetButton() const { return m_reset; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        QToolButton* mute = nullptr;
        QSlider* slider = nullptr;
        QLabel* percent = nullptr;
    };
    void buildRows();
    void refreshRow(int position);
    void refreshReset();
    void gainsChanged();

    QList<ChannelInfo> m_channels;
    int m_totalChannels = 0;
    std::optional<QList<double>> m_initial;
    ChangeCallback m_onChange;
    QList<double> m_gains;
    QList<Row> m_rows;
    QWidget* m_rowsBox = nullptr;
    QPushButton* m_reset = nullptr;
    bool m_filled = false;
};
