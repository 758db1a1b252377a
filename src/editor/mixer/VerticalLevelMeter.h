#pragma once

#include <QWidget>

// A channel's level as a bar from the bottom, −48 dB empty to 0 dB full, amber
// above −12 dB and coral above −3 dB. Repaints itself only when its level changes;
// the panel's one meter timer feeds it. Main thread.
class VerticalLevelMeter final : public QWidget
{
    Q_OBJECT
public:
    explicit VerticalLevelMeter(QWidget* parent = nullptr);

    float level() const { return m_level; }
    void setLevel(float level);
    // "-6 デシベル" or "無音", the accessible value.
    QString accessibleValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float m_level = 0;
};
