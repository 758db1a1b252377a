/*
 * Draws a round marker button with a short confirmation above it. The view keeps no count or timer
 * of its own: a click only emits markRequested, and the owner reports back through setCueCount()
 * and setFlashTime().
 */
#include "recording/CueMarkerView.h"

#include "recording/RecordingScreenRules.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

CueMarkerView::CueMarkerView(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 20, 24);
    column->setSpacing(8);
    m_confirmation = new QLabel(this);
    m_confirmation->setTextFormat(Qt::PlainText);
    QFont bold = textFont(TextStyle::caption, QFont::Bold);
    bold.setStyleHint(QFont::Monospace);
    m_confirmation->setFont(bold);
    m_confirmation->setStyleSheet(
        QStringLiteral("color: white; background: %1; border-radius: 12px;"
                       " padding: 6px 11px;")
            .arg(colors::brandAmber().name()));
    m_confirmation->hide();
    column->addWidget(m_confirmation, 0, Qt::AlignRight);

    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("cueMarkerButton"));
    m_button->setFixedSize(74, 74);
    m_button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_button->setIcon(symbols::icon(QStringLiteral("bookmark.fill"), Qt::white, 22));
    m_button->setIconSize(QSize(22, 22));
    m_button->setFont(textFont(TextStyle::caption2, QFont::Bold));
    m_button->setToolTip(
        QStringLiteral("いまの位置に目印を打つ(M キー)。あとで頭出しや編集の目印に使えます"));
    m_button->setAccessibleName(QStringLiteral("ここに目印を打つ"));
    QColor outline = Qt::white;
    outline.setAlphaF(0.25);
    // A radius of 37 is half of the fixed size of 74, which makes the button a circle; change them
    // together. HexArgb keeps the outline's alpha, which the default name() would drop.
    m_button->setStyleSheet(QStringLiteral("QToolButton { color: white; background: %1;"
                                           " border: 1px solid %2; border-radius: 37px; }")
                                .arg(colors::brandAmber().name(), outline.name(QColor::HexArgb)));
    column->addWidget(m_button, 0, Qt::AlignRight);
    connect(m_button, &QToolButton::clicked, this, &CueMarkerView::markRequested);
    setCueCount(0);
}

// Zero shows the bare word, so 0 gives 目印 and 3 gives 目印 3.
void CueMarkerView::setCueCount(int count)
{
    m_button->setText(
        count == 0 ? QStringLiteral("目印") : QStringLiteral("目印 ") + QString::number(count));
}

// An empty value leaves the old text in place and hides the label. The size is adjusted each time
// because showing or hiding the label changes how much room the column needs.
void CueMarkerView::setFlashTime(std::optional<double> seconds)
{
    if (seconds)
        m_confirmation->setText(QStringLiteral("✓ ") + recordingscreen::formatElapsed(*seconds)
            + QStringLiteral(" に目印"));
    m_confirmation->setVisible(seconds.has_value());
    adjustSize();
}
