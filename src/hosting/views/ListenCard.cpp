#include "hosting/views/ListenCard.h"

#include "hosting/ShowDashboardRules.h"
#include "hosting/views/HostingCards.h"
#include "ui/CardWidgets.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace colors;
using namespace hostingcards;

namespace
{

constexpr int kCopiedMs = 1600;

} // namespace

ListenCard::ListenCard(const RemoteShowSummary& show, QWidget* parent)
    : QWidget(parent)
    , m_rssURL(show.lumvikRssURL)
{
    QVBoxLayout* column = glassCardIn(this, kCardRadius, 0, 0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 16, 16, 16);
    top->setSpacing(14);
    top->addWidget(
        symbolTile(QStringLiteral("antenna.radiowaves.left.and.right"), themeAccent(), this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(QStringLiteral("ルミヴィクホスティングで公開中"),
        TextStyle::subheadline, QFont::DemiBold, themeInk(), this));
    texts->addWidget(secondaryText(showdashboard::partnerSiteHost(), TextStyle::caption, this));
    top->addLayout(texts, 1);
    column->addLayout(top);
    column->addWidget(divider(this, 16));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 12, 16, 16);
    buttons->setSpacing(10);
    const QUrl listen(show.lumvikListenURL.value_or(QString()), QUrl::StrictMode);
    // Only web pages are opened from a server's answer.
    if (listen.isValid()
        && (listen.scheme() == QLatin1String("https")
            || listen.scheme() == QLatin1String("http"))) {
        auto* open = capsuleButton(
            QStringLiteral("play.circle.fill"), QStringLiteral("視聴ページを開く"), themeInk(),
            [] {
                QColor c = themeAccentLight();
                c.setAlphaF(0.18);
                return c;
            }(),
            this);
        connect(open, &QToolButton::clicked, this, [listen] { QDesktopServices::openUrl(listen); });
        buttons->addWidget(open);
    }
    if (m_rssURL) {
        m_copy = capsuleButton(QStringLiteral("doc.on.doc"), QStringLiteral("RSS をコピー"),
            themeInk(), QColor(0, 0, 0, 13), this);
        connect(m_copy, &QToolButton::clicked, this, &ListenCard::copyRssURL);
        buttons->addWidget(m_copy);
    }
    buttons->addStretch();
    column->addLayout(buttons);
    refreshCopyButton();
}

void ListenCard::copyRssURL()
{
    if (!m_rssURL)
        return;
    QApplication::clipboard()->setText(*m_rssURL);
    m_didCopy = true;
    refreshCopyButton();
    QTimer::singleShot(kCopiedMs, this, [this] {
        m_didCopy = false;
        refreshCopyButton();
    });
}

void ListenCard::refreshCopyButton()
{
    if (!m_copy)
        return;
    const QColor ink = m_didCopy ? themeAccent() : themeInk();
    m_copy->setIcon(symbols::icon(
        m_didCopy ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("doc.on.doc"), ink,
        14));
    m_copy->setText(m_didCopy ? QStringLiteral("コピーしました") : QStringLiteral("RSS をコピー"));
}
