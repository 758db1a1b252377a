#include "design_editor/LabeledRowView.h"

#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QLabel>
#include <QVBoxLayout>

LabeledRowView::LabeledRowView(const QString& title, QWidget* control, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* label = new QLabel(title, this);
    label->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    label->setStyleSheet(
        QStringLiteral("color: %1;").arg(colors::themeInk(60).name(QColor::HexArgb)));
    column->addWidget(label);
    if (control)
        column->addWidget(control);
}
