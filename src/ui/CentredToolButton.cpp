#include "ui/CentredToolButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

CentredToolButton::CentredToolButton(QWidget* parent)
    : QToolButton(parent)
{
}

void CentredToolButton::setCheckedTextColor(const QColor& color)
{
    m_checkedText = color;
    update();
}

void CentredToolButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The panel alone first (its background and border), then the label in a box
    // just wide enough for it, centred in the panel's content area.
    QStyleOptionToolButton panel = option;
    panel.text.clear();
    panel.icon = QIcon();
    panel.features &= ~QStyleOptionToolButton::HasMenu;
    painter.drawComplexControl(QStyle::CC_ToolButton, panel);

    // The style gives an icon beside text its width plus 4 and the text the rest.
    const bool hasIcon = !icon().isNull() && toolButtonStyle() != Qt::ToolButtonTextOnly;
    // Without an icon the style draws the text, whatever the button's style says.
    const bool hasText
        = !text().isEmpty() && (toolButtonStyle() != Qt::ToolButtonIconOnly || icon().isNull());
    int labelWidth = 4;
    if (hasIcon)
        labelWidth += iconSize().width() + (hasText ? 4 : 0);
    if (hasText)
        labelWidth += fontMetrics().horizontalAdvance(text());
    QRect content
        = style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButton, this);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    content.adjust(frame, frame, -frame, -frame);
    if (labelWidth < content.width())
        content = QRect(content.x() + (content.width() - labelWidth) / 2, content.y(), labelWidth,
            content.height());
    QStyleOptionToolButton label = option;
    label.rect = content;
    if (isChecked() && m_checkedText.isValid())
        label.palette.setColor(QPalette::ButtonText, m_checkedText);
    painter.drawControl(QStyle::CE_ToolButtonLabel, label);
}
