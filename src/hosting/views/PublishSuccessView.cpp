#include "hosting/views/PublishSuccessView.h"

#include "hosting/HostingPanelRules.h"
#include "hosting/views/HostingCards.h"
#include "hosting/views/TappableCard.h"
#include "ui/CardWidgets.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace colors;
using namespace hostingcards;

PublishSuccessView::PublishSuccessView(const QString& feedURL, QWidget* parent)
    : QWidget(parent)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    auto* done = new QHBoxLayout;
    auto* check = new QLabel(this);
    check->setPixmap(symbols::pixmap(
        QStringLiteral("checkmark.circle.fill"), themeAccent(), 22, devicePixelRatioF()));
    done->addWidget(check);
    done->addWidget(plainLabel(
        QStringLiteral("公開しました!"), TextStyle::title3, QFont::DemiBold, themeAccent(), this));
    done->addStretch(1);
    v->addLayout(done);
    v->addWidget(wrappedLabel(QStringLiteral("あとは初回だけ、聴かせたいアプリに番組を登録します。"
                                             "2回目からは公開するだけで自動で届きます。"),
        TextStyle::callout, themeInk(75), this));

    const struct {
        QString title;
        QUrl address;
    } directories[] = {
        { QStringLiteral("Spotify に登録"), hostingpanel::spotifyRegistrationURL() },
        { QStringLiteral("Apple Podcasts に登録"), hostingpanel::applePodcastsRegistrationURL() },
    };
    for (const auto& directory : directories) {
        auto* card = new TappableCard(
            [this, address = directory.address] { Q_EMIT registrationChosen(address); }, this);
        card->setObjectName(QStringLiteral("directoryCard"));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(QStringLiteral("#directoryCard { background: %1; border: 1px solid %2;"
                                           " border-radius: 12px; }")
                                .arg(styleColor(themeCardFill()), styleColor(themeInk(12))));
        auto* h = new QHBoxLayout(card);
        h->setContentsMargins(14, 12, 14, 12);
        auto* icon = new QLabel(card);
        icon->setPixmap(symbols::pixmap(
            QStringLiteral("arrow.up.forward.app"), themeInk(), 16, devicePixelRatioF()));
        h->addWidget(icon);
        h->addWidget(
            plainLabel(directory.title, TextStyle::subheadline, QFont::DemiBold, themeInk(), card));
        h->addStretch(1);
        h->addWidget(plainLabel(QStringLiteral("アドレスをコピーして開く"), TextStyle::caption2, -1,
            themeInk(60), card));
        v->addWidget(card);
    }

    // The address, folded away each time the screen appears.
    auto* disclosure = new QToolButton(this);
    disclosure->setCheckable(true);
    disclosure->setText(QStringLiteral("番組のアドレス(RSS)を表示"));
    disclosure->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    disclosure->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }")
                                  .arg(styleColor(themeAccentLight())));
    disclosure->setArrowType(Qt::RightArrow);
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    v->addWidget(disclosure, 0, Qt::AlignLeft);
    auto* address = new QWidget(this);
    auto* ah = new QHBoxLayout(address);
    ah->setContentsMargins(0, 6, 0, 0);
    m_feedAddress = plainLabel(feedURL, TextStyle::caption, -1, themeInk(), address);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(textFont(TextStyle::caption).pixelSize());
    m_feedAddress->setFont(mono);
    m_feedAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long address runs under the edge rather than widening the screen past its
    // buttons and texts; the copy button beside it takes the whole address.
    m_feedAddress->setMinimumWidth(1);
    ah->addWidget(m_feedAddress);
    ah->addStretch(1);
    auto* copy = new QToolButton(address);
    copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    copy->setIcon(symbols::icon(QStringLiteral("doc.on.doc"), themeAccent(), 14));
    copy->setText(QStringLiteral("コピー"));
    copy->setFont(textFont(TextStyle::caption));
    copy->setAutoRaise(true);
    connect(copy, &QToolButton::clicked, this, [feedURL] {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(feedURL);
    });
    ah->addWidget(copy);
    address->hide();
    connect(disclosure, &QToolButton::toggled, this, [address, disclosure](bool open) {
        address->setVisible(open);
        disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    v->addWidget(address);

    auto* finish = prominentButton(QStringLiteral("完了"), this);
    connect(finish, &QPushButton::clicked, this, &PublishSuccessView::finished);
    v->addWidget(finish, 0, Qt::AlignLeft);
}
