#include "hosting/views/JoinShowForm.h"

#include "hosting/views/HostingCards.h"
#include "ui/CardWidgets.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace colors;
using namespace hostingcards;

JoinShowForm::JoinShowForm(const QString& code, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* v = glassCardIn(this, 18, 8, 10);
    v->addWidget(plainLabel(
        QStringLiteral("チームに参加"), TextStyle::callout, QFont::DemiBold, themeInk(), this));
    v->addWidget(wrappedLabel(
        QStringLiteral("番組のオーナーから受け取った8文字の招待コードを入力すると、"
                       "その番組のメンバーとしてエピソードを公開できるようになります。"),
        TextStyle::caption, themeInk(60), this));
    auto* row = new QHBoxLayout;
    m_codeField = formField(QStringLiteral("招待コード(例: ABCD1234)"), code, this);
    m_codeField->setMaximumWidth(220);
    connect(m_codeField, &QLineEdit::textEdited, this, &JoinShowForm::codeEdited);
    row->addWidget(m_codeField);
    m_joinButton = prominentButton(QStringLiteral("参加"), this);
    connect(m_joinButton, &QPushButton::clicked, this, &JoinShowForm::joinClicked);
    row->addWidget(m_joinButton);
    auto* cancel = borderlessButton(QStringLiteral("キャンセル"), this);
    connect(cancel, &QPushButton::clicked, this, &JoinShowForm::cancelClicked);
    row->addWidget(cancel);
    row->addStretch(1);
    v->addLayout(row);
}
