#pragma once

#include <QWidget>

class QLabel;
class QVariantAnimation;

// The launch splash over the whole home window: a green gradient, the app icon
// growing once from 92 % to full size, the title and tag line. Main thread.
class SplashView final : public QWidget {
    Q_OBJECT
public:
    explicit SplashView(QWidget* parent = nullptr);

    // Fades out over 0.45 s and hides itself.
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    double m_iconScale = 0.92;
    QVariantAnimation* m_breathing = nullptr;
    QWidget* m_iconSpace = nullptr;
};
