#pragma once

#include <QColor>
#include <QLabel>

#include "ui/TextStyle.h"

#include <functional>

// A plain-text label whose colour comes from a theme accessor, refreshed when
// the window's theme changes (the theme root's palette change reaches it).
class ThemeLabel final : public QLabel {
    Q_OBJECT
public:
    using ColorSource = std::function<QColor()>;

    // By default the text is the theme's ink at inkPercent.
    explicit ThemeLabel(const QString& text = {}, QWidget* parent = nullptr, double inkPercent = 100);

    void setColorSource(ColorSource source);
    void setInkPercent(double percent);
    void setTextStyle(TextStyle style, int weight = -1);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshColor();

    ColorSource m_source;
    bool m_refreshing = false;
};
