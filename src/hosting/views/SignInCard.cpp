#include "hosting/views/SignInCard.h"

#include "hosting/views/HostingCards.h"
#include "ui/CardWidgets.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace colors;
using namespace hostingcards;

SignInCard::SignInCard(QWidget* parent)
    : QWidget(parent)
{
    auto* holderLayout = new QVBoxLayout(this);
    holderLayout->setContentsMargins(0, 24, 0, 0);
    QWidget* card = nullptr;
    QVBoxLayout* v = glassColumn(card, 28, 16, 28, this);
    holderLayout->addWidget(card);

    auto* icon = new QLabel(card);
    icon->setAlignment(Qt::AlignCenter);
    icon->setContentsMargins(0, 8, 0, 0);
    icon->setPixmap(symbols::pixmap(QStringLiteral("antenna.radiowaves.left.and.right"),
        themeAccent(), 40, devicePixelRatioF()));
    v->addWidget(icon);
    auto* title = plainLabel(
        QStringLiteral("番組を世界に届ける"), TextStyle::title2, QFont::Bold, themeInk(), card);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto* explanation = wrappedLabel(
        QStringLiteral("Orvanta Studio に公開すると、Spotify や Apple Podcasts "
                       "で聴けるようになります。配信に必要な仕組み(RSS)はこちらで用意するので、"
                       "面倒な設定は要りません。\n希望すれば提携メディア「ラジオゾルヴァイ」"
                       "でも紹介されます(任意・番組ごとに切替)。"),
        TextStyle::callout, themeInk(65), card);
    explanation->setAlignment(Qt::AlignCenter);
    v->addWidget(explanation);

    m_signInButton = new QPushButton(QStringLiteral("Apple でサインイン"), card);
    m_signInButton->setIcon(symbols::icon(QStringLiteral("apple.logo"), Qt::white, 16));
    m_signInButton->setFixedSize(230, 44);
    m_signInButton->setFont(textFont(TextStyle::callout, QFont::DemiBold));
    m_signInButton->setCursor(Qt::PointingHandCursor);
    m_signInButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: black; border: none; border-radius: 10px; }"));
    connect(m_signInButton, &QPushButton::clicked, this, &SignInCard::signInClicked);
    v->addWidget(m_signInButton, 0, Qt::AlignHCenter);

    auto* note
        = plainLabel(QStringLiteral("録音・編集・書き出しはサインインなしでこれまで通り使えます。"),
            TextStyle::caption, -1, themeInk(45), card);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setContentsMargins(0, 0, 0, 8);
    v->addWidget(note);
}
