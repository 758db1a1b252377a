#pragma once

#include <QWidget>

class QVariantAnimation;

// A loading placeholder: a rounded bar with a band that sweeps across it every
// 1.2 s once it is on screen. Main thread.
class OVSkeleton final : public QWidget {
    Q_OBJECT
public:
    OVSkeleton(double height, double cornerRadius, QWidget* parent = nullptr);

    bool isShimmering() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    double m_cornerRadius;
    double m_phase = 0; // 0: band just left of the bar, 1: just right of it
    QVariantAnimation* m_animation = nullptr;
};
