/*
 * A click on the well opens a colour dialog, and an accepted colour is written as text through the
 * link. The well is not repainted by the write itself: the document's change signal leads to a
 * refresh that reads the link again, so edits made elsewhere show up the same way.
 */
#include "design_editor/ColorRowView.h"

#include "model/ColorString.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeLabel.h"

#include <QColorDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

ColorRowView::ColorRowView(const QString& title, FieldLink<QString> link, QWidget* parent)
    : QWidget(parent)
    , m_link(std::move(link))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* label = new ThemeLabel(title, this);
    label->setTextStyle(TextStyle::subheadline);
    row->addWidget(label, 1);
    m_well = new QToolButton(this);
    m_well->setAccessibleName(title);
    m_well->setFixedSize(28, 28);
    m_well->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_well);

    connect(m_well, &QToolButton::clicked, this, &ColorRowView::openChooser);
    // A link without a document gets no change signal, so its well is repainted only by a theme
    // change or an outside call of refresh().
    if (QuiltraDocument* document = m_link.document())
        connect(document, &QuiltraDocument::projectChanged, this, &ColorRowView::refresh);
    refresh();
}

QColor ColorRowView::shownColor() const
{
    return colorFromHex(m_link.value()).value_or(QColor(Qt::white));
}

void ColorRowView::pick(const QColor& color)
{
    if (color.isValid())
        m_link.set(hexString(color));
}

void ColorRowView::openChooser()
{
    // open() returns at once and the dialog deletes itself when closed. colorSelected comes only
    // on acceptance, so cancelling writes nothing.
    auto* chooser = new QColorDialog(shownColor(), this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setOption(QColorDialog::ShowAlphaChannel, false);
    connect(chooser, &QColorDialog::colorSelected, this, &ColorRowView::pick);
    chooser->open();
}

void ColorRowView::refresh()
{
    const QColor shown = shownColor();
    // The radius of 14 is half the fixed size of 28, which makes the well a circle.
    m_well->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; "
                                         "border-radius: 14px; }")
                              .arg(shown.name(), colors::themeInk(25).name(QColor::HexArgb)));
}

void ColorRowView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The well's rim is drawn in the ink of the theme picked last.
    if (event->type() == QEvent::PaletteChange && m_well)
        refresh();
}
