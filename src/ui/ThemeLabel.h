#pragma once

#include "ui/PhraseLabel.h"
#include "ui/TextStyle.h"

#include <QColor>

#include <functional>

// A plain-text label whose colour comes from a theme accessor, refreshed when
// the window's theme changes (the theme root's palette change reaches it). Wrapped
// Japanese breaks between phrases.
class ThemeLabel final : public PhraseLabel
{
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
