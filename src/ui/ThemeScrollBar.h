#pragma once

#include <QScrollBar>

// A thin scroll bar drawn in the theme's ink: a rounded thumb on a clear track,
// coloured at paint time so it follows a change of theme. Main thread.
class ThemeScrollBar final : public QScrollBar
{
    Q_OBJECT
public:
    explicit ThemeScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The thumb as drawn, in the bar's coordinates.
    QRect thumbRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hovered = false;
};
