#include "live/BroadcasterOnboardingView.h"

#include "live/LiveScreenRules.h"
#include "live/LiveStore.h"
#include "live/LiveWidgets.h"
#include "ui/AccentText.h"
#include "ui/Backgrounds.h"
#include "ui/CardWidgets.h"
#include "ui/ScrollArea.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"
#include "ui/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cardwidgets;

BroadcasterOnboardingView::BroadcasterOnboardingView(LiveStore& store, QWidget* parent)
    : QDialog(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("broadcasterOnboarding"));
    setWindowTitle(QStringLiteral("放送者になる"));
    setWindowModality(Qt::WindowModal);
    resize(560, 620);

    QVBoxLayout* page = livewidgets::sheetFrame(this, QStringLiteral("放送者になる"), true);

    auto* column = new QWidget;
    column->setMaximumWidth(560);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(18);

    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    header->addWidget(plainLabel(QStringLiteral("ラジオゾルヴァイに出演"), TextStyle::title3,
        QFont::Bold, colors::themeInk(), column));
    auto* intro = plainLabel(QStringLiteral("初回のみ運営審査があります。承認されると、週 1 回まで "
                                            "30 分の生放送枠を予約できます。"),
        TextStyle::subheadline, -1, colors::themeInk(60), column);
    intro->setWordWrap(true);
    header->addWidget(intro);
    v->addLayout(header);

    QWidget* card = nullptr;
    QVBoxLayout* cardColumn = glassColumn(card, 20, 8, 16, column);
    auto* cardTitle = new QHBoxLayout;
    cardTitle->setSpacing(6);
    auto* icon = new QLabel(card);
    icon->setPixmap(symbols::pixmap(
        QStringLiteral("doc.text.fill"), colors::themeAccentText(), 15, devicePixelRatioF()));
    cardTitle->addWidget(icon);
    cardTitle->addWidget(plainLabel(QStringLiteral("放送ガイドライン"), TextStyle::subheadline,
        QFont::DemiBold, colors::themeAccentText(), card));
    cardTitle->addStretch(1);
    cardColumn->addLayout(cardTitle);
    // The service's text, shown as it is: never markup.
    m_guidelines = plainLabel({}, TextStyle::footnote, -1, colors::themeInk(85), card);
    m_guidelines->setObjectName(QStringLiteral("guidelines"));
    m_guidelines->setWordWrap(true);
    m_guidelines->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cardColumn->addWidget(m_guidelines);
    v->addWidget(card);

    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(6);
    nameBlock->addWidget(plainLabel(QStringLiteral("オンエア名"), TextStyle::caption,
        QFont::DemiBold, colors::themeInk(60), column));
    m_name = new QLineEdit(column);
    m_name->setObjectName(QStringLiteral("displayName"));
    m_name->setPlaceholderText(QStringLiteral("例: 木曜ラジオ そらまめ"));
    connect(m_name, &QLineEdit::textChanged, this, &BroadcasterOnboardingView::refresh);
    nameBlock->addWidget(m_name);
    v->addLayout(nameBlock);

    auto* consent = new QHBoxLayout;
    auto* consentText = plainLabel(QStringLiteral("上記ガイドラインに同意します"),
        TextStyle::subheadline, -1, colors::themeInk(), column);
    consent->addWidget(consentText, 1);
    m_agreed = new ToggleSwitch(column);
    m_agreed->setObjectName(QStringLiteral("consent"));
    m_agreed->setText(consentText->text());
    connect(m_agreed, &ToggleSwitch::toggled, this, &BroadcasterOnboardingView::refresh);
    consent->addWidget(m_agreed);
    v->addLayout(consent);

    m_apply = livewidgets::prominentButton(QStringLiteral("審査を申請する"), QString(),
        colors::themeAccent(), TextStyle::headline, 12, column);
    m_apply->setObjectName(QStringLiteral("applyButton"));
    m_apply->setDefault(false);
    connect(m_apply, &QPushButton::clicked, this, &BroadcasterOnboardingView::apply);
    v->addWidget(m_apply);

    m_error = plainLabel({}, TextStyle::caption, -1, QColor(255, 59, 48), column);
    m_error->setObjectName(QStringLiteral("onboardingError"));
    m_error->setWordWrap(true);
    v->addWidget(m_error);
    v->addStretch(1);

    page->addWidget(livewidgets::centredScrollPage(column, this), 1);

    connect(&m_store, &LiveStore::guidelinesChanged, this, &BroadcasterOnboardingView::refresh);
    connect(&m_store, &LiveStore::isBusyChanged, this, &BroadcasterOnboardingView::refresh);
    connect(&m_store, &LiveStore::lastErrorChanged, this, &BroadcasterOnboardingView::refresh);
    refresh();
}

void BroadcasterOnboardingView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    m_store.loadOnboarding();
}

void BroadcasterOnboardingView::apply()
{
    if (!livescreen::canSubmitOnboarding(m_agreed->isChecked(), m_name->text(), m_store.isBusy()))
        return;
    m_store.submitOnboarding(livescreen::trimmedSpaces(m_name->text()))
        .then(this, [this](bool accepted) {
            if (accepted)
                accept();
        });
}

void BroadcasterOnboardingView::refresh()
{
    const QString& guidelines = m_store.guidelines();
    m_guidelines->setText(guidelines.isEmpty() ? QStringLiteral("読み込み中…") : guidelines);
    const bool busy = m_store.isBusy();
    m_apply->setEnabled(
        livescreen::canSubmitOnboarding(m_agreed->isChecked(), m_name->text(), busy));
    livewidgets::setBusy(m_apply, busy);
    const std::optional<QString>& error = m_store.lastError();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
}
