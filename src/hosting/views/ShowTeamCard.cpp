#include "hosting/views/ShowTeamCard.h"

#include "hosting/HostingStore.h"
#include "hosting/views/HostingCards.h"
#include "ui/CardWidgets.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace colors;
using namespace hostingcards;

ShowTeamCard::ShowTeamCard(const QString& slug, HostingStore& store, QWidget* parent)
    : QWidget(parent)
    , m_slug(slug)
    , m_store(store)
{
    QVBoxLayout* column = glassCardIn(this, kCardRadius, 14, 18);
    auto* header = new QHBoxLayout;
    auto* title = plainLabel(
        QStringLiteral("チーム"), TextStyle::subheadline, QFont::Bold, themeInk(), this);
    header->addWidget(title);
    header->addStretch();
    auto* issue = capsuleButton(QStringLiteral("person.badge.key.fill"),
        QStringLiteral("招待コードを発行"), Qt::white, themeAccent(), this);
    connect(issue, &QToolButton::clicked, this, &ShowTeamCard::issueInviteCode);
    header->addWidget(issue);
    column->addLayout(header);

    m_codeBox = new QFrame(this);
    m_codeBox->setObjectName(QStringLiteral("codeBox"));
    m_codeBox->setStyleSheet(
        QStringLiteral("#codeBox { background: %1; border: 1px solid %2; border-radius: 14px; }")
            .arg(styleColor(themeAccent(), 0.10), styleColor(themeAccent(), 0.25)));
    auto* box = new QHBoxLayout(m_codeBox);
    box->setContentsMargins(14, 14, 14, 14);
    box->setSpacing(12);
    m_codeText = plainLabel({}, TextStyle::title3, QFont::Bold, themeInk(), m_codeBox);
    QFont mono = m_codeText->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    m_codeText->setFont(mono);
    m_codeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(m_codeText);
    auto* copy = new QToolButton(m_codeBox);
    copy->setIcon(symbols::icon(QStringLiteral("doc.on.doc"), themeAccent(), 16));
    copy->setAutoRaise(true);
    copy->setAccessibleName(QStringLiteral("招待コードをコピー"));
    connect(copy, &QToolButton::clicked, this, [this] {
        if (m_inviteCode)
            QApplication::clipboard()->setText(*m_inviteCode);
    });
    box->addWidget(copy);
    box->addStretch();
    box->addWidget(secondaryText(QStringLiteral("一回限り有効"), TextStyle::caption2, m_codeBox));
    column->addWidget(m_codeBox);

    auto* rows = new QWidget(this);
    m_memberRows = new QVBoxLayout(rows);
    m_memberRows->setContentsMargins(0, 0, 0, 0);
    m_memberRows->setSpacing(14);
    column->addWidget(rows);
    refresh();
}

void ShowTeamCard::setMembers(const QStringList& members)
{
    m_members = members;
    refresh();
}

void ShowTeamCard::issueInviteCode()
{
    QPointer<ShowTeamCard> self(this);
    m_store.createInvite(m_slug).then(this, [self](const std::optional<QString>& code) {
        if (!self)
            return;
        self->m_inviteCode = code;
        self->refresh();
    });
}

void ShowTeamCard::excludeMember(const QString& memberId)
{
    if (m_removing.contains(memberId))
        return;
    m_removing.append(memberId);
    refresh();
    QPointer<ShowTeamCard> self(this);
    m_store.removeMember(m_slug, memberId).then(this, [self, memberId](bool ok) {
        if (!self)
            return;
        self->m_removing.removeAll(memberId);
        if (ok)
            self->m_members.removeAll(memberId);
        self->refresh();
        Q_EMIT self->membersChanged();
    });
}

void ShowTeamCard::refresh()
{
    m_codeBox->setVisible(m_inviteCode.has_value());
    m_codeText->setText(m_inviteCode.value_or(QString()));
    while (QLayoutItem* item = m_memberRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_removeButtons.clear();
    auto* parent = m_memberRows->parentWidget();
    if (m_members.isEmpty()) {
        m_memberRows->addWidget(
            secondaryText(QStringLiteral("メンバーはまだいません。招待コードを渡すと、他の人もこの"
                                         "番組にエピソードを公開できます。"),
                TextStyle::caption, parent));
        return;
    }
    for (int i = 0; i < m_members.size(); ++i) {
        const QString id = m_members.at(i);
        auto* row = new QWidget(parent);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        auto* number
            = plainLabel(QString::number(i + 1), TextStyle::callout, QFont::Bold, Qt::white, row);
        number->setFixedSize(34, 34);
        number->setAlignment(Qt::AlignCenter);
        number->setStyleSheet(QStringLiteral(
            "border-radius: 17px; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
            " stop:0 #007aff, stop:1 #32ade6);"));
        h->addWidget(number);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(plainLabel(QStringLiteral("メンバー ") + QString::number(i + 1),
            TextStyle::subheadline, QFont::Medium, themeInk(), row));
        auto* idText = plainLabel(
            id.left(8) + QStringLiteral("…"), TextStyle::caption2, -1, themeInk(40), row);
        QFont mono = idText->font();
        mono.setFamily(QStringLiteral("monospace"));
        idText->setFont(mono);
        texts->addWidget(idText);
        h->addLayout(texts, 1);
        auto* remove = new QPushButton(QStringLiteral("除外"), row);
        remove->setFlat(true);
        remove->setFont(textFont(TextStyle::caption));
        remove->setStyleSheet(QStringLiteral("QPushButton { color: #ff3b30; border: none; }"));
        remove->setEnabled(!m_removing.contains(id));
        connect(remove, &QPushButton::clicked, this, [this, id] { excludeMember(id); });
        m_removeButtons.append(remove);
        h->addWidget(remove);
        m_memberRows->addWidget(row);
    }
}
