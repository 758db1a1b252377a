#include "hosting/views/DashboardHeader.h"

#include "hosting/ShowDashboardRules.h"
#include "hosting/views/HostingCards.h"
#include "ui/CardWidgets.h"
#include "ui/PhraseLabel.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace colors;

namespace
{

constexpr int kCopiedMs = 1600;

void glow(QPainter& p, QPointF centre, double radius, QColor color, double alpha)
{
    QRadialGradient g(centre, radius + 70);
    color.setAlphaF(alpha);
    g.setColorAt(0, color);
    color.setAlphaF(0);
    g.setColorAt(1, color);
    p.fillRect(QRectF(centre - QPointF(radius + 70, radius + 70),
                   QSizeF(2 * (radius + 70), 2 * (radius + 70))),
        g);
}

// One statistics tile on the header.
QWidget* statTile(const QString& symbol, QLabel*& value, const QString& label, QWidget* parent)
{
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("statTile"));
    tile->setStyleSheet(QStringLiteral("#statTile { background: %1; border: 1px solid %2;"
                                       " border-radius: 16px; }")
                            .arg(styleColor(Qt::white, 0.12), styleColor(Qt::white, 0.15)));
    auto* v = new QVBoxLayout(tile);
    v->setContentsMargins(14, 14, 14, 14);
    v->setSpacing(4);
    auto* icon = new QLabel(tile);
    icon->setPixmap(symbols::pixmap(
        symbol,
        [] {
            QColor c = themeAccentLight();
            c.setAlphaF(0.9);
            return c;
        }(),
        14));
    v->addWidget(icon);
    value = plainLabel(QStringLiteral("0"), TextStyle::title2, QFont::Bold, Qt::white, tile);
    v->addWidget(value);
    v->addWidget(plainLabel(label, TextStyle::caption2, -1, QColor(255, 255, 255, 153), tile));
    return tile;
}

} // namespace

DashboardHeader::DashboardHeader(const RemoteShowSummary& show, bool member, QWidget* parent)
    : QWidget(parent)
    , m_feedURL(show.feedURL)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 24, 24, 24);
    v->setSpacing(18);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(18);
    auto* art = new QLabel(this);
    art->setFixedSize(108, 108);
    hostingcards::loadArtwork(art, show.artworkURL.value_or(QString()), 108, 24);
    titleRow->addWidget(art);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    if (member) {
        auto* badge = new QLabel(QStringLiteral("チームメンバー"), this);
        badge->setFont(textFont(TextStyle::caption2, QFont::DemiBold));
        badge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 9px;"
                                            " padding: 4px 9px;")
                                 .arg(styleColor(Qt::white, 0.16)));
        badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        m_memberBadge = badge;
        texts->addWidget(badge);
    }
    auto* title = plainLabel(show.title, TextStyle::title, QFont::Bold, Qt::white, this);
    title->setWordWrap(true);
    // A word too long to wrap may not widen the dashboard past its buttons.
    title->setMinimumWidth(1);
    texts->addWidget(title);
    QFont mono = textFont(TextStyle::caption);
    mono.setFamily(QStringLiteral("monospace"));
    auto* feed = oneLineLabel(showdashboard::feedAddressText(show.slug), TextStyle::caption, -1,
        QColor(255, 255, 255, 184), this);
    feed->setElidesOnOneLine(true, Qt::ElideMiddle);
    feed->setFont(mono);
    m_feedText = feed;
    texts->addWidget(m_feedText);
    titleRow->addLayout(texts, 1);
    v->addLayout(titleRow);

    auto* stats = new QHBoxLayout;
    stats->setSpacing(10);
    QLabel* value = nullptr;
    stats->addWidget(
        statTile(QStringLiteral("waveform"), value, QStringLiteral("エピソード"), this), 1);
    m_statValues.append(value);
    stats->addWidget(
        statTile(QStringLiteral("clock.fill"), value, QStringLiteral("総再生時間"), this), 1);
    m_statValues.append(value);
    if (!member) {
        stats->addWidget(
            statTile(QStringLiteral("person.2.fill"), value, QStringLiteral("メンバー"), this), 1);
        m_statValues.append(value);
    }
    v->addLayout(stats);

    m_copyFeed = new QToolButton(this);
    m_copyFeed->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copyFeed->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    m_copyFeed->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_copyFeed->setCursor(Qt::PointingHandCursor);
    connect(m_copyFeed, &QToolButton::clicked, this, &DashboardHeader::copyFeedURL);
    v->addWidget(m_copyFeed);
    refreshCopyButton();
}

void DashboardHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath clip;
    clip.addRoundedRect(r, 28, 28);
    p.setClipPath(clip);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, themeAccentDeep());
    g.setColorAt(1, themeAccent());
    p.fillRect(r, g);
    glow(p, r.center() + QPointF(150, -80), 150, themeAccentLight(), 0.25);
    glow(p, r.center() + QPointF(-140, 90), 100, Qt::white, 0.10);
}

void DashboardHeader::setStats(qsizetype episodes, double totalSeconds, qsizetype teamSize)
{
    m_statValues.at(0)->setText(QString::number(episodes));
    m_statValues.at(1)->setText(showdashboard::totalDurationText(totalSeconds));
    if (m_statValues.size() > 2)
        m_statValues.at(2)->setText(QString::number(teamSize));
}

void DashboardHeader::copyFeedURL()
{
    QApplication::clipboard()->setText(m_feedURL);
    m_didCopyFeed = true;
    refreshCopyButton();
    QTimer::singleShot(kCopiedMs, this, [this] {
        m_didCopyFeed = false;
        refreshCopyButton();
    });
}

void DashboardHeader::refreshCopyButton()
{
    const QColor ink = m_didCopyFeed ? themeAccentLight() : QColor(Qt::white);
    m_copyFeed->setIcon(symbols::icon(m_didCopyFeed ? QStringLiteral("checkmark.circle.fill")
                                                    : QStringLiteral("dot.radiowaves.up.forward"),
        ink, 16));
    m_copyFeed->setText(
        m_didCopyFeed ? QStringLiteral("コピーしました") : QStringLiteral("RSS フィードをコピー"));
    m_copyFeed->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3;"
                       " border-radius: 20px; padding: 12px 16px; text-align: left; }")
            .arg(styleColor(ink), styleColor(Qt::white, 0.14), styleColor(Qt::white, 0.20)));
}
