/*
 * Ties a switch to a project flag in both directions: a flip is written through m_link, and
 * projectChanged makes refresh read the stored flag again, so a change made elsewhere shows too.
 */
#include "design_editor/SwitchRowView.h"

#include "ui/TextStyle.h"
#include "ui/ThemeLabel.h"
#include "ui/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

SwitchRowView::SwitchRowView(
    const QString& title, FieldLink<bool> link, QWidget* parent, int titleWeight)
    : QWidget(parent)
    , m_link(std::move(link))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_title = new ThemeLabel(title, this);
    m_title->setTextStyle(TextStyle::subheadline, titleWeight);
    m_title->setWordWrap(true);
    row->addWidget(m_title, 1);
    m_switch = new ToggleSwitch(this);
    m_switch->setText(title);
    row->addWidget(m_switch);

    // A user's flip only: refresh sets the state with signals blocked.
    connect(m_switch, &ToggleSwitch::toggled, this, [this](bool on) { m_link.set(on); });
    // A link without a document is redrawn only when refresh is called.
    if (QuiltraDocument* document = m_link.document())
        connect(document, &QuiltraDocument::projectChanged, this, &SwitchRowView::refresh);
    refresh();
}

QString SwitchRowView::title() const
{
    return m_title->text();
}

void SwitchRowView::refresh()
{
    // Without the block, setChecked could emit toggled and write the value just read back through
    // the link.
    const QSignalBlocker block(m_switch);
    m_switch->setChecked(m_link.value());
    m_switch->update();
}
