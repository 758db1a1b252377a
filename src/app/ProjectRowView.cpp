/*
 * Draws one project as a card and reports what the user wants done with it. presentation() turns
 * the item's state into symbol, texts and colours, from which the constructor builds the labels
 * once; nothing here updates them later, so a changed item needs a new row. Clicks, keys and the
 * context menu only emit signals, and the receiver does the work. The contents and the painted
 * card are both inset by shadowMargins(), which keeps them aligned.
 */
#include "app/ProjectRowView.h"

#include "ui/Glass.h"
#include "ui/PhraseLabel.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}
} // namespace

// The order of the tests is the rule. Unreadable wins whatever the other fields say, and missing
// audio comes before the block count, so 5 blocks without audio still show as 未収録. With audio, a
// count of 12 gives "12 ブロック" and 0 gives the draft look.
ProjectRowView::Presentation ProjectRowView::presentation(const LibraryItem& item)
{
    if (item.unreadable) {
        return { QStringLiteral("exclamationmark.triangle"), colors::brandWarning(),
            QStringLiteral("読み込めないプロジェクト"), QStringLiteral("読込不可"),
            colors::brandWarning() };
    }
    if (!item.hasAudio) {
        return {QStringLiteral("mic.badge.plus"), QColor(255, 149, 0), QStringLiteral("未収録"),
                QStringLiteral("未収録"), colors::themeInk(45)};
    }
    if (item.blockCount > 0) {
        return {QStringLiteral("waveform"), colors::themeAccent(),
                QString::number(item.blockCount) + QStringLiteral(" ブロック"),
                QStringLiteral("編集可"), colors::themeAccent()};
    }
    return {QStringLiteral("waveform"), colors::themeAccent(), QStringLiteral("未文字起こし"),
            QStringLiteral("下書き"), colors::brandWarning()};
}

// Formats the time as given, so the caller converts it to local time first. In the Japanese form
// only the minutes are padded: month 3, day 5 at 09:07 ends as 3月5日 9:07.
QString ProjectRowView::modifiedText(const QDateTime& when)
{
    // The interface is Japanese: an unset (C) locale reads as Japanese too.
    const QLocale locale;
    if (locale.language() == QLocale::C || locale.language() == QLocale::Japanese)
        return QLocale(QLocale::Japanese).toString(when, QStringLiteral("yyyy年M月d日 H:mm"));
    return locale.toString(when, QStringLiteral("d MMM yyyy ")) + locale.toString(when.time(), QLocale::ShortFormat);
}

ProjectRowView::ProjectRowView(const LibraryItem& item, QWidget* parent)
    : QWidget(parent), m_item(item)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Needed for keyPressEvent, since a plain QWidget takes no keyboard focus by default.
    setFocusPolicy(Qt::StrongFocus);
    const Presentation look = presentation(item);

    auto* row = new QHBoxLayout(this);
    // The card's shadow is drawn inside the row, so its rounded edge is never cut square.
    const QMargins shadow = shadowMargins();
    // The 14 counts from the card's edge: with a shadow of 8 the contents start 22 from the
    // widget's edge.
    row->setContentsMargins(QMargins(14, 14, 14, 14) + shadow);
    row->setSpacing(12);

    auto* icon = new QLabel(this);
    icon->setFixedWidth(28);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(symbols::pixmap(look.symbol, look.iconColor, 22, devicePixelRatioF()));
    row->addWidget(icon);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    // One line: a long name ends in "…" instead of widening the row, which widened the
    // whole list and pushed every row's badge out of sight.
    auto* name = new PhraseLabel(item.name, this);
    name->setElidesOnOneLine(true);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(textFont(TextStyle::body, QFont::Medium));
    setTextColor(name, colors::themeInk());
    column->addWidget(name);
    const QString date = modifiedText(item.modified.toLocalTime());
    auto* detail = plainLabel(date + QStringLiteral("   ") + look.detail, this);
    detail->setObjectName(QStringLiteral("detail"));
    detail->setFont(textFont(TextStyle::caption));
    setTextColor(detail, colors::themeInk(60));
    column->addWidget(detail);
    row->addLayout(column, 1);

    auto* badge = plainLabel(look.badge, this);
    badge->setObjectName(QStringLiteral("badge"));
    badge->setAccessibleName(QStringLiteral("状態: ") + look.badge);
    badge->setFont(textFont(TextStyle::caption2, QFont::Bold));
    // The fill is the badge's own colour at 14 percent, and HexArgb carries that alpha into the
    // style sheet.
    QColor badgeFill = look.badgeColor;
    badgeFill.setAlphaF(0.14);
    badge->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 9px; padding: 3px 8px;")
            .arg(look.badgeColor.name(QColor::HexArgb), badgeFill.name(QColor::HexArgb)));
    row->addWidget(badge, 0, Qt::AlignVCenter);

    auto* chevron = new QLabel(this);
    chevron->setPixmap(symbols::pixmap(QStringLiteral("chevron.right"), colors::themeInk(35), 12,
                                       devicePixelRatioF()));
    row->addWidget(chevron);
}

void ProjectRowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A row 400 wide with shadows of 8 on both sides gets a card 384 wide; painted at full width,
    // its shadow would be clipped.
    glass::paintCard(painter, QRectF(rect().marginsRemoved(shadowMargins())), 18);
}

// Rounds up, so 7.2 becomes 8 and no fraction of the shadow is cut. ProjectLibraryView subtracts
// the same margins from its list spacing, so a change here moves both.
QMargins ProjectRowView::shadowMargins()
{
    const glass::ShadowExtent e = glass::cardShadowExtent();
    return { int(std::ceil(e.left)), int(std::ceil(e.top)), int(std::ceil(e.right)),
        int(std::ceil(e.bottom)) };
}

// Opens on release and only inside the row, so a press dragged off it and let go elsewhere opens
// nothing.
void ProjectRowView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT openRequested(m_item.id);
}

void ProjectRowView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) {
        Q_EMIT openRequested(m_item.id);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProjectRowView::contextMenuEvent(QContextMenuEvent* event)
{
    // Not exec(): a refresh that ends while the menu is open rebuilds the list and
    // deletes this row, and the menu with it, under a nested loop that never returns.
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu frees itself on closing; otherwise each right click
    // would leave another child on the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(symbols::icon(QStringLiteral("trash"), colors::brandDanger(), 16),
        QStringLiteral("削除…"), this, [this] { Q_EMIT deleteRequested(m_item); });
    menu->addAction(QStringLiteral("ファイルマネージャで表示"), this,
        [this] { Q_EMIT revealRequested(m_item.id); });
    menu->popup(event->globalPos());
}
