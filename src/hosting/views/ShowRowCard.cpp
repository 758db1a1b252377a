#include "hosting/views/ShowRowCard.h"

#include "hosting/ArtworkLoader.h"
#include "hosting/ShowDashboardRules.h"
#include "hosting/views/HostingCards.h"
#include "hosting/views/TappableCard.h"
#include "ui/CardWidgets.h"
#include "ui/PhraseLabel.h"
#include "ui/Glass.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace colors;
using namespace hostingcards;

ShowRowCard::ShowRowCard(const RemoteShowSummary& show, bool pickable, bool chosen, QWidget* parent)
    : QWidget(parent)
{
    auto* holder = new QVBoxLayout(this);
    holder->setContentsMargins(0, 0, 0, 0);
    auto* card = new GlassCard(22, this);
    holder->addWidget(card);
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* tap = new TappableCard([this] { Q_EMIT tapped(); }, card);
    tap->setToolTip(QStringLiteral("番組ダッシュボード(エピソード・チーム・番組情報)"));
    outer->addWidget(tap);
    auto* h = new QHBoxLayout(tap);
    h->setContentsMargins(16, 16, 16, 16);
    h->setSpacing(14);
    const double ratio = devicePixelRatioF();

    if (pickable) {
        auto* mark = new QLabel(tap);
        mark->setObjectName(chosen ? QStringLiteral("selected") : QStringLiteral("unselected"));
        mark->setPixmap(symbols::pixmap(
            chosen ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
            themeAccent(), 22, ratio));
        h->addWidget(mark);
    }

    auto* art = new QLabel(tap);
    art->setFixedSize(64, 64);
    art->setPixmap(showRowArtwork({}, 64, 14));
    if (show.artworkURL) {
        QPointer<QLabel> target(art);
        artwork::load(*show.artworkURL, art, [target](const QImage& image) {
            if (target)
                target->setPixmap(showRowArtwork(image, 64, 14));
        });
    }
    h->addWidget(art);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(oneLineLabel(show.title, TextStyle::headline, -1, themeInk(), tap));
    const bool member = showdashboard::isMember(show);
    if (member) {
        auto* badge = plainLabel(
            QStringLiteral("メンバー"), TextStyle::caption2, QFont::DemiBold, themeInk(), tap);
        badge->setObjectName(QStringLiteral("memberBadge"));
        badge->setStyleSheet(QStringLiteral("background: rgba(0,122,255,38); border-radius: 8px;"
                                            " padding: 2px 7px;"));
        titleRow->addWidget(badge);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(plainLabel(QString::number(show.episodeCount) + QStringLiteral(" エピソード"),
        TextStyle::caption, -1, themeInk(60), tap));
    auto* copy = new QToolButton(tap);
    copy->setObjectName(QStringLiteral("copyFeed"));
    copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    copy->setIcon(symbols::icon(QStringLiteral("doc.on.doc"), themeAccent(), 14));
    copy->setText(QStringLiteral("RSS をコピー"));
    copy->setFont(textFont(TextStyle::caption));
    copy->setAutoRaise(true);
    copy->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; }").arg(styleColor(themeAccent())));
    connect(copy, &QToolButton::clicked, this, &ShowRowCard::copyFeedClicked);
    texts->addWidget(copy, 0, Qt::AlignLeft);
    if (!member) {
        auto* partnerRow = new QHBoxLayout;
        auto* partner = new ToggleSwitch(tap);
        partner->setObjectName(QStringLiteral("partnerSwitch"));
        partner->setChecked(show.radioZorvaiOptIn);
        // The switch shows the store's value: a failed change snaps it back.
        const bool stored = show.radioZorvaiOptIn;
        connect(partner, &ToggleSwitch::clicked, this, [this, stored, partner](bool on) {
            QSignalBlocker block(partner);
            partner->setChecked(stored);
            Q_EMIT partnerListingRequested(on);
        });
        partnerRow->addWidget(partner);
        partnerRow->addWidget(plainLabel(QStringLiteral("提携メディアに掲載(ラジオゾルヴァイ)"),
            TextStyle::caption, -1, themeInk(), tap));
        partnerRow->addStretch(1);
        texts->addLayout(partnerRow);
    }
    h->addLayout(texts, 1);
    auto* chevron = new QLabel(tap);
    chevron->setPixmap(
        symbols::pixmap(QStringLiteral("chevron.right.circle"), themeAccent(), 24, ratio));
    h->addWidget(chevron);
}
