/*
 * Shows one live reservation as a clickable card and fits its texts, badge and colours to the time
 * of day. All state is worked out in refresh, which the constructor, setReservation and a palette
 * change call: it reads the clock, decides whether the studio is open and derives the rest from
 * that. A left click, Space or Return emits openRequested with the held reservation, whether the
 * studio is open or not.
 */
#include "app/LiveBannerView.h"

#include "live/LiveScreenRules.h"
#include "live/ServerDate.h"
#include "ui/Glass.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kBadgeSize = 44;
} // namespace

LiveBannerView::LiveBannerView(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Without a focus policy the card could not take keyboard focus, and keyPressEvent would not
    // be reached.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    m_badge = new QLabel(this);
    m_badge->setFixedSize(kBadgeSize, kBadgeSize);
    m_badge->setAlignment(Qt::AlignCenter);
    row->addWidget(m_badge);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(TextStyle::subheadline, QFont::Bold));
    m_subtitle = new QLabel(this);
    // The reservation's own title ends up here; the label's default format could render markup
    // found in it.
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(textFont(TextStyle::caption));
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    row->addLayout(column);
    row->addStretch(1);

    m_pill = new QLabel(QStringLiteral("スタジオに入る"), this);
    m_pill->setFont(textFont(TextStyle::caption, QFont::Bold));
    m_pill->setAlignment(Qt::AlignCenter);
    m_pill->setContentsMargins(12, 7, 12, 7);
    row->addWidget(m_pill);
    // Comes last because it writes to the labels made above.
    refresh();
}

void LiveBannerView::setReservation(const LiveReservation& reservation)
{
    m_reservation = reservation;
    refresh();
}

bool LiveBannerView::isStudioOpen(const LiveReservation& reservation, const QDateTime& now)
{
    return livescreen::isWithinStudioWindow(reservation, now);
}

QString LiveBannerView::bannerTitle(bool open)
{
    return open ? QStringLiteral("放送できます") : QStringLiteral("生放送予約");
}

QString LiveBannerView::bannerSubtitle(const LiveReservation& reservation, bool open,
                                       const QDateTime& now)
{
    if (open) {
        const QString title = reservation.title.value_or(QStringLiteral("生放送"));
        return title + QStringLiteral(" ・ スタジオに入って配信");
    }
    // Without a readable start, or once the start has passed, only the slot's label is shown, with
    // no countdown.
    const std::optional<QDateTime> start = parseServerDate(reservation.slotStart);
    if (!start)
        return reservation.labelJst;
    const qint64 seconds = now.msecsTo(*start) / 1000; // truncated toward zero
    // Tested in milliseconds, since the seconds are truncated: 400 ms before the start they are
    // already 0, yet the slot is still ahead and shows "あと1分".
    if (now.msecsTo(*start) <= 0)
        return reservation.labelJst;
    // 5430 s gives 1 hour and (5430 % 3600) / 60 = 30 minutes, "あと1時間30分". Below an hour only
    // minutes appear, at least 1, so the last 59 s do not read as 0.
    const qint64 minutes = (seconds % 3600) / 60;
    QString countdown;
    if (seconds < 3600)
        countdown = QStringLiteral("あと%1分").arg(std::max<qint64>(minutes, 1));
    else
        countdown = QStringLiteral("あと%1時間%2分").arg(seconds / 3600).arg(minutes);
    return reservation.labelJst + QStringLiteral(" ・ ") + countdown;
}

QString LiveBannerView::titleText() const { return m_title->text(); }
QString LiveBannerView::subtitleText() const { return m_subtitle->text(); }

QColor LiveBannerView::accent() const
{
    return m_open ? QColor(255, 59, 48) : colors::themeAccent();
}

void LiveBannerView::refresh()
{
    // One reading of the clock serves both the open state and the countdown, so the two cannot
    // disagree.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_open = isStudioOpen(m_reservation, now);
    const QColor c = accent();
    m_title->setText(bannerTitle(m_open));
    m_subtitle->setText(bannerSubtitle(m_reservation, m_open, now));

    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, colors::themeInk());
    m_title->setPalette(titlePalette);
    QPalette subtitlePalette = m_subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, colors::themeInk(60));
    m_subtitle->setPalette(subtitlePalette);

    // Sized in device pixels but drawn in logical ones: at a ratio of 2 the pixmap is 88 pixels
    // wide while the painter still works in 44.
    QPixmap badge(kBadgeSize * devicePixelRatioF(), kBadgeSize * devicePixelRatioF());
    badge.setDevicePixelRatio(devicePixelRatioF());
    badge.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is given to the label.
        QPainter painter(&badge);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = c;
        fill.setAlphaF(0.18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(0, 0, kBadgeSize, kBadgeSize));
        const int iconSize = 20;
        const QPixmap icon = symbols::pixmap(QStringLiteral("dot.radiowaves.left.and.right"), c,
                                             iconSize, devicePixelRatioF());
        painter.drawPixmap(QPointF((kBadgeSize - iconSize) / 2.0, (kBadgeSize - iconSize) / 2.0),
                           icon);
    }
    m_badge->setPixmap(badge);

    m_pill->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 12px;")
                              .arg(c.name()));
    update();
}

void LiveBannerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn one pixel in from each side, which leaves room for the smoothed edge.
    glass::paintCard(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 18);
}

void LiveBannerView::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the card and released outside it opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT openRequested(m_reservation);
}

void LiveBannerView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
        Q_EMIT openRequested(m_reservation);
        return;
    }
    // The base class ignores the key, which lets it travel on to the parent widget.
    QWidget::keyPressEvent(event);
}

void LiveBannerView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette event can arrive before the labels exist, hence the null test. refresh sets
    // palettes on the labels only, not on the card, so it does not trigger itself.
    if (event->type() == QEvent::PaletteChange && m_title)
        refresh();
}
