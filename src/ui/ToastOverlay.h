#pragma once

#include <QPointer>
#include <QWidget>

class GlassCard;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QVariantAnimation;
class ThemeLabel;
class ToastCenter;

// Draws a ToastCenter's toast over the bottom of its host widget. It is a child
// of the host that covers only the toast, and is hidden and transparent to
// clicks while there is no toast, so the host's own controls stay reachable.
class ToastOverlay final : public QWidget {
    Q_OBJECT
public:
    ToastOverlay(ToastCenter& center, QWidget* host, int bottomInset);

    // The card in host coordinates while a toast is shown; empty otherwise.
    QRect cardGeometryInHost() const;
    QPushButton* actionButton() const { return m_button; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void relayout();
    void refreshColors();
    void animateIn();
    void animateOut();

    ToastCenter& m_center;
    QPointer<QWidget> m_host;
    int m_bottomInset;
    GlassCard* m_card = nullptr;
    QLabel* m_icon = nullptr;
    ThemeLabel* m_text = nullptr;
    QPushButton* m_button = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QVariantAnimation* m_animation = nullptr;
    double m_progress = 0; // 0 hidden below, 1 in place
    QString m_shownId;
};

// Lays a toast overlay for center over host, bottomInset points above its bottom.
ToastOverlay* toastOverlay(QWidget* host, ToastCenter& center, int bottomInset);
