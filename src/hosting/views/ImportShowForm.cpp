#include "hosting/views/ImportShowForm.h"

#include "hosting/views/HostingCards.h"
#include "ui/CardWidgets.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace colors;
using namespace hostingcards;

ImportShowForm::ImportShowForm(const QString& rssURL, const QString& slug, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* v = glassCardIn(this, 18, 8, 10);
    v->addWidget(plainLabel(
        QStringLiteral("既存番組の移行"), TextStyle::callout, QFont::DemiBold, themeInk(), this));
    v->addWidget(wrappedLabel(
        QStringLiteral(
            "現在のホスティング(Spotify for Creators など)の RSS URL "
            "を入力すると、番組情報と過去エピソードを取り込みます。過去回の音源は元の場所を"
            "参照するため、そのまま聴けます。移行後は各プラットフォームのフィード URL を "
            "Orvanta Studio のものに変更してください。"),
        TextStyle::caption, themeInk(60), this));
    m_rssField = formField(QStringLiteral("RSS フィード URL(https://…)"), rssURL, this);
    connect(m_rssField, &QLineEdit::textEdited, this, &ImportShowForm::rssEdited);
    v->addWidget(m_rssField);
    m_slugField = formField(QStringLiteral("新しいフィード ID(半角英数とハイフン)"), slug, this);
    connect(m_slugField, &QLineEdit::textEdited, this, &ImportShowForm::slugEdited);
    v->addWidget(m_slugField);
    auto* row = new QHBoxLayout;
    m_migrateButton = prominentButton(QStringLiteral("移行する"), this);
    connect(m_migrateButton, &QPushButton::clicked, this, &ImportShowForm::migrateClicked);
    row->addWidget(m_migrateButton);
    m_status = new QWidget(this);
    auto* status = new QHBoxLayout(m_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->addWidget(busySpinner(m_status));
    m_statusText = plainLabel({}, TextStyle::caption, -1, themeInk(60), m_status);
    status->addWidget(m_statusText);
    row->addWidget(m_status);
    auto* cancel = borderlessButton(QStringLiteral("キャンセル"), this);
    connect(cancel, &QPushButton::clicked, this, &ImportShowForm::cancelClicked);
    row->addWidget(cancel);
    row->addStretch(1);
    v->addLayout(row);
}

void ImportShowForm::showStatus(bool busy, const QString& text)
{
    m_status->setVisible(busy && !text.isEmpty());
    m_statusText->setText(text);
}
