#include "app/TakeClosingDialog.h"

#include "ui/TextStyle.h"
#include "ui/ThemeLabel.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TakeClosingDialog::TakeClosingDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("takeClosing"));
    setWindowTitle(QStringLiteral("収録を保存しています"));
    setMinimumWidth(380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    m_heading = new ThemeLabel(QString(), this);
    m_heading->setTextStyle(TextStyle::headline, QFont::Bold);
    m_heading->setWordWrap(true);
    column->addWidget(m_heading);
    m_message = new ThemeLabel(QString(), this, 80);
    m_message->setTextStyle(TextStyle::body);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0); // how long is not known: a busy bar
    bar->setTextVisible(false);
    column->addWidget(bar);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_closeNow = new QPushButton(QStringLiteral("待たずに閉じる"), this);
    m_closeNow->setAutoDefault(false);
    connect(m_closeNow, &QPushButton::clicked, this, [this] {
        if (m_onCloseNow)
            m_onCloseNow();
    });
    row->addWidget(m_closeNow);
    column->addSpacing(8);
    column->addLayout(row);
    showSaving();
}

void TakeClosingDialog::showSaving()
{
    m_heading->setText(QStringLiteral("収録を保存しています…"));
    m_message->setText(QStringLiteral(
        "収録したファイルをプロジェクトに取り込んでいます。終わるとウィンドウを閉じます。"));
    m_closeNow->hide();
    m_onCloseNow = {};
}

void TakeClosingDialog::showTranscribing(std::function<void()> closeNow)
{
    m_heading->setText(QStringLiteral("文字起こしをしています…"));
    m_message->setText(QStringLiteral("収録はプロジェクトに保存しました。文字起こしが終わるとウィン"
                                      "ドウを閉じます。待たずに閉じた場合は、次にプロジェクトを開い"
                                      "たときに文字起こしが始まります。"));
    m_onCloseNow = std::move(closeNow);
    m_closeNow->show();
}

bool TakeClosingDialog::isTranscribing() const
{
    return static_cast<bool>(m_onCloseNow);
}

void TakeClosingDialog::reject()
{
    // Escape does not leave the wait: the window closes the dialog when it is done.
}
