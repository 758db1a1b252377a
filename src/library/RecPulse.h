#pragma once

#include <QWidget>

class QVariantAnimation;

// The pulsing recording dot: a 10 × 10 coral circle fading to 25 % and back,
// 0.6 s each way, for as long as it is on screen. Main thread.
class RecPulse final : public QWidget
{
    Q_OBJECT
public:
    explicit RecPulse(QWidget* parent = nullptr);

    double opacity() const { return m_opacity; }
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_animation = nullptr;
    double m_opacity = 1.0;
};
