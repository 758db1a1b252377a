#include "hosting/views/CreateShowForm.h"

#include "hosting/HostingAPI.h"
#include "hosting/views/HostingCards.h"
#include "ui/CardWidgets.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace cardwidgets;
using namespace colors;
using namespace hostingcards;

CreateShowForm::CreateShowForm(const Texts& texts, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* v = glassCardIn(this, 18, 8, 10);
    auto add = [this, v](QLineEdit*& field, const QString& placeholder, const QString& value) {
        field = formField(placeholder, value, this);
        connect(field, &QLineEdit::textEdited, this, &CreateShowForm::edited);
        v->addWidget(field);
    };
    add(m_titleField, QStringLiteral("番組名"), texts.title);
    add(m_slugField, QStringLiteral("フィード ID(半角英数とハイフン、例: radio-zorvai-talk)"),
        texts.slug);

    QString host;
    try {
        host = HostingAPI::baseURL().host();
    } catch (const std::exception&) {
    }
    auto* warning = new QWidget(this);
    auto* wh = new QHBoxLayout(warning);
    wh->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(warning);
    icon->setPixmap(symbols::pixmap(
        QStringLiteral("exclamationmark.triangle.fill"), brandWarning(), 14, devicePixelRatioF()));
    wh->addWidget(icon, 0, Qt::AlignTop);
    auto* warningText = wrappedLabel(QStringLiteral("フィード ID は番組のアドレス(") + host
            + QStringLiteral("/feed/ID.xml)になり、公開後は変更できません。慎重に決めてください。"),
        TextStyle::caption, brandWarning(), warning);
    warningText->setFont(textFont(TextStyle::caption, QFont::Medium));
    wh->addWidget(warningText, 1);
    v->addWidget(warning);

    add(m_descriptionField, QStringLiteral("番組の説明"), texts.description);
    add(m_authorField, QStringLiteral("配信者名"), texts.author);
    auto* row = new QHBoxLayout;
    m_createButton = prominentButton(QStringLiteral("作成"), this);
    connect(m_createButton, &QPushButton::clicked, this, &CreateShowForm::createClicked);
    row->addWidget(m_createButton);
    auto* cancel = borderlessButton(QStringLiteral("キャンセル"), this);
    connect(cancel, &QPushButton::clicked, this, &CreateShowForm::cancelClicked);
    row->addWidget(cancel);
    row->addStretch(1);
    v->addLayout(row);
}

CreateShowForm::Texts CreateShowForm::texts() const
{
    return { m_titleField->text(), m_slugField->text(), m_descriptionField->text(),
        m_authorField->text() };
}
