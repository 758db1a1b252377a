#include "hosting/views/ShowListingCard.h"

#include "hosting/HostingStore.h"
#include "hosting/views/HostingCards.h"
#include "hosting/views/ShowInfoForm.h"
#include "ui/CardWidgets.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTransform>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace colors;
using namespace hostingcards;

ShowListingCard::ShowListingCard(
    const RemoteShowSummary& show, bool member, HostingStore& store, QWidget* parent)
    : QWidget(parent)
    , m_show(show)
    , m_store(store)
{
    QVBoxLayout* column = glassCardIn(this, kCardRadius, 0, 0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    const QColor orange(0xff, 0x95, 0x00);
    row->addWidget(symbolTile(QStringLiteral("megaphone.fill"), orange, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(QStringLiteral("提携メディアに掲載"), TextStyle::subheadline,
        QFont::DemiBold, themeInk(), this));
    texts->addWidget(
        secondaryText(QStringLiteral("ラジオゾルヴァイで番組を紹介"), TextStyle::caption, this));
    row->addLayout(texts, 1);
    if (member) {
        m_partnerState = secondaryText({}, TextStyle::caption, this);
        m_partnerState->setWordWrap(false);
        row->addWidget(m_partnerState);
    } else {
        m_partnerSwitch = new ToggleSwitch(this);
        m_partnerSwitch->setText(QStringLiteral("提携メディアに掲載"));
        connect(m_partnerSwitch, &QAbstractButton::clicked, this, [this] {
            const bool wanted = m_partnerSwitch->isChecked();
            // The switch shows the stored value until the store carries the new one.
            refreshPartner();
            setPartnerListing(wanted);
        });
        row->addWidget(m_partnerSwitch);
    }
    column->addLayout(row);
    connect(&m_store, &HostingStore::showsChanged, this, &ShowListingCard::refreshPartner);
    refreshPartner();
    if (member)
        return;

    column->addWidget(divider(this, 16));
    auto* infoButton = new QPushButton(this);
    infoButton->setFlat(true);
    infoButton->setCursor(Qt::PointingHandCursor);
    infoButton->setAccessibleName(QStringLiteral("番組情報を編集"));
    infoButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    auto* ir = new QHBoxLayout(infoButton);
    ir->setContentsMargins(16, 16, 16, 16);
    ir->setSpacing(14);
    ir->addWidget(symbolTile(QStringLiteral("square.and.pencil"), themeAccent(), infoButton));
    auto* it = new QVBoxLayout;
    it->setSpacing(2);
    it->addWidget(plainLabel(QStringLiteral("番組情報を編集"), TextStyle::subheadline,
        QFont::DemiBold, themeInk(), infoButton));
    it->addWidget(secondaryText(
        QStringLiteral("番組名・説明・配信者・カテゴリ・アートワークなど RSS 登録に必要な項目"),
        TextStyle::caption, infoButton));
    ir->addLayout(it, 1);
    m_infoChevron = new QLabel(infoButton);
    ir->addWidget(m_infoChevron);
    for (QWidget* child : infoButton->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    infoButton->setMinimumHeight(80);
    connect(infoButton, &QPushButton::clicked, this, &ShowListingCard::toggleInfoEditor);
    m_infoRow = infoButton;
    column->addWidget(infoButton);
    m_infoForm = new ShowInfoForm(show, store, this);
    column->addWidget(m_infoForm);
    refreshInfoForm();
}

bool ShowListingCard::isPartnerListed() const
{
    for (const RemoteShowSummary& s : m_store.shows()) {
        if (s.slug == m_show.slug)
            return s.radioZorvaiOptIn;
    }
    return m_show.radioZorvaiOptIn;
}

void ShowListingCard::setPartnerListing(bool on)
{
    m_store.setRadioZorvaiOptIn(m_show, on);
}

QWidget* ShowListingCard::partnerSwitch() const
{
    return m_partnerSwitch;
}

void ShowListingCard::refreshPartner()
{
    if (m_partnerSwitch)
        m_partnerSwitch->setChecked(isPartnerListed());
    if (m_partnerState)
        m_partnerState->setText(
            isPartnerListed() ? QStringLiteral("オン") : QStringLiteral("オフ"));
}

void ShowListingCard::toggleInfoEditor()
{
    const bool opening = !m_isEditingInfo;
    m_isEditingInfo = !m_isEditingInfo;
    refreshInfoForm();
    if (opening && m_infoForm)
        m_infoForm->fill();
}

void ShowListingCard::refreshInfoForm()
{
    if (!m_infoForm)
        return;
    m_infoForm->setVisible(m_isEditingInfo);
    QPixmap chevron = symbols::pixmap(QStringLiteral("chevron.right"), themeInk(40), 12);
    if (m_isEditingInfo)
        chevron = chevron.transformed(QTransform().rotate(90));
    m_infoChevron->setPixmap(chevron);
    m_infoForm->refreshSaveRow();
}
