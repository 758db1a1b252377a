/*
 * Draws the cards of a settings panel and builds the labels and buttons used on them. A card holds
 * a header above its rows; a click on the header is only passed on as headerClicked, and the card
 * does not fold itself. The collapsed flag is fixed at construction, so folding takes a newly
 * built card, which addRow fills and animateFrom then carries from the old height to its own.
 * animateFrom has to come after the rows, since it measures the layout as it stands. The helper
 * functions read the theme colours once, when a control is made.
 */
#include "design_editor/DesignSectionCardView.h"

#include "ui/CardWidgets.h"
#include "ui/Glass.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace
{

constexpr int kHeaderSymbol = 15;
constexpr int kChevron = 11;

} // namespace

DesignSectionHeaderView::DesignSectionHeaderView(
    const QString& title, const QString& symbol, bool collapsed, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_collapsed(collapsed)
{
    setText(title);
    setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The width adds icon, gap, title, gap and chevron: a title 100 px wide gives 15 + 6 + 100 + 12 +
// 11 = 144. The height is the taller of text and icon, plus 2.
QSize DesignSectionHeaderView::sizeHint() const
{
    const QFontMetrics fm(font());
    return { kHeaderSymbol + 6 + fm.horizontalAdvance(text()) + 12 + kChevron,
        std::max(fm.height(), kHeaderSymbol) + 2 };
}

void DesignSectionHeaderView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = colors::themeInk();
    const qreal dpr = devicePixelRatioF();
    const int midY = height() / 2;
    const QPixmap icon = symbols::pixmap(m_symbol, ink, kHeaderSymbol, dpr);
    int x = 0;
    // A symbol without a pixmap takes no room: x stays 0 and the title starts at the left edge.
    if (!icon.isNull()) {
        p.drawPixmap(QPoint(x, midY - kHeaderSymbol / 2), icon);
        x += kHeaderSymbol + 6;
    }
    p.setFont(font());
    p.setPen(ink);
    // At the hinted 144 px with an icon, x is 21 and the title gets 144 - 21 - 11 - 8 = 104 px,
    // enough for its 100. In a narrower row it is cut with an ellipsis before it can reach the
    // chevron.
    const QRect textRect(x, 0, width() - x - kChevron - 8, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width()));
    const QString chevron
        = m_collapsed ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up");
    const QPixmap mark = symbols::pixmap(chevron, colors::themeInk(40), kChevron, dpr);
    if (!mark.isNull())
        p.drawPixmap(QPoint(width() - kChevron, midY - kChevron / 2), mark);
    if (hasFocus()) {
        p.setPen(QPen(colors::themeAccent(), 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel inward puts the 1 px pen on whole pixels, so the focus ring is sharp and
        // not clipped at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

DesignSectionCardView::DesignSectionCardView(
    const QString& title, const QString& symbol, bool collapsed, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    setObjectName(QStringLiteral("designCard"));
    setAccessibleName(title);
    m_column = new QVBoxLayout(this);
    // The card's height is left to its parent's layout so an animated maximum can clip it.
    m_column->setSizeConstraint(QLayout::SetNoConstraint);
    m_column->setContentsMargins(14, 14, 14, 14);
    m_column->setSpacing(10);
    m_header = new DesignSectionHeaderView(title, symbol, collapsed, this);
    m_header->setObjectName(QStringLiteral("cardHeader"));
    m_column->addWidget(m_header);
    connect(m_header, &QAbstractButton::clicked, this, &DesignSectionCardView::headerClicked);
    // The vertical policy keeps a parent layout from going below the size hint, except where a
    // maximum height caps it, which is what animateFrom uses.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

// Takes the row over as a child and appends it under the earlier ones; null is ignored. The
// collapsed state is not consulted, so the caller decides whether a card gets rows.
void DesignSectionCardView::addRow(QWidget* row)
{
    if (!row)
        return;
    row->setParent(this);
    m_column->addWidget(row);
}

void DesignSectionCardView::animateFrom(int startHeight)
{
    // The target comes from the layout's hint, not from height(), because a card just built may
    // not have been laid out yet. With no earlier height, or an equal one, there is nothing to
    // animate.
    const int target = m_column->sizeHint().height();
    if (startHeight <= 0 || startHeight == target)
        return;
    // A run still going is deleted first, so two animations never set the maximum in turn.
    // Deleting null is harmless on the first call.
    delete m_animation;
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(180);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    m_animation->setStartValue(startHeight);
    m_animation->setEndValue(target);
    // The value caps the height: from 60 to 200, the cap stands at 130 halfway through the 180 ms.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setMaximumHeight(value.toInt()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        setMaximumHeight(QWIDGETSIZE_MAX);
        // The animation is the sender of this signal, so it may only be deleted later; the null
        // pointer makes isAnimating() false at once.
        m_animation->deleteLater();
        m_animation = nullptr;
    });
    // The cap is set before the start, so the card cannot first appear at its full height.
    setMaximumHeight(startHeight);
    m_animation->start();
}

void DesignSectionCardView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    glass::paintPanel(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 0.13);
}

namespace designscreen
{

QLabel* inkLabel(const QString& text, TextStyle style, double inkPercent, QWidget* parent,
    int weight, bool wrap)
{
    // The weight is handed on unchanged, including the default -1, and inkPercent counts to 100,
    // unlike the fractions given to styleColor below.
    QLabel* label
        = cardwidgets::plainLabel(text, style, weight, colors::themeInk(inkPercent), parent);
    label->setWordWrap(wrap);
    return label;
}

QPushButton* prominentButton(
    const QString& title, const QString& symbol, QWidget* parent, bool mini)
{
    auto* button = new QPushButton(title, parent);
    button->setFont(textFont(mini ? TextStyle::caption2 : TextStyle::caption, QFont::DemiBold));
    if (!symbol.isEmpty())
        button->setIcon(symbols::icon(symbol, Qt::white, 14));
    button->setCursor(Qt::PointingHandCursor);
    // The colours are written into the sheet as text, so a later theme change does not reach a
    // button already made. The four values are filled in together, in the order of their numbers.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                       " border-radius: 6px; padding: %2; }"
                       " QPushButton:disabled { background: %3; color: %4; }")
            .arg(colors::themeAccent().name(),
                mini ? QStringLiteral("2px 8px") : QStringLiteral("4px 10px"),
                cardwidgets::styleColor(colors::themeInk(), 0.12),
                cardwidgets::styleColor(colors::themeInk(), 0.4)));
    return button;
}

QPushButton* borderedButton(const QString& title, const QString& symbol, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    if (!symbol.isEmpty())
        button->setIcon(symbols::icon(symbol, colors::themeInk(), 14));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 6px; padding: 4px 10px; }"
                       " QPushButton:disabled { color: %4; }")
            .arg(cardwidgets::styleColor(colors::themeInk(), 0.06),
                colors::themeInk().name(), cardwidgets::styleColor(colors::themeInk(), 0.15),
                cardwidgets::styleColor(colors::themeInk(), 0.35)));
    return button;
}

} // namespace designscreen
