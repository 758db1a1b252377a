/*
 * Keeps a row of checkable buttons in an exclusive QButtonGroup, where a button's id is its index
 * in the titles. The group holds the selection, so reading and changing it go through the group
 * and no index is stored apart.
 */
#include "ui/SegmentedControl.h"

#include "ui/CentredToolButton.h"
#include "ui/TextStyle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent)
    : QWidget(parent)
{
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new CentredToolButton(this);
        button->setText(titles.at(i));
        button->setCheckable(true);
        button->setFont(textFont(TextStyle::subheadline, QFont::Medium));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setAutoRaise(false);
        m_group->addButton(button, i);
        row->addWidget(button);
    }
    if (!titles.isEmpty())
        m_group->button(0)->setChecked(true);
    // idClicked comes from clicks and not from setChecked, so the initial selection and
    // clearSelection emit nothing.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::currentIndexChanged);
}

int SegmentedControl::currentIndex() const
{
    return m_group->checkedId();
}

void SegmentedControl::setCurrentIndex(int index)
{
    // An index without a segment gives null and is ignored.
    QAbstractButton* button = m_group->button(index);
    if (!button || button->isChecked())
        return;
    button->setChecked(true);
    Q_EMIT currentIndexChanged(index);
}

void SegmentedControl::clearSelection()
{
    QAbstractButton* checked = m_group->checkedButton();
    if (!checked)
        return;
    // An exclusive group refuses to uncheck its checked button, so the rule is lifted for that one
    // call.
    m_group->setExclusive(false);
    checked->setChecked(false);
    m_group->setExclusive(true);
}

QToolButton* SegmentedControl::segment(int index) const
{
    return static_cast<QToolButton*>(m_group->button(index));
}

void SegmentedControl::setCheckedTextColor(const QColor& color)
{
    // The cast holds because the constructor adds only CentredToolButton objects.
    for (QAbstractButton* button : m_group->buttons())
        static_cast<CentredToolButton*>(button)->setCheckedTextColor(color);
}

int SegmentedControl::count() const
{
    return int(m_group->buttons().size());
}
