#include "editor/mixer/MemorySaveDialog.h"

#include "ui/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

MemorySaveDialog::MemorySaveDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("ミキサーメモリーを保存"));
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("ミキサーメモリーを保存"), this);
    title->setFont(textFont(TextStyle::headline));
    column->addWidget(title);
    auto* message = new QLabel(
        QStringLiteral(
            "フェーダー・EQ・パン・マスターの現在値をアプリ共通のメモリーに保存します。"),
        this);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setFont(textFont(TextStyle::callout));
    column->addWidget(message);

    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("名前(例: 通常収録)"));
    column->addWidget(m_name);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_save = new QPushButton(QStringLiteral("保存"), this);
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(360);
}

QString MemorySaveDialog::name() const
{
    return m_name->text();
}
