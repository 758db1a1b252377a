#include "app/TakeClosingDialog.h"

#include "ui/TextStyle.h"
#include "ui/ThemeLabel.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TakeClosingDialog::TakeClosingDialog(QWidget* parent)
    : TakeClosingDialog({}, parent)
{
}

TakeClosingDialog::TakeClosingDialog(std::function<void()> closeNow, QWidget* parent)
    : QDialog(parent)
    , m_closeNow(std::move(closeNow))
{
    setObjectName(QStringLiteral("takeClosing"));
    setWindowTitle(QStringLiteral("収録を保存しています"));
    setMinimumWidth(380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    auto* heading = new ThemeLabel(isTranscribing() ? QStringLiteral("文字起こしをしています…")
                                                    : QStringLiteral("収録を保存しています…"),
        this);
    heading->setTextStyle(TextStyle::headline, QFont::Bold);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* message = new ThemeLabel(isTranscribing()
            ? QStringLiteral("収録はプロジェクトに保存しました。文字起こしが終わるとウィンドウを閉"
                             "じます。待たずに閉じた場合は、次にプロジェクトを開いたときに文字起"
                             "こしが始まります。")
            : QStringLiteral(
                "収録したファイルをプロジェクトに取り込んでいます。終わるとウィンドウを閉じます。"),
        this, 80);
    message->setTextStyle(TextStyle::body);
    message->setWordWrap(true);
    column->addWidget(message);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0); // how long is not known: a busy bar
    bar->setTextVisible(false);
    column->addWidget(bar);
    if (isTranscribing()) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* closeButton = new QPushButton(QStringLiteral("待たずに閉じる"), this);
        closeButton->setAutoDefault(false);
        connect(closeButton, &QPushButton::clicked, this, [this] { m_closeNow(); });
        row->addWidget(closeButton);
        column->addSpacing(8);
        column->addLayout(row);
    }
}

void TakeClosingDialog::reject()
{
    // Escape does not leave the wait: the window closes the dialog when it is done.
}
