/*
 * Stacks a title label above a control supplied by the caller.
 */
#include "design_editor/LabeledRowView.h"

#include "ui/ThemeLabel.h"

#include <QVBoxLayout>

LabeledRowView::LabeledRowView(const QString& title, QWidget* control, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* label = new ThemeLabel(title, this, 60);
    label->setTextStyle(TextStyle::caption, QFont::DemiBold);
    column->addWidget(label);
    // The layout makes this row the control's parent, so the two are destroyed together. A null
    // control leaves just the title.
    if (control)
        column->addWidget(control);
}
